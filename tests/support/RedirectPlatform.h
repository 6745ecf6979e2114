// A decorator of the Win32 program and file services for tests: they have no drive map, so this
// one sends every path on the test's drives (C: and the release's drive) into the test's own
// temporary folder before the wrapped services see it. A test then never touches the machine's
// real C:\Trellan, and tests can run side by side.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/FileSystem.h"
#include "platform/Program.h"

namespace tn::test {

// Drive letter (upper case) to the folder that stands for the drive's root.
using DriveFolders = std::map<char, std::filesystem::path>;

// Where a Windows path lives under drives, its drive letter taken without regard to case;
// nothing when it is on no drive listed (relative, UNC, another letter).
std::optional<std::filesystem::path> Redirect(const DriveFolders& drives,
                                              const std::string& windowsPath);

class RedirectPlatform : public platform::ProgramProxy, public platform::FileSystemProxy {
 public:
  // appPath is the program's folder as the update must see it, a path on one of drives.
  RedirectPlatform(platform::Program& program, platform::FileSystem& files, DriveFolders drives,
                   std::string appPath)
      : ProgramProxy(program),
        FileSystemProxy(files),
        drives_(std::move(drives)),
        appPath_(std::move(appPath)) {}

  std::string AppPath() override { return appPath_; }
  // A test's workstation is never shared with another instance.
  bool PrevInstance() override { return false; }
  std::string InstanceLockFailure() override { return {}; }

  bool FileExists(const std::string& path) override { return Files().FileExists(Mapped(path)); }
  bool EntryExists(const std::string& path) override { return Files().EntryExists(Mapped(path)); }
  Kind KindOf(const std::string& path, bool followLast) override {
    return Files().KindOf(Mapped(path), followLast);
  }
  void MakeFolder(const std::string& path) override { Files().MakeFolder(Mapped(path)); }
  void DeleteFile(const std::string& path) override { Files().DeleteFile(Mapped(path)); }
  void CopyFile(const std::string& source, const std::string& dest) override {
    Files().CopyFile(Mapped(source), Mapped(dest));
  }
  void CopyFileToReplace(const std::string& source, const std::string& dest,
                         const std::string& target) override {
    Files().CopyFileToReplace(Mapped(source), Mapped(dest), Mapped(target));
  }
  void StageCopy(const std::string& source, const std::string& dest,
                 const std::string& target) override {
    Files().StageCopy(Mapped(source), Mapped(dest), Mapped(target));
  }
  // Its naming is redirected too.
  std::unique_ptr<PendingCopy> StartCopy(const std::string& source,
                                         const std::string& dest) override;
  Link LinkFileNew(const std::string& source, const std::string& dest) override {
    return Files().LinkFileNew(Mapped(source), Mapped(dest));
  }
  bool CanLink(const std::string& source, const std::string& folder) override {
    return Files().CanLink(Mapped(source), Mapped(folder));
  }
  // The copy's name is redirected too.
  std::unique_ptr<SoleHold> HoldAlone(const std::string& path) override;
  // The names come back on the test's drives.
  std::vector<std::string> NamesIn(const std::string& file, const std::string& folder,
                                   const std::string& prefix) override;
  std::unique_ptr<ReplacedFile> ReplaceFile(const std::string& source,
                                            const std::string& dest) override {
    return Files().ReplaceFile(Mapped(source), Mapped(dest));
  }
  void FlushFile(const std::string& path) override { Files().FlushFile(Mapped(path)); }
  void FlushFolder(const std::string& path) override { Files().FlushFolder(Mapped(path)); }
  bool Ambiguous(const std::string& path) override { return Files().Ambiguous(Mapped(path)); }
  std::unique_ptr<FolderLock> LockFolder(const std::string& path) override {
    return Files().LockFolder(Mapped(path));
  }
  void RemoveTemporaryFiles(const std::string& folder) override {
    Files().RemoveTemporaryFiles(Mapped(folder));
  }

  // The host path of a Windows path: under the test's folder when on a test drive.
  std::filesystem::path NativePath(const std::string& windowsPath) const;

 private:
  platform::FileSystem& Files() { return FileSystemProxy::Inner(); }
  // The path handed to the wrapped file system: redirected when on a test drive, else as given.
  std::string Mapped(const std::string& windowsPath) const;

  DriveFolders drives_;
  std::string appPath_;
};

}  // namespace tn::test
