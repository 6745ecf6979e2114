#include "update/UpdateCommands.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Failure.h"
#include "db/Connection.h"
#include "db/SysReg.h"
#include "platform/Platform.h"
#include "startup/state/State.h"
#include "update/BackupDB.h"
#include "update/FileSteps.h"
#include "update/SupportDB.h"

namespace tn::update {

namespace {

// Each run's backup folder beside the program: "Back" and the time it started.
constexpr const char* kBackupFolderPrefix = "Back";
constexpr const char* kPutBack = " The previous front-end was put back.";
constexpr const char* kNotPutBack = " The previous front-end could not be put back; it is in ";

// The front-end the last update replaced, its blocks not yet given back (see LetGoOfReplaced).
std::unique_ptr<platform::FileSystem::ReplacedFile> g_replaced;

// A support copy that finds the disk full gets the old front-end's space and is tried again.
void WithRoom(const std::function<void()>& copy) {
  try {
    copy();
  } catch (const Failure& f) {
    if (f.Number() != error::DiskFull || !g_replaced) throw;
    g_replaced.reset();
    copy();
  }
}

// Lets go of the file the connection is on, whatever state a failure left it in.
void ReleaseConnection() noexcept {
  try {
    db::CloseDB();
  } catch (...) {  // the update's own failure is the one to report
  }
  bDBOpen = false;
}

// Called while a failed replace is unwinding and the installed path no longer shows a
// front-end: the backup is copied back there, and the failure says whether that worked.
[[noreturn]] void PutBackAndRethrow(platform::FileSystem& os, const std::string& backup) {
  std::string note;
  try {
    // Whatever stands there (a hidden or read-only file the program does not count as a
    // front-end) would block the copy, so it goes first.
    RemoveAnyFile(os, sDBPath);
    os.CopyFile(backup, sDBPath);
    os.FlushFile(sDBPath);
    os.FlushFolder(layout::DataFolder);
    note = kPutBack;
  } catch (...) {
    note = kNotPutBack + backup + ".";
  }
  RethrowWith(note);
}

// Called while a failed replace is unwinding with the installed front-end still in place: a
// backup that is a second name of it would take whatever is written into it from now on, so
// the name goes (nothing is lost: the installed file is the old front-end). A file in use keeps
// it; the next update makes a backup of its own.
void ForgetLinkedBackup(platform::FileSystem& os, const std::string& backup) noexcept {
  try {
    RemoveAnyFile(os, backup);
    os.FlushFolder(sBackPath);
  } catch (...) {
  }
}

// Every path the update uses must name one file: on a drive that tells case apart, a folder
// holding "TRELLAN.MDE" and "trellan.mde" would let the backup take one and the replace the
// other. Checked before anything changes.
void RefuseAmbiguousNames(platform::FileSystem& os, const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    if (os.Ambiguous(path)) {
      throw Failure(error::PathFileAccess,
                    "Two entries on the way to " + path +
                        " have names that differ only in case; nothing was changed.");
    }
  }
}

// Only regular files are opened as front-ends and support databases: a FIFO would block the
// window until something writes into it, a device or socket is no database. Checked before
// anything changes, the support databases too, as their step comes after the replace.
void RefuseOtherThanFiles(platform::FileSystem& os, const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    const auto kind = os.KindOf(path, true);
    if (kind != platform::FileSystem::Kind::None && kind != platform::FileSystem::Kind::File)
      throw Failure(error::PathFileAccess,
                    NotARegularFile(path).Description() + "; nothing was changed.");
  }
}

// Writes the captured row into the staged copy of the release's front-end (source). A refusal
// of the engine is worded for the administrator: which front-end is at fault, by its path, what
// cannot be done, that the installed front-end is as it was, and what to do.
void WriteSettings(const std::string& source, const std::string& installed) {
  try {
    db::WriteSysReg();
  } catch (const Refusal& r) {
    const RefusalDetail& d = r.Detail();
    const std::string table = "in its table '" + d.table + "', ";
    if (d.fault == RefusalDetail::Fault::Read)
      throw Failure(r.Number(), "The installed front-end " + installed +
                                    " cannot be updated: " + table + d.problem +
                                    ". Nothing was changed: the installed front-end is as it "
                                    "was, and the release's front-end " +
                                    source + " was not installed. " + d.remedy);
    throw Failure(r.Number(), "The release's front-end " + source +
                                  " cannot take this installation's settings: " + table +
                                  "the index '" + d.index + "' on " + d.columns +
                                  " cannot be brought up to date: " + d.problem +
                                  ". Nothing was changed: the installed front-end " + installed +
                                  " is as it was. " + d.remedy);
  }
}

// The staged front-end takes the captured row; it is read back and compared, and the file
// checked (its catalog and the row's table against their indexes), before it may take the
// installed name. Any failure removes the staging file and leaves the installed one as it was.
// The copy and the row's pages go to the disk in one flush, after the row: until then the
// staging file may be a part, which the next start removes.
void StageFrontEnd(platform::FileSystem& os, const std::string& source, const std::string& staging,
                   const std::string& installed) {
  try {
    RemoveAnyFile(os, staging);  // a leftover of a run that was cut short
    // Open to this user alone until the replace gives it the installed file's owner and mode:
    // it takes the installation's settings, the licence key among them.
    os.StageCopy(source, staging, installed);
    sDBPath = staging;
    db::OpenDB();  // a failed open shows its message; the restore then fails on the closed one
    WriteSettings(source, installed);
    db::VerifySysReg();
    db::CheckNewFrontEnd(source);
    db::CloseDB();
    sDBPath = installed;
    os.FlushFile(staging);
  } catch (...) {
    ReleaseConnection();
    sDBPath = installed;
    DropStaging(os, staging);
    throw;
  }
}

