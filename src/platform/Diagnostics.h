// The diagnostics log: off unless the settings file names one ([Diagnostics] Log=), it gets a
// line for each failure shown to the user, with the system call behind it and its code, which
// the message itself never shows. Each field passes the database layer's masking first, so
// neither the password nor a connection string carrying it is written.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/Failure.h"

namespace tn::platform {

// The log's Windows path for the setting's value: a relative one is taken in the program's
// folder (appPath); empty for none.
std::string DiagnosticsLogPath(const std::string& appPath, const std::string& setting);

// Switches the log on at file (the native path; empty switches it off).
void SetDiagnosticsLog(std::filesystem::path file);
// What every text goes through before it is written (the connection's password masking);
// nothing when null.
using DiagnosticsScrub = std::string (*)(std::string);
void SetDiagnosticsScrub(DiagnosticsScrub scrub);

// Appends the failure's line to the log when it is on. A log that cannot be written changes
// nothing else: the failure is still shown as it would be.
void LogShownFailure(const Failure& failure) noexcept;

// One line of the log (no line end), tab-separated: time (UTC), number, description, call, the
// path it acted on, the system's code and its text; "-" for what is not known.
std::string DiagnosticsLine(const Failure& failure, std::string_view time);

}  // namespace tn::platform
