#include "platform/win32/FileErrors.h"

namespace tn::win32 {

Failure FileFailure(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return Failure(error::FileNotFound, "File not found");
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
      return Failure(error::PathNotFound, "Path not found");
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return Failure(error::PermissionDenied, "Permission denied");
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return Failure(error::DiskFull, "Disk full");
    default:
      // Anything else (a folder that already exists among them) is the runtime's general
      // path error.
      return Failure(error::PathFileAccess, "Path/File access error");
  }
}

}  // namespace tn::win32
