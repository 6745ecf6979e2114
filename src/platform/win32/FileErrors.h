// Win32 error codes of file operations as the program's file failures (Failure.h), so a failure
// reads the same in both builds; the call that failed and its code are kept beside them for the
// diagnostics log.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "base/Failure.h"
#include "platform/win32/WinApi.h"

namespace tn::win32 {

// The failure number for a Win32 error of a file operation (GetLastError after it failed).
std::int32_t FileErrorNumber(DWORD error);

// What Windows said of call on `on` that failed with error: the code and the system's text.
SystemError Win32ErrorOf(const char* call, const std::string& on, DWORD error);

// A failed call, for the failures below: which one, on what (the failure's path when empty),
// with which code, and the code the failure is told by where the program reads it otherwise (a
// folder missing on the way as a missing file; 0: the same).
struct Win32Call {
  Win32Call(const char* name, DWORD error, std::string on = {}, DWORD readAs = 0)
      : name(name), error(error), on(std::move(on)), readAs(readAs) {}
  const char* name;
  DWORD error;
  std::string on;
  DWORD readAs;
};

// The failure of call, naming the path it concerns (none when empty); a sharing or lock
// violation says that another program has the file.
Failure FileFailure(const Win32Call& call, const std::string& windowsPath);
// The same for a code the program itself concludes, with no call behind it.
Failure FileFailure(DWORD error, const std::string& windowsPath);
// The failure of a delete, move or replace of the file at windowsPath. Windows refuses to rename
// over a file another program has open with access denied, not with a sharing violation: where
// the file is open elsewhere, that is said instead of a lack of rights.
Failure NameChangeFailure(const Win32Call& call, const std::string& windowsPath);

}  // namespace tn::win32
