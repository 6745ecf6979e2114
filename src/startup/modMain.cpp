#include "startup/modMain.h"

#include "base/Failure.h"
#include "platform/Platform.h"
#include "startup/state/Layout.h"
#include "startup/state/State.h"
#include "tn/Version.h"
#include "ui/Form1.h"
#include "update/BackupDB.h"
#include "update/UpdateCommands.h"

namespace tn {

void End(int status) {
  throw ProgramEnd{status};
}

void Main() {
  auto& program = platform::CurrentProgram();
  auto& os = platform::CurrentFiles();
  auto& dialogs = platform::CurrentDialogs();
  bDBOpen = false;

  if (program.PrevInstance()) {
    dialogs.MessageBox(std::string(version::ProductName) + " is already running.",
                       platform::Icon::None);
    End();
  }
  if (const std::string why = program.InstanceLockFailure(); !why.empty()) {
    dialogs.MessageBox(std::string(version::ProductName) +
                           " cannot start: it cannot take the lock that keeps a second copy of it "
                           "from running at the same time.\n" +
                           why,
                       platform::Icon::Critical);
    End(1);
  }

  // A run that was killed or lost power mid-update leaves its staging and temporary files.
  update::RemoveLeftovers();

  const std::string appPath = program.AppPath();
  sBackPath = layout::BackupFolder(appPath, program.Now());
  // A link in its place (made beforehand by another user, to a folder of theirs) or any other
  // entry that is no folder is refused, not followed: the backups hold the licence key.
  if (os.KindOf(sBackPath, false) != platform::FileSystem::Kind::None)
    update::CheckBackupFolder(os, sBackPath);
  if (!os.EntryExists(sBackPath)) {
    try {
      os.MakeFolder(sBackPath);
    } catch (const Failure&) {
      // Another workstation sharing the release folder made it this very minute: it is this
      // run's backup folder too.
      if (!os.EntryExists(sBackPath)) throw;
    }
  }
  update::CheckBackupFolder(os, sBackPath);

  // Every release carries both front-ends and the supplier database, whatever is installed.
  const std::string release = layout::UpdateFolderTested(appPath);
  const struct {
    std::string file;
    const char* message;
  } required[] = {
      {release + layout::kMain.fileName, layout::kMain.missingMessage},
      {release + layout::kClient.fileName, layout::kClient.missingMessage},
      {release + layout::OptDB, layout::MissingOptMessage},
  };
  for (const auto& r : required) {
    if (!os.FileExists(r.file)) {
      dialogs.MessageBox(r.message, platform::Icon::Critical);
      End();
    }
  }

  bHasMain = os.FileExists(layout::kMain.installed);
  bHasClient = os.FileExists(layout::kClient.installed);

  ui::ShowForm1();
}

}  // namespace tn
