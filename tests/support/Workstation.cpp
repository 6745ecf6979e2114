#include "Workstation.h"

#ifdef _WIN32
#include "platform/win32/WinApi.h"
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "Connections.h"
#include "Recordsets.h"
#include "base/Failure.h"
#include "startup/state/Layout.h"

namespace tn::test {

namespace fs = std::filesystem;

namespace {

class TextBackend : public Backend {
 public:
  const char* Name() const override { return "textdb"; }
  db::Provider& Provider() override { return provider_; }
  void Make(const fs::path& file, const Table& table) override { textdb::Write(file, table); }

 private:
  TextDbProvider provider_;
};

}  // namespace

std::unique_ptr<Backend> MakeTextBackend() {
  return std::make_unique<TextBackend>();
}

Row ReadRow(db::Provider& provider, const std::string& windowsPath, const std::string& password) {
  Row row;
  if (auto fields = ReadFirstRow(provider, JetConnection(windowsPath, password), "Sys_Reg")) {
    row.found = true;
    row.fields = std::move(*fields);
  }
  return row;
}

namespace {
#ifdef _WIN32
// The release lies on a drive of its own: the temporary folder is itself on C: (as under Wine),
// and its real path would be sent into the test's C: folder.
constexpr char kReleaseDrive = 'R';

DriveFolders Drives(const fs::path& root) {
  return {{'C', root / "c"}, {kReleaseDrive, root}};
}
#else
platform::LinuxPlatformOptions Options(const fs::path& root) {
  platform::LinuxPlatformOptions o;
  o.drives = {{'C', root / "c"}};
  o.appFolder = root / "release";
  o.lockFile = root / "instance.lock";
  return o;
}
#endif
}  // namespace

#ifdef _WIN32
void MarkHidden(const fs::path& file) {
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      !SetFileAttributesW(file.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN)) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "SetFileAttributesW " + file.string());
  }
}
#else
void MarkHidden(const fs::path& file) {
  if (!SetDosAttrib(file, "0x2"))
    throw std::system_error(errno, std::generic_category(), "setxattr " + file.string());
}
#endif

Workstation::Workstation()
#ifdef _WIN32
    : host_(win32_, win32_, Drives(dir_.Path()), std::string(1, kReleaseDrive) + ":\\release"),
#else
    : host_(Options(dir_.Path())),
#endif
      appPath_(host_.AppPath()),
      backPath_(layout::BackupFolder(appPath_, {2026, 12, 18, 9, 5, 0})) {
  fs::create_directories(dir_.Path() / "c" / "Trellan" / "Supplier");
  fs::create_directories(dir_.Path() / "release" / "Update");
  fs::create_directories(HostPath(backPath_));
}

void Workstation::Put(const std::string& windowsPath, const std::string& bytes) {
  WriteFile(HostPath(windowsPath), bytes);
}

std::string Workstation::Bytes(const std::string& windowsPath) {
  return ReadFile(HostPath(windowsPath));
}

std::string Workstation::Fingerprint(const std::string& windowsPath) {
  const std::string bytes = Bytes(windowsPath);
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%zu bytes, fnv %016llx", bytes.size(),
                static_cast<unsigned long long>(h));
  return buf;
}

bool Workstation::Exists(const std::string& windowsPath) {
  std::error_code ec;
  return fs::exists(HostPath(windowsPath), ec);
}

std::vector<std::string> Workstation::BackupNames() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(HostPath(backPath_)))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tn::test
