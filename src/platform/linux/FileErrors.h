// System errors turned into the program's file failures: the Basic runtime's number, its text
// and the Windows path the caller gave.
#pragma once

#include <string>

#include "platform/Failure.h"

namespace tn::platform::host {

// The description for one of the file error numbers of Failure.h.
const char* FileErrorText(int number);
// A failure of that number naming the path.
Failure FileFailure(int number, const std::string& windowsPath);
// errno to the nearest file error number; notFound is the number a missing entry gives
// (53 for a file, 76 for a folder on the way).
int FileErrorNumber(int err, int notFound);

}  // namespace tn::platform::host
