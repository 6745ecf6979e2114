#include "platform/win32/FileErrors.h"

#include "platform/win32/Handle.h"
#include "platform/win32/Utf.h"

namespace tn::win32 {

std::int32_t FileErrorNumber(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return error::FileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
      return error::PathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return error::PermissionDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return error::DiskFull;
    default:
      // Anything else (a folder that already exists among them) is the runtime's general
      // path error.
      return error::PathFileAccess;
  }
}

Failure FileFailure(DWORD error, const std::string& windowsPath) {
  if ((error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) && !windowsPath.empty())
    return FileInUse(windowsPath);
  return tn::FileFailure(FileErrorNumber(error), windowsPath);
}

Failure NameChangeFailure(DWORD error, const std::string& windowsPath) {
  if (error == ERROR_ACCESS_DENIED && !windowsPath.empty()) {
    // An open that shares nothing conflicts with any other open of the file's data; rights
    // alone refuse it with access denied again.
    const UniqueHandle probe(CreateFileW(Widen(windowsPath).c_str(), GENERIC_READ, 0, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe && GetLastError() == ERROR_SHARING_VIOLATION) return FileInUse(windowsPath);
  }
  return FileFailure(error, windowsPath);
}

}  // namespace tn::win32
