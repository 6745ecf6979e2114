// The page store over a real file on a POSIX system (PageFile.h): a file descriptor, read and
// written with pread and pwrite. Built instead of PageStoreWin32.cpp on every target but
// Windows: each system's store is a file of its own, so neither reads through the other's
// #ifdefs and the build picks the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "base/Failure.h"
#include "jet/PageFile.h"
#include "values/Errors.h"

namespace tn::jet {

namespace {

// The file descriptor, closed with the store. A writer takes an open-file-description lock on
// the whole file: it belongs to this open, not to the process, so a second open in the same
// process is refused just like one in another process, and it goes away with the descriptor.
class FileStore : public PageStore {
 public:
  explicit FileStore(int fd) : fd_(fd) {}
  ~FileStore() override { ::close(fd_); }
  FileStore(const FileStore&) = delete;
  FileStore& operator=(const FileStore&) = delete;

  bool IsRegularFile() const {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
  }
  bool LockForWriting() {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }

  // Taken once: every page read checks against it, and only this store's own writes (under
  // its lock) change it.
  std::uint64_t Size() override {
    if (!size_) {
      struct stat st {};
      if (::fstat(fd_, &st) != 0) ThrowDiskError("size");
      size_ = static_cast<std::uint64_t>(st.st_size);
    }
    return *size_;
  }
  void Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n =
          ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ThrowDiskError("read");
      if (n == 0) ThrowDamaged("the file ends inside a page");
      done += static_cast<std::size_t>(n);
    }
  }
  void Write(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    std::size_t done = 0;
    while (done < data.size()) {
      const ssize_t n =
          ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ThrowDiskError("write");
      done += static_cast<std::size_t>(n);
    }
    if (size_ && offset + data.size() > *size_) size_ = offset + data.size();
  }
  void Flush() override {
    if (::fsync(fd_) != 0) ThrowDiskError("flush");
  }

 private:
  int fd_;
  std::optional<std::uint64_t> size_;
};

}  // namespace

std::unique_ptr<PageStore> OpenFileStore(const std::filesystem::path& file, bool write,
                                         const std::string& windowsPath) {
  // Opened without waiting: a FIFO or a device in the file's place is refused at once instead of
  // blocking until something writes into it. Pages of a regular file are read as ever.
  const int fd =
      ::open(file.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) ThrowNotFound(windowsPath);
    ThrowCannotOpen(windowsPath);
  }
  auto store = std::make_unique<FileStore>(fd);  // closes it on a refusal below
  if (!store->IsRegularFile() || (write && !store->LockForWriting())) ThrowCannotOpen(windowsPath);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return store;
}

std::unique_ptr<PageStore> CreateFileStore(const std::filesystem::path& file,
                                           const std::string& windowsPath) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    throw Failure(error::PathFileAccess,
                  "Cannot create '" + windowsPath + "': " + std::strerror(errno));
  return std::make_unique<FileStore>(fd);
}

}  // namespace tn::jet
