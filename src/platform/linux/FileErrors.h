// System errors turned into the program's file failure numbers (Failure.h).
#pragma once

#include <string>

#include "base/Failure.h"

namespace tn::platform::host {

// errno to the nearest file error number; notFound is the number a missing entry gives
// (53 for a file, 76 for a folder on the way).
int FileErrorNumber(int err, int notFound);

}  // namespace tn::platform::host
