#include "platform/linux/FileErrors.h"

#include <cerrno>
#include <cstring>

namespace tn::platform::host {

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

SystemError ErrnoOf(const char* call, const std::filesystem::path& on, int err) {
  return {call, on.string(), SystemError::Kind::Errno, err, std::strerror(err)};
}

Failure CallFailure(const char* call, const std::filesystem::path& on, int err, int notFound,
                    const std::string& windowsPath) {
  return CallFailure(call, on, err, err, notFound, windowsPath);
}

Failure CallFailure(const char* call, const std::filesystem::path& on, int err, int cause,
                    int notFound, const std::string& windowsPath) {
  return FileFailure(FileErrorNumber(cause, notFound), windowsPath, ErrnoOf(call, on, err));
}

}  // namespace tn::platform::host
