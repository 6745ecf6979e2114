#include "platform/linux/LinuxPlatform.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "platform/Failure.h"
#include "platform/linux/DosAttrib.h"
#include "platform/linux/FileCopy.h"
#include "platform/linux/FileErrors.h"
#include "platform/linux/QtDialogs.h"
#include "platform/linux/UniqueFd.h"

namespace fs = std::filesystem;

namespace tn::platform {

using host::FileErrorNumber;

namespace {

fs::path HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

bool StatOf(const fs::path& p, struct stat& st) {
  return ::stat(p.c_str(), &st) == 0;
}

// A temporary file beside the destination: the copy goes there and is renamed over the
// destination only once it is whole, so a failed copy never leaves a part of a file behind
// under the destination's name. Hidden by its leading dot should anything survive a crash.
class TempFile {
 public:
  explicit TempFile(const fs::path& folder) {
    std::string name = (folder / ".TnUpdater-copy-XXXXXX").string();
    fd_.Reset(::mkostemp(name.data(), O_CLOEXEC));
    if (fd_.Valid()) path_ = name;
  }
  ~TempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool Valid() const { return fd_.Valid(); }
  int Fd() const { return fd_.Get(); }
  // Moves the finished file to its name; from then on it is no longer removed.
  bool CommitAs(const fs::path& dest) {
    if (::rename(path_.c_str(), dest.c_str()) != 0) return false;
    path_.clear();
    return true;
  }

 private:
  host::UniqueFd fd_;
  fs::path path_;
};

}  // namespace

fs::path ExecutableFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path();
  return exe.parent_path();
}

LinuxPlatformOptions LinuxPlatform::ForThisProcess(const Settings& settings) {
  LinuxPlatformOptions o;
  o.appFolder = ExecutableFolder();
  const char* prefix = std::getenv("WINEPREFIX");
  const fs::path winePrefix = (prefix && *prefix) ? fs::path(prefix) : HomeFolder() / ".wine";
  o.drives = host::MergeDrives(host::WineDrives(winePrefix), settings.drives);
  // A release may name its drives relative to itself, so a demo workstation can travel.
  for (auto& [letter, folder] : o.drives) {
    if (folder.is_relative()) folder = o.appFolder / folder;
  }
  o.lockFile = host::InstanceLock::DefaultFile();
  return o;
}

LinuxPlatform::LinuxPlatform(LinuxPlatformOptions options)
    : drives_(std::move(options.drives)), lock_(std::move(options.lockFile)) {
  rootDrive_ = host::EnsureRootDrive(drives_);
  appPath_ = host::ToWindowsPath(rootDrive_, fs::absolute(options.appFolder));
}

std::string LinuxPlatform::AppPath() {
  return appPath_;
}

bool LinuxPlatform::PrevInstance() {
  return lock_.HeldElsewhere();
}

LocalTime LinuxPlatform::Now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::optional<host::Resolved> LinuxPlatform::Find(const std::string& windowsPath) const {
  const auto parsed = host::ParseWinPath(windowsPath);
  if (!parsed) return std::nullopt;
  return host::Resolve(drives_, *parsed);
}

fs::path LinuxPlatform::NativePath(const std::string& windowsPath) {
  const auto found = Find(windowsPath);
  return found ? found->path : fs::path();
}

bool LinuxPlatform::FileExists(const std::string& path) {
  const auto found = Find(path);
  struct stat st {};
  if (!found || !found->exists || !StatOf(found->path, st) || S_ISDIR(st.st_mode)) return false;
  return !host::HiddenOrSystem(found->path);
}

bool LinuxPlatform::EntryExists(const std::string& path) {
  const auto found = Find(path);
  struct stat st {};
  if (!found || !found->exists || !StatOf(found->path, st)) return false;
  return S_ISDIR(st.st_mode) || !host::HiddenOrSystem(found->path);
}

