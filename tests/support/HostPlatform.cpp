#include "HostPlatform.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

#include "platform/Failure.h"

namespace tn::test {

namespace fs = std::filesystem;

namespace {

bool SameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool HiddenOrSystem(const fs::path& p) {
  if (p.filename().string().starts_with(".")) return true;
  char buf[64] = {};
  const ssize_t n = getxattr(p.c_str(), "user.DOSATTRIB", buf, sizeof buf - 1);
  if (n <= 0) return false;
  const unsigned long bits = std::strtoul(buf, nullptr, 0);
  return (bits & 0x6) != 0;
}

[[noreturn]] void Fail(std::int32_t number, const std::string& what) {
  throw Failure(number, what);
}

}  // namespace

fs::path HostPlatform::NativePath(const std::string& windowsPath) {
  if (windowsPath.size() < 2 || windowsPath[1] != ':') return fs::path(windowsPath);
  const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(windowsPath[0])));
  fs::path host = drive == 'Z' ? fs::path("/") : drives_.at(drive);
  std::size_t at = 2;
  while (at <= windowsPath.size()) {
    std::size_t end = windowsPath.find('\\', at);
    if (end == std::string::npos) end = windowsPath.size();
    const std::string part = windowsPath.substr(at, end - at);
    at = end + 1;
    if (part.empty()) continue;
    fs::path next = host / part;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(next, ec)) && fs::is_directory(host, ec)) {
      for (const auto& entry : fs::directory_iterator(host, ec)) {
        if (SameNoCase(entry.path().filename().string(), part)) {
          next = entry.path();
          break;
        }
      }
    }
    host = next;
  }
  return host;
}

bool HostPlatform::FileExists(const std::string& path) {
  const fs::path p = NativePath(path);
  std::error_code ec;
  return fs::is_regular_file(p, ec) && !HiddenOrSystem(p);
}

bool HostPlatform::EntryExists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(NativePath(path), ec) || FileExists(path);
}

void HostPlatform::MakeFolder(const std::string& path) {
  std::error_code ec;
  if (!fs::create_directory(NativePath(path), ec))
    Fail(error::PathFileAccess, "Path/File access error");
}

void HostPlatform::DeleteFile(const std::string& path) {
  const fs::path p = NativePath(path);
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) Fail(error::FileNotFound, "File not found");
  if (!fs::remove(p, ec)) Fail(error::PermissionDenied, "Permission denied");
}

void HostPlatform::CopyFile(const std::string& source, const std::string& dest) {
  const fs::path from = NativePath(source);
  const fs::path to = NativePath(dest);
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) Fail(error::FileNotFound, "File not found");
  if (!fs::is_directory(to.parent_path(), ec)) Fail(error::PathNotFound, "Path not found");
  if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec))
    Fail(error::PermissionDenied, "Permission denied");
}

void MarkHidden(const fs::path& file) {
  static const char value[] = "0x2";
  if (setxattr(file.c_str(), "user.DOSATTRIB", value, sizeof value - 1, 0) != 0)
    throw std::system_error(errno, std::generic_category(), "setxattr " + file.string());
}

std::string ZPath(const fs::path& host) {
  std::string s = fs::absolute(host).lexically_normal().string();
  if (s.size() > 1 && s.back() == '/') s.pop_back();
  std::replace(s.begin(), s.end(), '/', '\\');
  return "Z:" + s;
}

}  // namespace tn::test
