#include "update/UpdateCommands.h"

#include <exception>
#include <string>

#include "db/Connection.h"
#include "db/SysReg.h"
#include "platform/Failure.h"
#include "platform/Platform.h"
#include "startup/State.h"
#include "update/BackupDB.h"
#include "update/SupportDB.h"

namespace tn::update {

namespace {

constexpr const char* kPutBack = " The previous front-end was put back.";
constexpr const char* kNotPutBack = " The previous front-end could not be put back; it is in ";

// Lets go of the new file before it is replaced, whatever state the failure left the
// connection in.
void ReleaseConnection() noexcept {
  try {
    db::CloseDB();
  } catch (...) {  // the update's own failure is the one to report
  }
  bDBOpen = false;
}

// Called while a failure that struck after the installed front-end was deleted is unwinding:
// the backup is copied back to the installed path, and the failure says whether that worked.
[[noreturn]] void PutBackAndRethrow(platform::Platform& os, const std::string& backup) {
  ReleaseConnection();
  std::string note;
  try {
    // What stands at the installed path now is a new front-end that did not take the row; it
    // goes first, since a copy would not replace it when it came read-only from the release.
    if (os.EntryExists(sDBPath)) os.DeleteFile(sDBPath);
    os.CopyFile(backup, sDBPath);
    note = kPutBack;
  } catch (...) {
    note = kNotPutBack + backup + ".";
  }
  try {
    throw;
  } catch (const Failure& f) {
    throw Failure(f.Number(), f.Description() + note);
  } catch (const std::exception& e) {
    throw InternalFailure(e.what() + note);
  }
}

void RunUpdate(layout::FrontEndKind kind) {
  auto& os = platform::Current();
  const layout::FrontEnd& frontEnd = layout::Of(kind);
  const bool isMain = kind == layout::FrontEndKind::Main;

  sDBPath = frontEnd.installed;
  db::OpenDB();  // a failed open was shown; the capture below then fails on the closed connection
  db::ReadSysReg();
  db::CloseDB();
  if (isMain) os.PumpEvents();
  const std::string backup = BackupDB(sDBPath, sBackPath + frontEnd.backupName);
  os.PumpEvents();
  os.DeleteFile(sDBPath);

  // From here until the row is back, a failure would leave the workstation without a working
  // front-end: the backup goes back in its place before the failure is reported.
  try {
    os.CopyFile(layout::UpdateFolderCopied(os.AppPath()) + frontEnd.fileName, sDBPath);
    db::OpenDB();  // as above: a failed open shows its message and the restore then fails
    db::WriteSysReg();
    db::CloseDB();
  } catch (...) {
    PutBackAndRethrow(os, backup);
  }

  // The new front-end stays with its row whatever happens to the support databases.
  if (isMain) CopyOptDB();
  CopyTempDB();
  os.MessageBox("Update Successfully. ", platform::Icon::Information);
}

}  // namespace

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
