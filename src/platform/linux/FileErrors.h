// System errors turned into the program's file failure numbers (Failure.h), the failed call
// kept beside them for the diagnostics log.
#pragma once

#include <filesystem>
#include <string>

#include "base/Failure.h"

namespace tn::platform::host {

// errno to the nearest file error number; notFound is the number a missing entry gives
// (53 for a file, 76 for a folder on the way).
int FileErrorNumber(int err, int notFound);

// What the system said of call on the host path `on` that failed with err: the code and
// strerror's words.
SystemError ErrnoOf(const char* call, const std::filesystem::path& on, int err);

// The file failure naming windowsPath of call on `on` that failed with err. Its number is that
// of cause where the call's own errno says too little of why (WhyNoEntry); the diagnostics keep
// the call's own.
Failure CallFailure(const char* call, const std::filesystem::path& on, int err, int notFound,
                    const std::string& windowsPath);
Failure CallFailure(const char* call, const std::filesystem::path& on, int err, int cause,
                    int notFound, const std::string& windowsPath);

}  // namespace tn::platform::host
