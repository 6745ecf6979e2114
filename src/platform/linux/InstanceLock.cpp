#include "platform/linux/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "tn/Version.h"

namespace fs = std::filesystem;

namespace tn::platform::host {

namespace {

struct Attempt {
  enum Outcome { Locked, Held, Unusable } outcome = Unusable;
  UniqueFd fd;
  std::string fault;  // Unusable: the path and what is wrong with it
};

Attempt Unusable(const fs::path& path, const std::string& what) {
  return {Attempt::Unusable, UniqueFd(), path.string() + ": " + what};
}

std::string SystemText(int err) {
  return std::generic_category().message(err);
}

std::string Mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

bool OthersMayWrite(const struct stat& st) {
  return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Why an entry of folder opened without following a link could not be opened (err); a link
// refused by O_DIRECTORY reads as "not a folder", so the entry itself is asked.
std::string OpenFault(int err, int folder, const char* name) {
  struct stat st {};
  if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    return "is a symbolic link";
  }
  switch (err) {
    case ELOOP:
      return "is a symbolic link";
    case ENOTDIR:
      return "is not a folder";
    case EISDIR:
      return "is a folder";
    case ENOENT:
      return "no such folder";
    default:
      return SystemText(err);
  }
}

// What makes the lock's folder unfit: another user could add, rename or remove its entries, or
// reach the lock file in it (and give it a second name elsewhere).
std::string FolderFault(const struct stat& st, uid_t uid) {
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  if (st.st_uid != uid) return "belongs to another user (uid " + std::to_string(st.st_uid) + ")";
  if ((st.st_mode & 077) != 0) return "other users may use it (mode " + Mode(st.st_mode) + ")";
  return {};
}

std::string FileFault(const struct stat& st, uid_t uid) {
  if (!S_ISREG(st.st_mode)) return "is not a plain file";
  if (st.st_uid != uid) return "belongs to another user (uid " + std::to_string(st.st_uid) + ")";
  // Another name elsewhere would let whoever made it hold the lock through that name.
  if (st.st_nlink != 1) return "has " + std::to_string(st.st_nlink) + " names (hard links)";
  return {};
}

Attempt Try(const LockPlace& place, uid_t uid) {
  const fs::path folder = place.file.parent_path();
  const fs::path parent = folder.parent_path();
  UniqueFd up(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (!up.Valid() || ::fstat(up.Get(), &st) != 0) return Unusable(parent, SystemText(errno));
  // Whoever may write to the folder's parent may rename the folder away and put another in its
  // place, unless the sticky bit keeps each user to their own entries (as in /tmp).
  if ((st.st_uid != 0 && st.st_uid != uid) || (OthersMayWrite(st) && !(st.st_mode & S_ISVTX))) {
    return Unusable(parent, "other users may replace what is in it (mode " + Mode(st.st_mode) +
                                ", uid " + std::to_string(st.st_uid) + ")");
  }
  const std::string folderName = folder.filename(), fileName = place.file.filename();
  if (place.makeFolder && ::mkdirat(up.Get(), folderName.c_str(), 0700) != 0 && errno != EEXIST) {
    return Unusable(folder, SystemText(errno));
  }
  UniqueFd dir(::openat(up.Get(), folderName.c_str(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!dir.Valid()) return Unusable(folder, OpenFault(errno, up.Get(), folderName.c_str()));
  if (::fstat(dir.Get(), &st) != 0) return Unusable(folder, SystemText(errno));
  // The folder made for the lock is the user's alone again, whatever was done to it since.
  if (place.makeFolder && S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) != 0) {
    if (::fchmod(dir.Get(), st.st_mode & 07700) != 0) return Unusable(folder, SystemText(errno));
    st.st_mode &= ~static_cast<mode_t>(077);
  }
  if (const std::string fault = FolderFault(st, uid); !fault.empty()) {
    return Unusable(folder, fault);
  }

  UniqueFd fd(::openat(dir.Get(), fileName.c_str(),
                       O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
  if (!fd.Valid()) return Unusable(place.file, OpenFault(errno, dir.Get(), fileName.c_str()));
  if (::fstat(fd.Get(), &st) != 0) return Unusable(place.file, SystemText(errno));
  if (const std::string fault = FileFault(st, uid); !fault.empty()) {
    return Unusable(place.file, fault);
  }
  // Only the user may open it: a user who could open it could hold it.
  if ((st.st_mode & 077) != 0 && ::fchmod(fd.Get(), 0600) != 0) {
    return Unusable(place.file, SystemText(errno));
  }
  int rc;
  do {
    rc = ::flock(fd.Get(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return {Attempt::Locked, std::move(fd), {}};
  if (errno == EWOULDBLOCK) return {Attempt::Held, UniqueFd(), {}};
  return Unusable(place.file, SystemText(errno));
}

}  // namespace

void InstanceLock::Settle() {
  if (answer_) return;
  const uid_t uid = ::getuid();
  std::string faults;
  for (const auto& place : places_) {
    Attempt a = Try(place, uid);
    if (a.outcome == Attempt::Held) {
      held_.clear();
      answer_ = true;
      return;
    }
    if (a.outcome == Attempt::Locked) {
      held_.push_back(std::move(a.fd));
    } else {
      faults += (faults.empty() ? "" : "\n") + a.fault;
    }
  }
  answer_ = false;
  if (held_.empty()) problem_ = faults.empty() ? "no place for the lock" : faults;
}

bool InstanceLock::HeldElsewhere() {
  Settle();
  return *answer_;
}

const std::string& InstanceLock::Problem() {
  Settle();
  return problem_;
}

LockPlaces InstanceLock::PlacesUnder(const fs::path& tmp, const fs::path& runtimeRoot, uid_t uid) {
  const std::string product(version::ProductName);
  const std::string file = product + ".lock";
  return std::vector<LockPlace>{{tmp / (product + "-" + std::to_string(uid)) / file, true},
                                {runtimeRoot / std::to_string(uid) / file, false}};
}

LockPlaces InstanceLock::DefaultPlaces() {
  return PlacesUnder("/tmp", "/run/user", ::getuid());
}

}  // namespace tn::platform::host
