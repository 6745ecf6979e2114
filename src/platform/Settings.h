// TnUpdater.ini beside the executable: the database password a publisher ships with the
// release, the engine choice on Windows and the drive mapping of the Linux build. A missing
// file or key means no setting. Nothing here is ever shown or logged.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace tn::platform {

struct Settings {
  std::string dbPassword;              // [Database] Password=
  std::string engine;                  // [Database] Engine= ("builtin" or empty)
  std::map<char, std::string> drives;  // [Drives] C=/path, keys upper-case drive letters
};

struct LoadedSettings {
  Settings settings;
  // Why a settings file that is there could not be read (then the settings are empty); empty
  // when it was read or is absent.
  std::string unreadable;
};

// Reads the settings file; a missing file gives the empty settings.
LoadedSettings LoadSettings(const std::filesystem::path& iniFile);
// Parses the text of a settings file (sections and keys compared without regard to case).
Settings ParseSettings(const std::string& text);

inline constexpr const char* SettingsFileName = "TnUpdater.ini";

}  // namespace tn::platform