// One update, in the numbered steps docs/design.md describes.
void RunUpdate(layout::FrontEndKind kind) {
  auto& os = platform::CurrentFiles();
  auto& dialogs = platform::CurrentDialogs();
  const std::string appPath = platform::CurrentProgram().AppPath();
  const layout::FrontEnd& frontEnd = layout::Of(kind);
  const bool isMain = kind == layout::FrontEndKind::Main;
  const std::string installed = frontEnd.installed;
  const std::string staging = StagingName(installed);
  const std::string source = layout::UpdateFolderCopied(appPath) + frontEnd.fileName;

  // 1. Each path names one regular file, or nothing changes.
  RefuseAmbiguousNames(os, SupportPaths(isMain));
  RefuseAmbiguousNames(os, {installed, staging, source, sBackPath + frontEnd.backupName});
  RefuseOtherThanFiles(os, SupportFiles(isMain));
  RefuseOtherThanFiles(os, {installed, source});
  // 2. No other run works on the installation's files while this one does.
  const auto hold = os.LockFolder(layout::DataFolder);
  LetGoOfReplaced();  // this update's copies need the space

  // 3. The installation's settings: the row of the installed front-end's Sys_Reg.
  sDBPath = installed;
  // Read-only: the installed front-end is the one file a failed update must leave as it was.
  db::OpenDB(db::DBAccess::Read);  // a failed open was shown; the capture then fails on it
  db::ReadSysReg();
  db::CloseDB();
  if (isMain) dialogs.PumpEvents();
  // 4. The backup starts.
  // The backup folder was made at start-up (by this run or by another sharing the release
  // folder): its own name goes to the disk before a backup in it is relied on.
  os.FlushFolder(appPath);
  // A copy starts now and is written while the new front-end is staged; a second name is made
  // once that is done.
  Backup backup(os, sDBPath, sBackPath + frontEnd.backupName);
  dialogs.PumpEvents();

  // 5. The new front-end is staged with the row, read back and checked.
  StageFrontEnd(os, source, staging, installed);
  std::string backupName;
  try {
    // 6. The backup takes its numbered name.
    backupName = backup.Name();
    // The backup is on the disk, data and name, before anything at the installed path changes.
    os.FlushFolder(sBackPath);
    // 7. The new front-end takes the installed name in one step.
    backup.BeforeReplace();
    g_replaced = os.ReplaceFile(staging, installed);
  } catch (...) {
    backup.LetGo();
    // The replace is one step: the old file is still there. Should a file system have done it
    // in two and stopped between them, the backup goes back.
    if (!backupName.empty() && !os.FileExists(installed)) PutBackAndRethrow(os, backupName);
    if (backup.Linked()) ForgetLinkedBackup(os, backupName);
    DropStaging(os, staging);
    throw;
  }
  os.FlushFolder(layout::DataFolder);
  // Only the backup's name reaches the old front-end now; one another program opened before it
  // got there becomes a copy.
  backup.AfterReplace();

  // 8. The support databases. The new front-end stays with its row whatever happens to them.
  if (isMain) WithRoom(CopyOptDB);
  WithRoom(CopyTempDB);
  // 9. The report.
  dialogs.MessageBox("Update Successfully. ", platform::Icon::Information);
}

}  // namespace

void LetGoOfReplaced() {
  g_replaced.reset();
}

void RemoveLeftovers() {
  auto& os = platform::CurrentFiles();
  const std::string appPath = platform::CurrentProgram().AppPath();
  std::unique_ptr<platform::FileSystem::FolderLock> hold;
  try {
    hold = os.LockFolder(layout::DataFolder);
  } catch (const Failure&) {
    return;  // no data folder, or another run is updating it: its files are not ours to touch
  }
  // A run killed between its backup's link and the replace left the backup as a second name of
  // the still installed front-end, which Trellan's writes would change: the installed file is
  // that front-end, so the name goes.
  for (const auto* kind : {&layout::kMain, &layout::kClient}) {
    for (const auto& name : os.NamesIn(kind->installed, appPath, kBackupFolderPrefix)) {
      try {
        RemoveAnyFile(os, name);
        os.FlushFolder(name.substr(0, name.find_last_of('\\')));
      } catch (const Failure&) {  // held by a program now; the next start tries again
      }
    }
  }
  try {
    for (const auto* kind : {&layout::kMain, &layout::kClient}) {
      RemoveAnyFile(os, StagingName(kind->installed));
    }
    for (const auto& staging : SupportStagingNames()) RemoveAnyFile(os, staging);
    os.RemoveTemporaryFiles(layout::DataFolder);
    os.RemoveTemporaryFiles(appPath);
  } catch (const Failure&) {  // a leftover that cannot go now does no harm; the next run tries
  }
}

void UpdateFrontEnd(layout::FrontEndKind kind) {
  try {
    RunUpdate(kind);
  } catch (...) {
    // The report of a failure that ends the program must not carry the password either, whatever
    // the provider put into its description; anything else is the internal error.
    const Failure f = CurrentFailure();
    throw Failure(f.Number(), db::WithoutPassword(f.Description()));
  }
}

}  // namespace tn::update
