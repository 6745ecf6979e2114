#include "Workstation.h"

#ifdef _WIN32
#include "platform/win32/WinApi.h"
#else
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "platform/Failure.h"
#include "startup/Layout.h"

namespace tn::test {

namespace fs = std::filesystem;

#ifdef _WIN32
TempDir::TempDir() {
  // No mkdtemp here: the process id keeps parallel test programs apart, the tick count and a
  // counter keep apart the folders of one program.
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = fs::temp_directory_path() /
                               ("tnupdate-" + std::to_string(GetCurrentProcessId()) + "-" +
                                std::to_string(GetTickCount()) + "-" + std::to_string(++counter));
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS)
      throw std::runtime_error("cannot make " + candidate.string());
  }
  throw std::runtime_error("no free temporary folder name");
}
#else
TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "tnupdate-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}
#endif

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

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
  auto cn = provider.CreateConnection();
  cn->Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + windowsPath +
               ";Jet OLEDB:Database Password=" + password + ";Persist Security Info=False",
           "", "", -1);
  auto rs = provider.CreateRecordset();
  rs->Open("SELECT * FROM Sys_Reg ", *cn, 2, 2, -1);
  Row row;
  if (!rs->Eof()) {
    row.found = true;
    for (int i = 0; i < rs->FieldCount(); ++i)
      row.fields.emplace_back(rs->FieldName(i), rs->GetValue(i));
  }
  rs->Close();
  cn->Close();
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
  static const char value[] = "0x2";
  if (setxattr(file.c_str(), "user.DOSATTRIB", value, sizeof value - 1, 0) != 0)
    throw std::system_error(errno, std::generic_category(), "setxattr " + file.string());
}
#endif

Workstation::Workstation()
#ifdef _WIN32
    : host_(win32_, Drives(dir_.Path()), std::string(1, kReleaseDrive) + ":\\release"),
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
  std::ofstream f(HostPath(windowsPath), std::ios::binary | std::ios::trunc);
  f << bytes;
  if (!f) throw std::runtime_error("cannot write " + windowsPath);
}

std::string Workstation::Bytes(const std::string& windowsPath) {
  std::ifstream f(HostPath(windowsPath), std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + windowsPath);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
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
