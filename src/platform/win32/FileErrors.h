// Win32 error codes of file operations as the program's file failures (Failure.h), so a failure
// reads the same in both builds.
#pragma once

#include <cstdint>
#include <string>

#include "base/Failure.h"
#include "platform/win32/WinApi.h"

namespace tn::win32 {

// The failure number for a Win32 error of a file operation (GetLastError after it failed).
std::int32_t FileErrorNumber(DWORD error);
// That failure, naming the path it concerns (none when empty).
Failure FileFailure(DWORD error, const std::string& windowsPath);

}  // namespace tn::win32
