#include "platform/linux/FileErrors.h"

#include <cerrno>

namespace tn::platform::host {

const char* FileErrorText(int number) {
  switch (number) {
    case error::FileNotFound:
      return "File not found";
    case error::FileAlreadyExists:
      return "File already exists";
    case error::DiskFull:
      return "Disk full";
    case error::PermissionDenied:
      return "Permission denied";
    case error::PathNotFound:
      return "Path not found";
    default:
      return "Path/File access error";
  }
}

Failure FileFailure(int number, const std::string& windowsPath) {
  return Failure(number, std::string(FileErrorText(number)) + ": " + windowsPath);
}

int FileErrorNumber(int err, int notFound) {
  switch (err) {
    case ENOENT:
      return notFound;
    case ENOTDIR:
      return error::PathNotFound;
    case EEXIST:
      return error::FileAlreadyExists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return error::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return error::PermissionDenied;
    default:
      return error::PathFileAccess;
  }
}

}  // namespace tn::platform::host
