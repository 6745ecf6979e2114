/*
 * Sorts errno values into a few failure numbers with one switch; a value it does not list, such as
 * EIO, becomes PathFileAccess, so the caller always gets a number.
 */
#include "platform/linux/FileErrors.h"

#include <cerrno>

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

}  // namespace tn::platform::host
