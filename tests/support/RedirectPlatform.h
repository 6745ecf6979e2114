// A Platform decorator for tests on Windows: the Win32 services have no drive map, so this one
// sends every path on the test's drives (C: and the release's drive) into the test's own
// temporary folder before the wrapped platform sees it. A test then never touches the machine's
// real C:\Trellan, and tests can run side by side.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/Platform.h"

namespace tn::test {

// Drive letter (upper case) to the folder that stands for the drive's root.
using DriveFolders = std::map<char, std::filesystem::path>;

// Where a Windows path lives under drives, its drive letter taken without regard to case;
// nothing when it is on no drive listed (relative, UNC, another letter).
std::optional<std::filesystem::path> Redirect(const DriveFolders& drives,
                                              const std::string& windowsPath);

class RedirectPlatform : public platform::Platform {
 public:
  // appPath is the program's folder as the update must see it, a path on one of drives.
  RedirectPlatform(platform::Platform& inner, DriveFolders drives, std::string appPath)
      : inner_(inner), drives_(std::move(drives)), appPath_(std::move(appPath)) {}

  std::string AppPath() override { return appPath_; }
  // A test's workstation is never shared with another instance.
  bool PrevInstance() override { return false; }
  std::string InstanceLockFailure() override { return {}; }
  platform::LocalTime Now() override { return inner_.Now(); }
  bool FileExists(const std::string& path) override { return inner_.FileExists(Mapped(path)); }
  bool EntryExists(const std::string& path) override { return inner_.EntryExists(Mapped(path)); }
  void MakeFolder(const std::string& path) override { inner_.MakeFolder(Mapped(path)); }
  void DeleteFile(const std::string& path) override { inner_.DeleteFile(Mapped(path)); }
  void CopyFile(const std::string& source, const std::string& dest) override {
    inner_.CopyFile(Mapped(source), Mapped(dest));
  }
  bool CopyFileNew(const std::string& source, const std::string& dest) override {
    return inner_.CopyFileNew(Mapped(source), Mapped(dest));
  }
  // Its naming is redirected too.
  std::unique_ptr<PendingCopy> StartCopy(const std::string& source,
                                         const std::string& dest) override;
  Link LinkFileNew(const std::string& source, const std::string& dest) override {
    return inner_.LinkFileNew(Mapped(source), Mapped(dest));
  }
  bool CanLink(const std::string& source, const std::string& folder) override {
    return inner_.CanLink(Mapped(source), Mapped(folder));
  }
  // The copy's name is redirected too.
  std::unique_ptr<SoleHold> HoldAlone(const std::string& path) override;
  // The names come back on the test's drives.
  std::vector<std::string> NamesIn(const std::string& file, const std::string& folder,
                                   const std::string& prefix) override;
  std::unique_ptr<ReplacedFile> ReplaceFile(const std::string& source,
                                            const std::string& dest) override {
    return inner_.ReplaceFile(Mapped(source), Mapped(dest));
  }
  void FlushFile(const std::string& path) override { inner_.FlushFile(Mapped(path)); }
  void FlushFolder(const std::string& path) override { inner_.FlushFolder(Mapped(path)); }
  bool Ambiguous(const std::string& path) override { return inner_.Ambiguous(Mapped(path)); }
  std::unique_ptr<FolderLock> LockFolder(const std::string& path) override {
    return inner_.LockFolder(Mapped(path));
  }
  void RemoveTemporaryFiles(const std::string& folder) override {
    inner_.RemoveTemporaryFiles(Mapped(folder));
  }
  void MessageBox(const std::string& text, platform::Icon icon) override {
    inner_.MessageBox(text, icon);
  }
  void PumpEvents() override { inner_.PumpEvents(); }
  std::filesystem::path NativePath(const std::string& windowsPath) override;

 private:
  // The path handed to the wrapped platform: redirected when on a test drive, else as given.
  std::string Mapped(const std::string& windowsPath) const;

  platform::Platform& inner_;
  DriveFolders drives_;
  std::string appPath_;
};

}  // namespace tn::test
