#include "platform/linux/FileCopy.h"

#include <fcntl.h>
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
  throw CopyCallError(errno, what);
}

// copy_file_range refuses some pairs of files (other file systems, special files) on its first
// call; those go the slow way. Any other error is the copy's own.
bool Unsupported(int err) {
  return err == EXDEV || err == ENOSYS || err == EOPNOTSUPP || err == EINVAL || err == EBADF;
}

// Measured between two file systems (bench/copy/piece_bench, 100 MB to 1.9 GB, ext4 and XFS):
// pieces of 128 and 256 KiB copy as fast as cp, 1 and 4 MiB up to twice as slowly; writing each
// 4 to 16 MiB back as it is done takes a quarter off the copy and its flush together.
constexpr std::size_t kPiece = std::size_t{256} << 10;
constexpr std::size_t kWriteBackStretch = std::size_t{8} << 20;

// Starts the disk on each stretch of the copy once it is written. Advice only: a file system
// that refuses it is flushed the usual way.
class WriteBack {
 public:
  explicit WriteBack(int fd) : fd_(fd) {}
  void Written(std::uint64_t end) {
    if (end - started_ >= kWriteBackStretch) Finish(end);
  }
  void Finish(std::uint64_t end) {
    if (end > started_)
      ::sync_file_range(fd_, static_cast<off64_t>(started_), static_cast<off64_t>(end - started_),
                        SYNC_FILE_RANGE_WRITE);
    started_ = end;
  }

 private:
  int fd_;
  std::uint64_t started_ = 0;
};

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

  // The loops run to the end of the source, not to a size taken beforehand, so a size check
  // afterwards sees any change. Each stretch written is handed to the disk at once: the flush
  // that follows a copy then finds little left, and the disk works while the copy goes on.
  WriteBack writeBack(out);
  loff_t inOff = 0, outOff = 0;
  r.path = CopyPath::CopyFileRange;
  for (;;) {
    const ssize_t n = ::copy_file_range(in, &inOff, out, &outOff, kWriteBackStretch, 0);
    if (n > 0) {
      r.bytes += static_cast<std::uint64_t>(n);
      writeBack.Written(r.bytes);
      continue;
    }
    if (n == 0) {
      writeBack.Finish(r.bytes);
      return r;
    }
    if (errno == EINTR) continue;
    if (r.bytes == 0 && Unsupported(errno)) break;
    ThrowErrno("copy_file_range");
  }

  r.path = CopyPath::ReadWrite;
  std::vector<char> buf(kPiece);
  for (;;) {
    const ssize_t n = ::pread(in, buf.data(), buf.size(), static_cast<off_t>(r.bytes));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowErrno("read");
    if (n == 0) {
      writeBack.Finish(r.bytes);
      return r;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::pwrite(out, buf.data() + done, static_cast<std::size_t>(n - done),
                                 static_cast<off_t>(r.bytes));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) ThrowErrno("write");
      done += w;
      r.bytes += static_cast<std::uint64_t>(w);
    }
    writeBack.Written(r.bytes);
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
