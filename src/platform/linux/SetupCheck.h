// What keeps the Linux build from doing anything useful before it starts: a settings file it
// cannot read, or a drive C: that stands for no folder. Without this check the window would open
// with every update button greyed out and no word why.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/Settings.h"
#include "platform/linux/WinPath.h"

namespace tn::platform {

// The critical message that says what is wrong, naming the file, the setting and the folder;
// nothing when the program can start. drives are the drives of this run (the settings' over
// Wine's).
std::optional<std::string> SetupProblem(const std::filesystem::path& iniFile,
                                        const LoadedSettings& loaded, const host::DriveMap& drives);

}  // namespace tn::platform