void LinuxPlatform::MakeFolder(const std::string& path) {
  auto parsed = host::ParseWinPath(path);
  if (!parsed) throw FileFailure(error::PathNotFound, path);
  if (parsed->parts.empty()) throw FileFailure(error::PathFileAccess, path);
  const std::string name = parsed->parts.back();
  parsed->parts.pop_back();
  const auto parent = host::Resolve(drives_, *parsed);
  struct stat st {};
  if (!parent || !parent->exists || !StatOf(parent->path, st) || !S_ISDIR(st.st_mode)) {
    throw FileFailure(error::PathNotFound, path);
  }
  // An entry of that name in any spelling is the same name on Windows.
  if (host::ResolveUnder(parent->path, {name}).exists)
    throw FileFailure(error::PathFileAccess, path);
  if (::mkdir((parent->path / name).c_str(), 0777) != 0) {
    throw FileFailure(FileErrorNumber(errno, error::PathNotFound), path);
  }
}

void LinuxPlatform::DeleteFile(const std::string& path) {
  const auto found = Find(path);
  struct stat st {};
  if (!found || !found->exists || !StatOf(found->path, st) || S_ISDIR(st.st_mode)) {
    throw FileFailure(error::FileNotFound, path);
  }
  if (::unlink(found->path.c_str()) != 0) {
    throw FileFailure(FileErrorNumber(errno, error::FileNotFound), path);
  }
}

void LinuxPlatform::CopyFile(const std::string& source, const std::string& dest) {
  const auto src = Find(source);
  if (!src || !src->exists) throw FileFailure(error::FileNotFound, source);
  host::UniqueFd in(::open(src->path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.Valid()) throw FileFailure(FileErrorNumber(errno, error::FileNotFound), source);
  struct stat srcStat {};
  if (::fstat(in.Get(), &srcStat) != 0)
    throw FileFailure(FileErrorNumber(errno, error::FileNotFound), source);
  if (S_ISDIR(srcStat.st_mode)) throw FileFailure(error::PathFileAccess, source);

  auto destParsed = host::ParseWinPath(dest);
  if (!destParsed || destParsed->parts.empty()) throw FileFailure(error::PathNotFound, dest);
  const std::string name = destParsed->parts.back();
  destParsed->parts.pop_back();
  const auto folder = host::Resolve(drives_, *destParsed);
  struct stat st {};
  if (!folder || !folder->exists || !StatOf(folder->path, st) || !S_ISDIR(st.st_mode)) {
    throw FileFailure(error::PathNotFound, dest);
  }
  // The destination keeps the spelling it has; a new one takes the spelling given.
  const fs::path target = host::ResolveUnder(folder->path, {name}).path;
  if (StatOf(target, st)) {
    if (S_ISDIR(st.st_mode)) throw FileFailure(error::PathFileAccess, dest);
    if (st.st_dev == srcStat.st_dev && st.st_ino == srcStat.st_ino) {
      throw FileFailure(error::PathFileAccess, dest);
    }
    // Windows will not replace a read-only file.
    if ((st.st_mode & 0222) == 0) throw FileFailure(error::PermissionDenied, dest);
  }

  TempFile out(folder->path);
  if (!out.Valid()) throw FileFailure(FileErrorNumber(errno, error::PathNotFound), dest);
  try {
    const host::CopyResult copied = host::CopyFileData(in.Get(), out.Fd());
    if (!host::CopiedWhole(in.Get(), out.Fd(), copied.bytes)) {
      throw IncompleteCopy(source, dest);
    }
  } catch (const std::system_error& e) {
    throw FileFailure(FileErrorNumber(e.code().value(), error::FileNotFound), dest);
  }
  ::fchmod(out.Fd(), srcStat.st_mode & 07777);
  // Windows copies a file's attributes with it; Wine keeps them in this attribute.
  char attr[256];
  const ssize_t n = ::fgetxattr(in.Get(), host::DosAttribName, attr, sizeof attr);
  if (n > 0) ::fsetxattr(out.Fd(), host::DosAttribName, attr, static_cast<size_t>(n), 0);
  if (!out.CommitAs(target)) throw FileFailure(FileErrorNumber(errno, error::PathNotFound), dest);
}

void LinuxPlatform::MessageBox(const std::string& text, Icon icon) {
  ShowMessage(text, icon);
}

void LinuxPlatform::PumpEvents() {
  if (QCoreApplication::instance() == nullptr) return;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace tn::platform
