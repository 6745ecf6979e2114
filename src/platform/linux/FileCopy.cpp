#include "platform/linux/FileCopy.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace tn::platform::host {

namespace {

[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// copy_file_range refuses some pairs of files (other file systems, special files) on its first
// call; those go the slow way. Any other error is the copy's own.
bool Unsupported(int err) {
  return err == EXDEV || err == ENOSYS || err == EOPNOTSUPP || err == EINVAL || err == EBADF;
}

}  // namespace

CopyResult CopyFileData(int in, int out) {
  CopyResult r;
  if (::ioctl(out, FICLONE, in) == 0) {
    struct stat st {};
    if (::fstat(out, &st) != 0) ThrowErrno("fstat");
    r.path = CopyPath::Reflink;
    r.bytes = static_cast<std::uint64_t>(st.st_size);
    return r;
  }

  // Large chunks let the kernel copy in as few calls as it likes; the loop runs to the end of
  // the source, not to a size taken beforehand, so a size check afterwards sees any change.
  constexpr std::size_t kChunk = std::size_t{1} << 30;
  loff_t inOff = 0, outOff = 0;
  r.path = CopyPath::CopyFileRange;
  for (;;) {
    const ssize_t n = ::copy_file_range(in, &inOff, out, &outOff, kChunk, 0);
    if (n > 0) {
      r.bytes += static_cast<std::uint64_t>(n);
      continue;
    }
    if (n == 0) return r;
    if (errno == EINTR) continue;
    if (r.bytes == 0 && Unsupported(errno)) break;
    ThrowErrno("copy_file_range");
  }

  r.path = CopyPath::ReadWrite;
  std::vector<char> buf(std::size_t{1} << 20);
  for (;;) {
    const ssize_t n = ::pread(in, buf.data(), buf.size(), static_cast<off_t>(r.bytes));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowErrno("read");
    if (n == 0) return r;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::pwrite(out, buf.data() + done, static_cast<std::size_t>(n - done),
                                 static_cast<off_t>(r.bytes));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) ThrowErrno("write");
      done += w;
      r.bytes += static_cast<std::uint64_t>(w);
    }
  }
}

bool CopiedWhole(int in, int out, std::uint64_t bytes) {
  struct stat si {
  }, so{};
  if (::fstat(in, &si) != 0 || ::fstat(out, &so) != 0) return false;
  return static_cast<std::uint64_t>(si.st_size) == bytes &&
         static_cast<std::uint64_t>(so.st_size) == bytes;
}

}  // namespace tn::platform::host
