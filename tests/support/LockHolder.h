// Another process holding an fcntl lock on a file, as another program holds a file it has open.
// Linux only.
#pragma once

#ifndef _WIN32
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace tn::test {

// A forked child opens the file (read-only for a read lock, else for reading and writing) and
// takes the lock on len bytes from start; it keeps the lock until this object is gone, when the
// pipe it waits on closes.
class ChildLock {
 public:
  ChildLock(const std::filesystem::path& file, short type, off_t start, off_t len) {
    int ready[2], done[2];
    if (::pipe(ready) != 0 || ::pipe(done) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(done[1]);  // else the read below never sees the end
      const int fd = ::open(file.c_str(), type == F_RDLCK ? O_RDONLY : O_RDWR);
      struct flock lock {};
      lock.l_type = type;
      lock.l_whence = SEEK_SET;
      lock.l_start = start;
      lock.l_len = len;
      const char ok = (fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0) ? 1 : 0;
      (void)!::write(ready[1], &ok, 1);
      char c;
      (void)!::read(done[0], &c, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    done_ = done[1];
    char ok = 0;
    held_ = ::read(ready[0], &ok, 1) == 1 && ok;
    ::close(ready[0]);
  }
  ~ChildLock() {
    ::close(done_);
    ::waitpid(pid_, nullptr, 0);
  }
  ChildLock(const ChildLock&) = delete;
  ChildLock& operator=(const ChildLock&) = delete;

  // Whether the child took the lock.
  bool Held() const { return held_; }

 private:
  bool held_ = false;
  pid_t pid_ = -1;
  int done_ = -1;
};

}  // namespace tn::test
#endif
