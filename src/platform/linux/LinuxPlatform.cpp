#include "platform/linux/LinuxPlatform.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <random>
#include <system_error>

#include "base/Failure.h"
#include "platform/linux/DosAttrib.h"
#include "platform/linux/FileCopy.h"
#include "platform/linux/FileErrors.h"
#include "platform/linux/QtDialogs.h"
#include "platform/linux/TempNames.h"
#include "platform/linux/UniqueFd.h"

namespace fs = std::filesystem;

namespace tn::platform {

using host::CallFailure;

namespace {

fs::path HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

bool StatOf(const fs::path& p, struct stat& st) {
  return ::stat(p.c_str(), &st) == 0;
}

// The copies' temporary files: marked with this run (TempNames.h) and six random characters.
constexpr std::size_t kTempSuffix = 6;

// The data folder's hold is a write lock on this file, made in the folder on first use and kept:
// a lock file removed while held would let the next run lock a new one beside it. Hidden by its
// leading dot; no copy's temporary name.
constexpr std::string_view kFolderLockName = ".TnUpdater.lck";

bool Exists(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// Closes fd and removes path: a file still open may not be removed on a share (SMB answers
// EBUSY), and the name would stay.
void CloseAndUnlink(host::UniqueFd& fd, const fs::path& path) {
  fd.Reset();
  ::unlink(path.c_str());
}

// An open file's byte-range locks of other processes (also Wine's LockFile, which the
// wineserver takes as POSIX locks), asked for the whole file.
bool LockedElsewhere(const fs::path& file) {
  host::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.Valid()) return false;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  if (::fcntl(fd.Get(), F_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

// What the platform hands out as a held file: an open descriptor, closed when it goes. Held, a
// folder's lock file keeps its lock; a replaced file keeps its inode, and so its blocks, after its
// last name is gone (the kernel frees them when the descriptor closes).
template <class Held>
class HeldDescriptor : public Held {
 public:
  explicit HeldDescriptor(host::UniqueFd fd) : fd_(std::move(fd)) {}

 private:
  host::UniqueFd fd_;
};

// A temporary file beside the destination: the copy goes there and takes the destination's name
// only once it is whole and on the disk, so a failed copy or a power cut never leaves a part of a
// file under that name. Hidden by its leading dot should anything survive a crash. Its name says
// whose it is (TempNames.h), and it is held by an exclusive flock while open: a start-up's
// clean-up removes neither one another run on this machine holds nor, since a lock taken through
// another workstation's mount of a share may not show through this one, one of another machine
// or user that is not long dead.
class TempFile {
 public:
  explicit TempFile(const fs::path& folder) {
    // A clean-up may take a file between its making and its lock; it is then unlinked, and a
    // fresh one is made.
    for (int attempt = 0; attempt < 8; ++attempt) {
      std::string name = (folder / host::TemporaryName(host::ThisRun(), "XXXXXX")).string();
      host::UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
      if (!fd.Valid()) return;
      struct stat st {};
      if (::flock(fd.Get(), LOCK_EX) != 0 || ::fstat(fd.Get(), &st) != 0) {
        const int err = errno;
        ::unlink(name.c_str());
        errno = err;
        return;
      }
      if (st.st_nlink == 0) continue;
      fd_ = std::move(fd);
      path_ = name;
      return;
    }
    errno = EAGAIN;
  }
  ~TempFile() {
    if (!path_.empty()) CloseAndUnlink(fd_, path_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool Valid() const { return fd_.Valid(); }
  int Fd() const { return fd_.Get(); }
  const fs::path& Path() const { return path_; }
  // Gives the finished file its name (over an existing file when replace, else only where none
  // is there); from then on it is no longer removed. False with errno set when it failed; errno
  // EEXIST when the name is taken, whatever the file system answered for it.
  bool CommitAs(const fs::path& dest, bool replace) {
    if (replace) {
      if (!RenameOver(dest)) return false;
    } else if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) !=
               0) {
      if (errno == EEXIST || Taken(dest)) return Failed("renameat2", dest);
      // A file system without the flag (a share, mostly): a hard link is just as exclusive, and
      // the temporary name then goes. Where no link is given either, under a lock on the name.
      if (::link(path_.c_str(), dest.c_str()) == 0) {
        CloseAndUnlink(fd_, path_);
      } else {
        if (errno == EEXIST || Taken(dest)) return Failed("link", dest);
        if (!TakeLocked(dest)) return false;
      }
    }
    path_.clear();
    fd_.Reset();
    return true;
  }
  // The failure naming windowsPath of a CommitAs that failed with err: the call that failed.
  Failure CommitFailure(int err, const std::string& windowsPath) const {
    return CallFailure(failedCall_, failedOn_, err, error::PathNotFound, windowsPath);
  }

 private:
  // Whether dest has an entry after an exclusive step failed: a share may answer a name another
  // workstation took a moment ago with any error (sshfs: EPERM), and the name is then taken.
  static bool Taken(const fs::path& dest) {
    const int err = errno;
    if (Exists(dest)) {
      errno = EEXIST;
      return true;
    }
    errno = err;
    return false;
  }

  // Keeps which call on what failed, errno as it was; false.
  bool Failed(const char* call, const fs::path& on) {
    failedCall_ = call;
    failedOn_ = on;
    return false;
  }

  // A rename over dest; a share may refuse to rename a file still open (SMB), so it is tried
  // again once closed. The file is whole on the disk by now.
  bool RenameOver(const fs::path& dest) {
    if (::rename(path_.c_str(), dest.c_str()) == 0) return true;
    if (errno != EBUSY && errno != EACCES && errno != EPERM) return Failed("rename", dest);
    fd_.Reset();
    return ::rename(path_.c_str(), dest.c_str()) == 0 || Failed("rename", dest);
  }

  // Takes dest where neither a no-replace rename nor a link is given (SMB, some FUSE file
  // systems), under a lock on the name: a folder beside it named for it, which mkdir makes for
  // one run only on every file system. An exclusive create is not enough (an SMB client through
  // FUSE may make a file it was asked to make exclusively), nor is a plain rename (it replaces,
  // and an SMB client replaces by removing the file first and renaming then). Whoever holds the
  // lock is the only one naming dest: the rename goes where no entry is, so it replaces nothing.
  // The lock holds a line naming this run, so that a start can remove one a crash left (at once
  // on this machine, any other only once long dead); until then the name is passed over.
  bool TakeLocked(const fs::path& dest) {
    const fs::path lock = dest.parent_path() / host::NameLock(dest.filename().string());
    if (::mkdir(lock.c_str(), 0700) != 0) {
      Taken(lock);  // errno EEXIST where the lock is there, whatever mkdir answered
      return Failed("mkdir", lock);
    }
    const fs::path owner = lock / host::kNameLockOwner;
    {
      host::UniqueFd marker(::open(
          owner.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
      const std::string text = host::ReservationText(host::ThisRun());
      if (marker.Valid()) {
        [[maybe_unused]] const auto n = ::write(marker.Get(), text.data(), text.size());
      }
    }
    int err = EEXIST;
    bool named = false;
    if (!Exists(dest)) {
      // Closed first: SMB will not rename an open file.
      fd_.Reset();
      named = ::rename(path_.c_str(), dest.c_str()) == 0;
      err = named ? 0 : errno;
      if (!named && Exists(dest)) err = EEXIST;
    }
    if (!named) Failed("rename", dest);
    ::unlink(owner.c_str());
    ::rmdir(lock.c_str());
    errno = err;
    return named;
  }

 private:
  host::UniqueFd fd_;
  fs::path path_;
  const char* failedCall_ = "rename";
  fs::path failedOn_;
};

// Why writing in folder failed when the file system answered err: a share may say little (sshfs
// answers mkdir on a read-only share with EEXIST, and a full disk with EPERM), so the folder's
// file system and a file made there tell the real cause.
int WhyNoEntry(const fs::path& folder, int err) {
  if (err != EEXIST && err != EPERM && err != EIO && err != EACCES) return err;
  struct statvfs vfs {};
  if (::statvfs(folder.c_str(), &vfs) == 0) {
    if (vfs.f_flag & ST_RDONLY) return EROFS;
    if (vfs.f_blocks > 0 && vfs.f_bavail == 0) return ENOSPC;
    if (vfs.f_files > 0 && vfs.f_favail == 0) return ENOSPC;
  }
  if (err != EEXIST && err != EPERM) return err;
  std::string name = (folder / host::TemporaryName(host::ThisRun(), "XXXXXX")).string();
  host::UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd.Valid()) return errno;
  CloseAndUnlink(fd, name);
  return err;
}

// The server's clock for a folder: the change time a file made there now gets (a share's files
// carry the server's times, which may differ from this machine's). Nullopt where nothing can be
// made there (a read-only share).
std::optional<std::time_t> ServerNow(const fs::path& folder) {
  std::string name = (folder / host::TemporaryName(host::ThisRun(), "XXXXXX")).string();
  host::UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd.Valid()) return std::nullopt;
  struct stat st {};
  const bool known = ::fstat(fd.Get(), &st) == 0;
  CloseAndUnlink(fd, name);
  if (!known) return std::nullopt;
  return st.st_mtime;
}

// What the clean-up knows of a folder: who this run is and, once asked, the server's clock.
struct CleanUp {
  host::TempOwner self = host::ThisRun();
  std::optional<std::optional<std::time_t>> now;

  // Whether a file of owner (unknown: nullopt) last changed at mtime in folder is dead: this
  // machine's user's (the instance lock says its run is over), or anyone's once far older than
  // any update runs by the server's clock.
  bool Dead(const std::optional<host::TempOwner>& owner, std::time_t mtime,
            const fs::path& folder) {
    if (owner && host::SameMachineAndUser(*owner, self)) return true;
    if (!now) now = ServerNow(folder);
    return *now && **now - mtime > host::kAbandonedAfterSeconds;
  }
};

// Removes a temporary file that no running copy holds. A copy on this machine holds its file by
// an exclusive flock; one on another workstation sharing the folder may hold a lock this mount
// cannot see, so there the owner in the name decides.
void RemoveIfAbandoned(const fs::path& file, CleanUp& cleanUp) {
  host::UniqueFd fd(
      ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!fd.Valid() || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return;
  struct stat held {
  }, named{};
  if (::fstat(fd.Get(), &held) != 0 || !S_ISREG(held.st_mode)) return;
  if (!cleanUp.Dead(host::OwnerOfTemporary(file.filename().string()), held.st_mtime,
                    file.parent_path()))
    return;
  // Closed before it is removed (a share refuses to remove an open file); unlinked only while
  // it is still the file looked at.
  fd.Reset();
  if (::lstat(file.c_str(), &named) != 0 || named.st_ino != held.st_ino ||
      named.st_dev != held.st_dev)
    return;
  ::unlink(file.c_str());
}

// Removes a backup name's lock (TakeLocked) that a run cut short left: a folder holding at most
// the line naming its run, removed once that run is dead (one without the line by its age).
void RemoveIfAbandonedLock(const fs::path& lock, const struct stat& st, CleanUp& cleanUp) {
  if (!S_ISDIR(st.st_mode)) return;
  const fs::path ownerFile = lock / host::kNameLockOwner;
  std::optional<host::TempOwner> owner;
  std::time_t changed = st.st_mtime;
  {
    host::UniqueFd fd(
        ::open(ownerFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    struct stat fileStat {};
    if (fd.Valid() && ::fstat(fd.Get(), &fileStat) == 0 && S_ISREG(fileStat.st_mode)) {
      std::string text(host::kReservationMax + 1, '\0');
      const ssize_t n = ::read(fd.Get(), text.data(), text.size());
      text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      owner = host::OwnerOfReservation(text);
      changed = std::max(changed, fileStat.st_mtime);
    }
  }
  if (!cleanUp.Dead(owner, changed, lock.parent_path())) return;
  ::unlink(ownerFile.c_str());
  ::rmdir(lock.c_str());  // fails, keeping it, should it hold anything else
}

// The source of a copy, open and checked: a regular file that no other process holds. Opened
// without waiting, so a FIFO (or a device) in a file's place is refused at once instead of
// blocking the window until something writes into it.
host::UniqueFd OpenCopySource(const std::optional<host::Resolved>& src, const std::string& source,
                              struct stat& st) {
  if (!src || !src->exists) throw FileFailure(error::FileNotFound, source);
  host::UniqueFd in(::open(src->path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!in.Valid()) throw CallFailure("open", src->path, errno, error::FileNotFound, source);
  if (::fstat(in.Get(), &st) != 0)
    throw CallFailure("fstat", src->path, errno, error::FileNotFound, source);
  if (S_ISDIR(st.st_mode)) throw FileFailure(error::PathFileAccess, source);
  if (!S_ISREG(st.st_mode)) throw NotARegularFile(source);
  ::fcntl(in.Get(), F_SETFL, ::fcntl(in.Get(), F_GETFL) & ~O_NONBLOCK);
  if (HeldByAnotherProcess(src->path)) throw FileInUse(source);
  return in;
}

// All of in, with its mode (ownerOnly: the one out was made with, open to this user alone) and
// Wine's attributes, into the empty file out; not yet flushed.
void CopyInto(int in, const struct stat& srcStat, int out, const fs::path& folder,
              const std::string& source, const std::string& dest, bool ownerOnly) {
  try {
    const host::CopyResult copied = host::CopyFileData(in, out);
    if (!host::CopiedWhole(in, out, copied.bytes)) throw IncompleteCopy(source, dest);
  } catch (const host::CopyCallError& e) {
    const int err = e.code().value();
    throw CallFailure(e.Call(), folder, err, WhyNoEntry(folder, err), error::FileNotFound, dest);
  }
  if (!ownerOnly) ::fchmod(out, srcStat.st_mode & 07777);
  // Windows copies a file's attributes with it; Wine keeps them in this attribute.
  char attr[256];
  const ssize_t n = ::fgetxattr(in, host::DosAttribName, attr, sizeof attr);
  if (n > 0) ::fsetxattr(out, host::DosAttribName, attr, static_cast<size_t>(n), 0);
}

// A copy of in, whole, in a temporary file in folder (ownerOnly: with mkostemp's mode); not yet
// flushed.
std::unique_ptr<TempFile> CopyToTemporary(int in, const struct stat& srcStat,
                                          const fs::path& folder, const std::string& source,
                                          const std::string& dest, bool ownerOnly = false) {
  auto out = std::make_unique<TempFile>(folder);
  if (!out->Valid()) {
    const int err = errno;
    throw CallFailure("mkostemp", folder, err, WhyNoEntry(folder, err), error::PathNotFound, dest);
  }
  CopyInto(in, srcStat, out->Fd(), folder, source, dest, ownerOnly);
  return out;
}

// Whole on the disk before it has the name (a full disk may show only here).
void FlushCopy(const TempFile& out, const std::string& dest) {
  if (::fsync(out.Fd()) != 0) {
    const int err = errno;
    throw CallFailure("fsync", out.Path(), err, WhyNoEntry(out.Path().parent_path(), err),
                      error::PathNotFound, dest);
  }
}

// Gives the file open as fd the owner, group and mode of like, the file it is to replace, as far
// as this user may: only root gives a file away, and a user gives it only a group the user is in.
// A group that could not be given gets none of like's group access (the file's own group is
// another). Root that cannot give them (a share that maps root away) would leave a front-end its
// user cannot write: that fails.
void TakeOwnerAndMode(int fd, const fs::path& file, const struct stat& like,
                      const std::string& dest) {
  const auto fail = [&](const char* call, int err) {
    const Failure f = CallFailure(call, file, err, error::FileNotFound, dest);
    return f.Reworded(f.Description() +
                      " (the new file cannot take the owner, group and mode of the old one)");
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw fail("fstat", errno);
  const bool root = ::geteuid() == 0;
  bool changed = false;
  if (st.st_uid != like.st_uid || st.st_gid != like.st_gid) {
    const uid_t owner = root ? like.st_uid : static_cast<uid_t>(-1);
    if (::fchown(fd, owner, like.st_gid) != 0 && root) throw fail("fchown", errno);
    if (::fstat(fd, &st) != 0) throw fail("fstat", errno);
    changed = true;
  }
  mode_t mode = like.st_mode & 07777;
  if (st.st_gid != like.st_gid) mode &= ~static_cast<mode_t>(S_IRWXG | S_ISGID);
  if ((st.st_mode & 07777) != mode) {
    if (::fchmod(fd, mode) != 0) throw fail("fchmod", errno);
    changed = true;
  }
  // On the disk before the name: after a power cut the installed name never shows the new file
  // with the staging copy's owner and mode.
  if (changed && ::fsync(fd) != 0) throw fail("fsync", errno);
}

// StartCopy's copy: flushed once, at its first naming.
class PendingLinuxCopy : public FileSystem::PendingCopy {
 public:
  PendingLinuxCopy(std::unique_ptr<TempFile> file,
                   std::function<fs::path(const std::string&)> targetOf)
      : file_(std::move(file)), targetOf_(std::move(targetOf)) {}

  bool NameNew(const std::string& dest) override {
    if (!flushed_) FlushCopy(*file_, dest);
    flushed_ = true;
    const fs::path target = targetOf_(dest);
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) return false;
    if (file_->CommitAs(target, false)) return true;
    if (errno == EEXIST) return false;
    throw file_->CommitFailure(errno, dest);
  }

 private:
  std::unique_ptr<TempFile> file_;
  std::function<fs::path(const std::string&)> targetOf_;
  bool flushed_ = false;
};

// Whether the descriptor still carries its lease, broken or not: a lease whose break has timed out
// is gone, and the other process's open went through.
bool StillLeased(int fd) {
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
  for (std::string line; std::getline(info, line);)
    if (line.starts_with("lock:") && line.find(" LEASE ") != std::string::npos) return true;
  return false;
}

// A read lease on the file. The kernel grants one only while no open file description of the
// file may write it (a plain open for writing, one holding a flock, a shared writable mapping
// whose descriptor is closed: each counts), and from then on another process's open for writing
// must break it first and waits for it, which F_GETLEASE shows. Readers, this process's own among
// them, neither count nor wait: they cannot change the data. An owner's file (any file, with
// CAP_LEASE) on a local file system; anywhere else no lease is granted and the caller copies.
class LeaseHold : public FileSystem::SoleHold {
 public:
  LeaseHold(host::UniqueFd fd, std::string path, fs::path hostPath,
            std::function<fs::path(const std::string&)> targetOf)
      : fd_(std::move(fd)),
        path_(std::move(path)),
        hostPath_(std::move(hostPath)),
        targetOf_(std::move(targetOf)) {}

  void Flush() override {
    if (::fsync(fd_.Get()) != 0)
      throw CallFailure("fsync", hostPath_, errno, error::FileNotFound, path_);
  }
  // The lease does not keep the rename from taking the name: it stays on until the caller lets
  // go.
  void BeforeReplace() override {}
  // A break under way shows as the type the lease is to go to.
  bool Kept() override { return ::fcntl(fd_.Get(), F_GETLEASE) == F_RDLCK; }
  void ReplaceWithCopy(const std::string& name) override {
    // A writer's open waits while the lease is there, broken or not; once the break has timed
    // out the data may hold that writer's bytes.
    if (!StillLeased(fd_.Get())) throw FileFailure(error::PermissionDenied, path_);
    struct stat st {};
    if (::fstat(fd_.Get(), &st) != 0)
      throw CallFailure("fstat", hostPath_, errno, error::FileNotFound, path_);
    const fs::path target = targetOf_(name);
    const auto out = CopyToTemporary(fd_.Get(), st, target.parent_path(), path_, name);
    FlushCopy(*out, name);
    if (!StillLeased(fd_.Get())) throw FileFailure(error::PermissionDenied, path_);
    if (!out->CommitAs(target, true)) throw out->CommitFailure(errno, name);
  }

 private:
  host::UniqueFd fd_;
  std::string path_;
  fs::path hostPath_;  // as the system names it, for the diagnostics
  std::function<fs::path(const std::string&)> targetOf_;
};

}  // namespace

// A file that may take a second name: a plain file itself (a symbolic link's second name would
// follow the path, not the file) that no other process holds.
std::optional<fs::path> LinuxPlatform::LinkableSource(const std::optional<host::Resolved>& src) {
  struct stat st {};
  if (!src || !src->exists || ::lstat(src->path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      HeldByAnotherProcess(src->path))
    return std::nullopt;
  return src->path;
}

bool HeldByAnotherProcess(const fs::path& file) {
  if (LockedElsewhere(file)) return true;
  const std::string stem = file.stem().string();
  const auto ldb = host::ResolveUnder(file.parent_path(), {stem + ".ldb"});
  return ldb.exists && LockedElsewhere(ldb.path);
}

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
  o.lockFile = host::InstanceLock::DefaultPlaces();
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

std::string LinuxPlatform::InstanceLockFailure() {
  return lock_.Problem();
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
  // A drive's root is always there.
  if (const auto parsed = host::ParseWinPath(path); parsed && parsed->parts.empty())
    throw FileFailure(error::PathFileAccess, path);
  const auto [parent, folder] = Destination(path);
  // An entry of that name in any spelling is the same name on Windows.
  struct stat st {};
  if (::lstat(folder.c_str(), &st) == 0) throw FileFailure(error::PathFileAccess, path);
  if (::mkdir(folder.c_str(), 0777) != 0) {
    const int err = errno;
    if (err == EEXIST && Exists(folder)) throw FileFailure(error::FileAlreadyExists, path);
    throw CallFailure("mkdir", folder, err, WhyNoEntry(parent, err), error::PathNotFound, path);
  }
}

void LinuxPlatform::DeleteFile(const std::string& path) {
  const auto found = Find(path);
  struct stat st {};
  if (!found || !found->exists || !StatOf(found->path, st) || S_ISDIR(st.st_mode)) {
    throw FileFailure(error::FileNotFound, path);
  }
  if (HeldByAnotherProcess(found->path)) throw FileInUse(path);
  if (::unlink(found->path.c_str()) != 0) {
    throw CallFailure("unlink", found->path, errno, error::FileNotFound, path);
  }
}

void LinuxPlatform::CopyFile(const std::string& source, const std::string& dest) {
  Copy(source, dest, true);
}

void LinuxPlatform::CopyFileToReplace(const std::string& source, const std::string& dest,
                                      const std::string& target) {
  const auto found = Find(target);
  struct stat st {};
  Copy(source, dest, true, found && found->exists && StatOf(found->path, st));
}

bool LinuxPlatform::Copy(const std::string& source, const std::string& dest, bool replace,
                         bool ownerOnly) {
  struct stat srcStat {};
  const host::UniqueFd in = OpenCopySource(Find(source), source, srcStat);
  const auto [folder, target] = Destination(dest);
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) {
    // Any entry of the name, in any spelling (the target keeps the one found), is taken.
    if (!replace) return false;
    if (S_ISDIR(st.st_mode)) throw FileFailure(error::PathFileAccess, dest);
    if (StatOf(target, st)) {
      if (st.st_dev == srcStat.st_dev && st.st_ino == srcStat.st_ino) {
        throw FileFailure(error::PathFileAccess, dest);
      }
      // Windows will not replace a read-only file, nor one in use.
      if ((st.st_mode & 0222) == 0) throw FileFailure(error::PermissionDenied, dest);
      if (HeldByAnotherProcess(target)) throw FileInUse(dest);
    }
  }
  const auto out = CopyToTemporary(in.Get(), srcStat, folder, source, dest, ownerOnly);
  FlushCopy(*out, dest);
  if (out->CommitAs(target, replace)) return true;
  if (!replace && errno == EEXIST) return false;
  throw out->CommitFailure(errno, dest);
}

void LinuxPlatform::StageCopy(const std::string& source, const std::string& dest,
                              const std::string& replaces) {
  const auto found = Find(replaces);
  struct stat st {};
  const bool ownerOnly = found && found->exists && StatOf(found->path, st);
  struct stat srcStat {};
  const host::UniqueFd in = OpenCopySource(Find(source), source, srcStat);
  const auto [folder, target] = Destination(dest);
  host::UniqueFd out(
      ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.Valid()) {
    const int err = errno;
    throw CallFailure("open", target, err, WhyNoEntry(folder, err), error::PathNotFound, dest);
  }
  try {
    CopyInto(in.Get(), srcStat, out.Get(), folder, source, dest, ownerOnly);
  } catch (...) {
    ::unlink(target.c_str());
    throw;
  }
}

std::unique_ptr<FileSystem::PendingCopy> LinuxPlatform::StartCopy(const std::string& source,
                                                                  const std::string& dest) {
  struct stat srcStat {};
  const host::UniqueFd in = OpenCopySource(Find(source), source, srcStat);
  // The disk has each stretch of it as soon as it is copied (CopyFileData) and goes on writing
  // while the caller does; the flush at its naming then finds little left to write.
  auto out = CopyToTemporary(in.Get(), srcStat, Destination(dest).folder, source, dest);
  return std::make_unique<PendingLinuxCopy>(
      std::move(out), [this](const std::string& name) { return Destination(name).target; });
}

FileSystem::Kind LinuxPlatform::KindOf(const std::string& path, bool followLast) {
  const auto found = Find(path);
  struct stat st {};
  if (!found || !found->exists) return Kind::None;
  if ((followLast ? ::stat(found->path.c_str(), &st) : ::lstat(found->path.c_str(), &st)) != 0)
    return errno == ENOENT ? Kind::None : Kind::Other;
  if (S_ISREG(st.st_mode)) return Kind::File;
  if (S_ISDIR(st.st_mode)) return Kind::Folder;
  return Kind::Other;
}

FileSystem::Link LinuxPlatform::LinkFileNew(const std::string& source, const std::string& dest) {
  const auto src = LinkableSource(Find(source));
  if (!src) return Link::Refused;
  fs::path target;
  try {
    target = Destination(dest).target;
  } catch (const Failure&) {
    return Link::Refused;  // the copy names the missing folder
  }
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) return Link::Taken;
  if (::link(src->c_str(), target.c_str()) == 0) return Link::Made;
  // A share may answer a name another workstation just took with any error.
  return errno == EEXIST || Exists(target) ? Link::Taken : Link::Refused;
}

bool LinuxPlatform::CanLink(const std::string& source, const std::string& folder) {
  const auto src = LinkableSource(Find(source));
  const auto dir = Find(folder);
  if (!src || !dir || !dir->exists) return false;
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string suffix;
    for (std::size_t i = 0; i < kTempSuffix; ++i)
      suffix += kLetters[random() % (sizeof kLetters - 1)];
    const fs::path probe = dir->path / host::TemporaryName(host::ThisRun(), suffix);
    if (::link(src->c_str(), probe.c_str()) == 0) {
      ::unlink(probe.c_str());
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// Whether this kernel sees every opener of the file: a lease only knows the opens made through
// this machine's kernel, so on a file system other machines or a user-space server also reach
// (FUSE, NFS, SMB, 9p, Ceph, AFS) it proves nothing, and the backup is a copy there.
namespace {

bool LocalOpenersOnly(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x65735546UL:  // FUSE
    case 0x6969UL:      // NFS
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x517BUL:      // SMB
    case 0x01021997UL:  // 9p
    case 0x00C36400UL:  // Ceph
    case 0x5346414FUL:  // AFS
      return false;
    default:
      return true;
  }
}

}  // namespace

std::unique_ptr<FileSystem::SoleHold> LinuxPlatform::HoldAlone(const std::string& path) {
  const auto found = Find(path);
  if (!found || !found->exists) return nullptr;
  // Non-blocking: another process's write lease fails the open at once instead of waiting.
  host::UniqueFd fd(
      ::open(found->path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  struct stat st {};
  if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  if (!LocalOpenersOnly(fd.Get())) return nullptr;
  // A lease's break is signalled to its holder, and SIGIO would end the program; Kept asks
  // instead. Nothing else here uses the signal.
  struct sigaction current {};
  if (::sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
    ::signal(SIGIO, SIG_IGN);
  if (::fcntl(fd.Get(), F_SETLEASE, F_RDLCK) != 0) return nullptr;
  ::fcntl(fd.Get(), F_SETOWN, 0);
  return std::make_unique<LeaseHold>(
      std::move(fd), path, found->path,
      [this](const std::string& name) { return Destination(name).target; });
}

std::vector<std::string> LinuxPlatform::NamesIn(const std::string& file, const std::string& folder,
                                                const std::string& prefix) {
  const auto found = Find(file);
  const auto dir = Find(folder);
  struct stat of {};
  if (!found || !found->exists || !dir || !dir->exists || ::stat(found->path.c_str(), &of) != 0 ||
      !S_ISREG(of.st_mode))
    return {};
  const std::string base = folder.ends_with('\\') ? folder : folder + "\\";
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& sub : fs::directory_iterator(dir->path, ec)) {
    const std::string subName = sub.path().filename().string();
    if (sub.is_symlink(ec) || !sub.is_directory(ec) || subName.size() < prefix.size() ||
        !host::SameName(std::string_view(subName).substr(0, prefix.size()), prefix))
      continue;
    for (const auto& entry : fs::directory_iterator(sub.path(), ec)) {
      struct stat st {};
      if (::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          st.st_dev == of.st_dev && st.st_ino == of.st_ino)
        names.push_back(base + subName + "\\" + entry.path().filename().string());
    }
  }
  return names;
}

std::unique_ptr<FileSystem::ReplacedFile> LinuxPlatform::ReplaceFile(const std::string& source,
                                                                     const std::string& dest) {
  const auto src = Find(source);
  struct stat st {};
  if (!src || !src->exists || !StatOf(src->path, st) || S_ISDIR(st.st_mode)) {
    throw FileFailure(error::FileNotFound, source);
  }
  const fs::path target = Destination(dest).target;
  host::UniqueFd replaced;
  if (StatOf(target, st)) {
    if (S_ISDIR(st.st_mode)) throw FileFailure(error::PathFileAccess, dest);
    if (HeldByAnotherProcess(target)) throw FileInUse(dest);
    // Held open, the old file outlives its name; otherwise the rename itself frees its blocks
    // (ext4 without a journal discards them there and then) or the next flush waits for that.
    // An open that fails holds nothing: the rename then frees them.
    replaced.Reset(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    // A file that keeps another name (a backup made as a second name) keeps its blocks through
    // it: holding it would free nothing later.
    if (replaced.Valid() && (::fstat(replaced.Get(), &st) != 0 || st.st_nlink > 1))
      replaced.Reset();
    // The new file is the old one's in all but its data: whoever could use the old one can use
    // it, and no one else.
    if (!StatOf(target, st)) throw CallFailure("stat", target, errno, error::FileNotFound, dest);
    host::UniqueFd fresh(
        ::open(src->path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (!fresh.Valid()) throw CallFailure("open", src->path, errno, error::FileNotFound, source);
    TakeOwnerAndMode(fresh.Get(), src->path, st, dest);
  }
  if (::rename(src->path.c_str(), target.c_str()) != 0) {
    throw CallFailure("rename", target, errno, error::FileNotFound, dest);
  }
  if (!replaced.Valid()) return nullptr;
  return std::make_unique<HeldDescriptor<ReplacedFile>>(std::move(replaced));
}

void LinuxPlatform::FlushFile(const std::string& path) {
  const auto found = Find(path);
  if (!found || !found->exists) throw FileFailure(error::FileNotFound, path);
  host::UniqueFd fd(::open(found->path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.Valid() || ::fsync(fd.Get()) != 0) {
    throw CallFailure(fd.Valid() ? "fsync" : "open", found->path, errno, error::FileNotFound, path);
  }
}

LinuxPlatform::Target LinuxPlatform::Destination(const std::string& windowsPath) const {
  auto parsed = host::ParseWinPath(windowsPath);
  if (!parsed || parsed->parts.empty()) throw FileFailure(error::PathNotFound, windowsPath);
  const std::string name = parsed->parts.back();
  parsed->parts.pop_back();
  const auto folder = host::Resolve(drives_, *parsed);
  struct stat st {};
  if (!folder || !folder->exists || !StatOf(folder->path, st) || !S_ISDIR(st.st_mode)) {
    throw FileFailure(error::PathNotFound, windowsPath);
  }
  // A file that is there keeps the spelling it has; a new one takes the spelling given.
  return {folder->path, host::ResolveUnder(folder->path, {name}).path};
}

fs::path LinuxPlatform::ExistingFolder(const std::string& windowsPath) const {
  const auto found = Find(windowsPath);
  struct stat st {};
  if (!found || !found->exists || !StatOf(found->path, st) || !S_ISDIR(st.st_mode)) {
    throw FileFailure(error::PathNotFound, windowsPath);
  }
  return found->path;
}

void LinuxPlatform::FlushFolder(const std::string& path) {
  const fs::path folder = ExistingFolder(path);
  host::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid() || ::fsync(fd.Get()) != 0) {
    throw CallFailure(fd.Valid() ? "fsync" : "open", folder, errno, error::PathNotFound, path);
  }
}

bool LinuxPlatform::Ambiguous(const std::string& path) {
  const auto parsed = host::ParseWinPath(path);
  if (!parsed) return false;
  const auto drive = drives_.find(parsed->drive);
  return drive != drives_.end() && host::AmbiguousUnder(drive->second, parsed->parts);
}

std::unique_ptr<FileSystem::FolderLock> LinuxPlatform::LockFolder(const std::string& path) {
  const fs::path folder = ExistingFolder(path);
  const std::string lockPath =
      path + (path.ends_with('\\') ? "" : "\\") + std::string(kFolderLockName);
  host::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (!dir.Valid() || ::fstat(dir.Get(), &st) != 0) {
    throw CallFailure(dir.Valid() ? "fstat" : "open", folder, errno, error::PathNotFound, path);
  }
  // Whoever may not write to the folder may not open the lock file at all: a read lock needs
  // only read access, and it would keep the write lock below from being taken.
  const mode_t mode = S_IRUSR | S_IWUSR | ((st.st_mode & S_IWGRP) ? S_IRGRP | S_IWGRP : 0) |
                      ((st.st_mode & S_IWOTH) ? S_IROTH | S_IWOTH : 0);
  host::UniqueFd fd(::openat(dir.Get(), std::string(kFolderLockName).c_str(),
                             O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                             mode));
  const fs::path lockFile = folder / kFolderLockName;
  if (!fd.Valid()) throw CallFailure("openat", lockFile, errno, error::FileNotFound, lockPath);
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    throw FileFailure(error::PathFileAccess, lockPath);
  }
  if (st.st_uid == ::getuid() && (st.st_mode & 0777 & ~mode) != 0 &&
      ::fchmod(fd.Get(), st.st_mode & 0777 & mode) != 0) {
    throw CallFailure("fchmod", lockFile, errno, error::FileNotFound, lockPath);
  }
  // A write lock needs the file open for writing; the open file description's own lock, so no
  // other descriptor of this process on the file can drop it.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  int rc;
  do {
    rc = ::fcntl(fd.Get(), F_OFD_SETLK, &whole);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    if (err == EAGAIN || err == EACCES) {
      throw Failure(error::PermissionDenied,
                    "Permission denied: " + path + " is being updated by another run",
                    host::ErrnoOf("fcntl(F_OFD_SETLK)", lockFile, err));
    }
    throw CallFailure("fcntl(F_OFD_SETLK)", lockFile, err, error::FileNotFound, lockPath);
  }
  return std::make_unique<HeldDescriptor<FolderLock>>(std::move(fd));
}

void LinuxPlatform::RemoveTemporaryFiles(const std::string& folder) {
  const auto found = Find(folder);
  if (!found || !found->exists) return;
  std::vector<fs::path> folders{found->path};
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(found->path, ec)) {
    if (entry.is_directory(ec) && !entry.is_symlink(ec)) folders.push_back(entry.path());
  }
  CleanUp cleanUp;
  for (const auto& f : folders) {
    for (const auto& entry : fs::directory_iterator(f, ec)) {
      const fs::path& file = entry.path();
      if (host::IsTemporaryName(file.filename().string())) {
        RemoveIfAbandoned(file, cleanUp);
        continue;
      }
      struct stat st {};
      if (host::IsNameLock(file.filename().string()) && ::lstat(file.c_str(), &st) == 0)
        RemoveIfAbandonedLock(file, st, cleanUp);
    }
  }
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
