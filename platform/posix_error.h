// Translation of errno values into the last-error numbers (internal).
#pragma once
#include "platform/types.h"

namespace rh5k::platform {

DWORD ErrorFromErrno(int err);
// Sets the last error from errno and returns it.
DWORD SetLastErrorFromErrno();

}  // namespace rh5k::platform
