// A platform for the engine's tests: Windows paths under C:\ map into one host folder, each part
// found without regard to case as Windows finds it; nothing else is needed by the engine.
// Header-only, on the platform interface alone, so that the engine's tests need no platform
// services (and no toolkit) beside the engine.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Files.h"
#include "platform/Platform.h"

namespace tn::test {

class TestPlatform : public platform::Platform {
 public:
  explicit TestPlatform(std::filesystem::path root) : root_(std::move(root)) {}

  std::string AppPath() override { return "C:\\"; }
  bool PrevInstance() override { return false; }
  std::string InstanceLockFailure() override { return {}; }
  platform::LocalTime Now() override { return {}; }
  bool FileExists(const std::string& path) override {
    return std::filesystem::is_regular_file(NativePath(path));
  }
  bool EntryExists(const std::string& path) override {
    return std::filesystem::exists(NativePath(path));
  }
  void MakeFolder(const std::string&) override { std::abort(); }
  void DeleteFile(const std::string&) override { std::abort(); }
  void CopyFile(const std::string&, const std::string&) override { std::abort(); }
  bool CopyFileNew(const std::string&, const std::string&) override { std::abort(); }
  std::unique_ptr<PendingCopy> StartCopy(const std::string&, const std::string&) override {
    std::abort();
  }
  Link LinkFileNew(const std::string&, const std::string&) override { std::abort(); }
  bool CanLink(const std::string&, const std::string&) override { std::abort(); }
  std::unique_ptr<SoleHold> HoldAlone(const std::string&) override { std::abort(); }
  std::vector<std::string> NamesIn(const std::string&, const std::string&,
                                   const std::string&) override {
    std::abort();
  }
  std::unique_ptr<ReplacedFile> ReplaceFile(const std::string&, const std::string&) override {
    std::abort();
  }
  void FlushFile(const std::string&) override { std::abort(); }
  void FlushFolder(const std::string&) override { std::abort(); }
  bool Ambiguous(const std::string&) override { return false; }
  std::unique_ptr<FolderLock> LockFolder(const std::string&) override { std::abort(); }
  void RemoveTemporaryFiles(const std::string&) override { std::abort(); }
  void MessageBox(const std::string&, platform::Icon) override { std::abort(); }
  void PumpEvents() override {}

  // "C:\a\b.mdb" is root/a/b.mdb; the drive letter's case does not matter.
  std::filesystem::path NativePath(const std::string& windowsPath) override {
    std::string_view rest = windowsPath;
    if (rest.size() >= 3 && (rest[0] == 'C' || rest[0] == 'c') && rest[1] == ':' && rest[2] == '\\')
      rest.remove_prefix(3);
    return PathUnder(root_, rest, NameCase::MatchExisting);
  }

 private:
  std::filesystem::path root_;
};

// Installs a TestPlatform for the scope's lifetime.
class ScopedPlatform {
 public:
  explicit ScopedPlatform(std::filesystem::path root) : platform_(std::move(root)) {
    platform::SetCurrent(&platform_);
  }
  ~ScopedPlatform() { platform::SetCurrent(nullptr); }
  TestPlatform& Get() { return platform_; }

 private:
  TestPlatform platform_;
};

}  // namespace tn::test
