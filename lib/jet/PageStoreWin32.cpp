// The page store over a real file on Windows (PageFile.h): a file handle, read and written at
// explicit offsets. Built instead of PageStorePosix.cpp for Windows targets: each system's
// store is a file of its own, so neither reads through the other's #ifdefs and the build picks
// the file.
#include <windows.h>

#include <system_error>

#include "base/Failure.h"
#include "jet/PageFile.h"
#include "values/Errors.h"

namespace tn::jet {

namespace {

// The file handle, closed with the store. Its share mode lets others read but not write while a
// writer has it open, which is how Jet keeps out a second writer on Windows.
class FileStore : public PageStore {
 public:
  explicit FileStore(HANDLE handle) : handle_(handle) {}
  ~FileStore() override { CloseHandle(handle_); }
  FileStore(const FileStore&) = delete;
  FileStore& operator=(const FileStore&) = delete;

  std::uint64_t Size() override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_, &size)) ThrowDiskError("size");
    return static_cast<std::uint64_t>(size.QuadPart);
  }
  void Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    OVERLAPPED at = At(offset);
    DWORD got = 0;
    if (!ReadFile(handle_, out.data(), static_cast<DWORD>(out.size()), &got, &at) ||
        got != out.size())
      ThrowDamaged("the file ends inside a page");
  }
  void Write(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    OVERLAPPED at = At(offset);
    DWORD put = 0;
    if (!WriteFile(handle_, data.data(), static_cast<DWORD>(data.size()), &put, &at) ||
        put != data.size())
      ThrowDiskError("write");
  }
  void Flush() override {
    if (!FlushFileBuffers(handle_)) ThrowDiskError("flush");
  }

 private:
  static OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
  }

  HANDLE handle_;
};

}  // namespace

std::unique_ptr<PageStore> OpenFileStore(const std::filesystem::path& file, bool write,
                                         const std::string& windowsPath) {
  const DWORD access = GENERIC_READ | (write ? GENERIC_WRITE : 0);
  const DWORD share = FILE_SHARE_READ | (write ? 0 : FILE_SHARE_WRITE);
  const HANDLE handle = CreateFileW(file.wstring().c_str(), access, share, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) ThrowNotFound(windowsPath);
    ThrowCannotOpen(windowsPath);
  }
  auto store = std::make_unique<FileStore>(handle);  // closes it on a refusal below
  // Only a file on a disk holds pages: not a pipe or a device (Wine opens a host's FIFO so).
  if (GetFileType(handle) != FILE_TYPE_DISK) ThrowCannotOpen(windowsPath);
  return store;
}

std::unique_ptr<PageStore> CreateFileStore(const std::filesystem::path& file,
                                           const std::string& windowsPath) {
  const HANDLE handle =
      CreateFileW(file.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const int err = static_cast<int>(GetLastError());
    throw Failure(error::PathFileAccess,
                  "Cannot create '" + windowsPath + "': " + std::system_category().message(err));
  }
  return std::make_unique<FileStore>(handle);
}

}  // namespace tn::jet
