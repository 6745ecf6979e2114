// The platform services of the Linux build: Windows paths mapped onto the host's folders,
// Wine's hidden and system attributes, a per-user instance lock and Qt's dialogs.
#pragma once

#include <filesystem>
#include <string>

#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/Program.h"
#include "platform/Settings.h"
#include "platform/linux/InstanceLock.h"
#include "platform/linux/WinPath.h"

namespace tn::platform {

struct LinuxPlatformOptions {
  host::DriveMap drives;            // drive letter to host folder
  std::filesystem::path appFolder;  // the executable's folder on the host
  host::LockPlaces lockFile;        // where the instance lock is taken
};

class LinuxPlatform : public Program, public FileSystem, public Dialogs {
 public:
  explicit LinuxPlatform(LinuxPlatformOptions options);

  // The running program's setup: its own folder, Wine's drives ($WINEPREFIX, else ~/.wine)
  // under the drives the settings name, and the per-user lock.
  static LinuxPlatformOptions ForThisProcess(const Settings& settings);

  std::string AppPath() override;
  bool PrevInstance() override;
  std::string InstanceLockFailure() override;
  LocalTime Now() override;

  bool FileExists(const std::string& path) override;
  bool EntryExists(const std::string& path) override;
  Kind KindOf(const std::string& path, bool followLast) override;
  void MakeFolder(const std::string& path) override;
  void DeleteFile(const std::string& path) override;
  void CopyFile(const std::string& source, const std::string& dest) override;
  void CopyFileToReplace(const std::string& source, const std::string& dest,
                         const std::string& target) override;
  void StageCopy(const std::string& source, const std::string& dest,
                 const std::string& target) override;
  std::unique_ptr<PendingCopy> StartCopy(const std::string& source,
                                         const std::string& dest) override;
  Link LinkFileNew(const std::string& source, const std::string& dest) override;
  bool CanLink(const std::string& source, const std::string& folder) override;
  std::unique_ptr<SoleHold> HoldAlone(const std::string& path) override;
  std::vector<std::string> NamesIn(const std::string& file, const std::string& folder,
                                   const std::string& prefix) override;
  std::unique_ptr<ReplacedFile> ReplaceFile(const std::string& source,
                                            const std::string& dest) override;
  void FlushFile(const std::string& path) override;
  void FlushFolder(const std::string& path) override;
  bool Ambiguous(const std::string& path) override;
  std::unique_ptr<FolderLock> LockFolder(const std::string& path) override;
  void RemoveTemporaryFiles(const std::string& folder) override;

  void MessageBox(const std::string& text, Icon icon) override;
  void PumpEvents() override;

  // Where a Windows path lives on this host, each existing component found without regard to
  // case; components that do not exist keep the spelling given. The entry point opens the
  // database engine's files through this.
  std::filesystem::path NativePath(const std::string& windowsPath);

  const host::DriveMap& Drives() const { return drives_; }

 private:
  // The host path of a Windows path; null when it names no mapped drive.
  std::optional<host::Resolved> Find(const std::string& windowsPath) const;
  // Where a file written to windowsPath goes: its existing folder and its host path there, else
  // a path-not-found failure.
  struct Target {
    std::filesystem::path folder, target;
  };
  Target Destination(const std::string& windowsPath) const;
  // CopyFile (replace) and a copy only to a new name (not); ownerOnly: the copy is open to this
  // user alone.
  bool Copy(const std::string& source, const std::string& dest, bool replace,
            bool ownerOnly = false);
  // The host path of a file that may take a second name; null where it may not.
  static std::optional<std::filesystem::path> LinkableSource(
      const std::optional<host::Resolved>& src);
  // The host path of an existing folder, else a path-not-found failure.
  std::filesystem::path ExistingFolder(const std::string& windowsPath) const;

  host::DriveMap drives_;
  char rootDrive_;
  std::string appPath_;
  host::InstanceLock lock_;
};

// True when another process holds a byte-range lock on the file, or on the Jet lock file beside
// it (the same name with ".ldb"): Trellan, under Wine too, has it open. Windows refuses to
// delete or replace such a file; the Linux services refuse it the same way.
bool HeldByAnotherProcess(const std::filesystem::path& file);

// The folder of the running executable.
std::filesystem::path ExecutableFolder();

}  // namespace tn::platform
