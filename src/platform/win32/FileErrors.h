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
// That failure, naming the path it concerns (none when empty); a sharing or lock violation says
// that another program has the file.
Failure FileFailure(DWORD error, const std::string& windowsPath);
// The failure of a delete, move or replace of the file at windowsPath. Windows refuses to rename
// over a file another program has open with access denied, not with a sharing violation: where
// the file is open elsewhere, that is said instead of a lack of rights.
Failure NameChangeFailure(DWORD error, const std::string& windowsPath);

}  // namespace tn::win32
