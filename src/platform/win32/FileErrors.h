// Win32 error codes of file operations as the Basic runtime's file errors, so a failure reads
// the same in both builds.
#pragma once

#include "platform/Failure.h"
#include "platform/win32/WinApi.h"

namespace tn::win32 {

// The failure for a Win32 error of a file operation (GetLastError after it failed).
Failure FileFailure(DWORD error);

}  // namespace tn::win32
