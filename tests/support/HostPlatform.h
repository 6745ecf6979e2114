// The platform services over real files for tests: drive letters map to host folders, every
// path component is found without regard to case, and hidden or system files are recognised by
// a leading dot or the user.DOSATTRIB attribute that Wine and Samba write. Dialogs and the event
// pump belong to the window toolkit, which tests do not have: FaultPlatform takes those calls.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "platform/Platform.h"

namespace tn::test {

class HostPlatform : public platform::Platform {
 public:
  HostPlatform(std::map<char, std::filesystem::path> drives, std::string appPath)
      : drives_(std::move(drives)), appPath_(std::move(appPath)) {}

  std::string AppPath() override { return appPath_; }
  bool PrevInstance() override { return false; }
  platform::LocalTime Now() override { return {2026, 12, 18, 9, 5, 0}; }
  bool FileExists(const std::string& path) override;
  bool EntryExists(const std::string& path) override;
  void MakeFolder(const std::string& path) override;
  void DeleteFile(const std::string& path) override;
  void CopyFile(const std::string& source, const std::string& dest) override;
  void MessageBox(const std::string&, platform::Icon) override {}
  void PumpEvents() override {}
  std::filesystem::path NativePath(const std::string& windowsPath) override;

 private:
  std::map<char, std::filesystem::path> drives_;
  std::string appPath_;
};

// Marks a host file hidden the way Wine does (user.DOSATTRIB "0x2").
void MarkHidden(const std::filesystem::path& file);

// A Windows path for a host path on drive Z:, which maps to the host's root.
std::string ZPath(const std::filesystem::path& host);

}  // namespace tn::test
