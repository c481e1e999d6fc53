/*
 * Keeps a separate last-error code for each thread and translates errno values into the system's
 * codes; a failing POSIX call is recorded through SetLastErrorFromErrno and read back on the same
 * thread with GetLastError.
 */
#include <cerrno>

#include "platform/posix_error.h"
#include "platform/types.h"

namespace rh5k::platform {

namespace {
thread_local DWORD tLastError = kErrorSuccess;
}  // namespace

DWORD GetLastError() { return tLastError; }
void SetLastError(DWORD code) { tLastError = code; }

DWORD ErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return kErrorSuccess;
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kErrorPathNotFound;
    case EEXIST:
      return kErrorAlreadyExists;
    case ENOMEM:
      return kErrorNotEnoughMemory;
    case ENOSPC:
    case EDQUOT:
      return kErrorDiskFull;
    case EBADF:
      return kErrorInvalidHandle;
    case EINVAL:
      return kErrorInvalidParameter;
    case EWOULDBLOCK:
    case EBUSY:
    case ETXTBSY:
      return kErrorSharingViolation;
    default:
      // EACCES, EPERM, EROFS, EISDIR and the rest: the system reports them all
      // as access refused.
      return kErrorAccessDenied;
  }
}

DWORD SetLastErrorFromErrno() {
  // errno must still be the failing call's, so call this before anything else that can change it.
  const DWORD code = ErrorFromErrno(errno);
  SetLastError(code);
  return code;
}

}  // namespace rh5k::platform
