#include "platform/linux/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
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
  const std::string name = std::string(version::ProductName);
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    std::error_code ec;
    if (std::filesystem::is_directory(runtime, ec))
      return std::filesystem::path(runtime) / (name + ".lock");
  }
  return std::filesystem::path("/tmp") / (name + "-" + std::to_string(::getuid()) + ".lock");
}

}  // namespace tn::platform::host
