#include "platform/linux/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "tn/Version.h"

namespace tn::platform::host {

bool InstanceLock::HeldElsewhere() {
  if (answer_) return *answer_;
  // O_NOFOLLOW: a link planted in a shared /tmp must not make us open someone else's file.
  UniqueFd fd(::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.Valid()) {
    // Without a lock file there is no way to tell; running twice beats not running at all.
    answer_ = false;
    return false;
  }
  // A file someone else made under our name in the shared folder is not our lock.
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || st.st_uid != ::getuid()) {
    answer_ = false;
    return false;
  }
  int rc;
  do {
    rc = ::flock(fd.Get(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    fd_ = std::move(fd);
    answer_ = false;
  } else {
    answer_ = (errno == EWOULDBLOCK);
  }
  return *answer_;
}

std::filesystem::path InstanceLock::DefaultFile() {
  // One place for every session of the user on this machine, whatever its environment: a
  // desktop, an ssh login and a cron job all find the same file.
  return std::filesystem::path("/tmp") /
         (std::string(version::ProductName) + "-" + std::to_string(::getuid()) + ".lock");
}

}  // namespace tn::platform::host
