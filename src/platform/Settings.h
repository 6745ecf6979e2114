// TnUpdater.ini beside the executable: the database password a publisher ships with the
// release, the engine choice on Windows, the drive mapping of the Linux build and the
// diagnostics log. A missing file or key means no setting. The password is never shown or
// logged.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace tn::platform {

struct Settings {
  std::string dbPassword;              // [Database] Password=
  std::string engine;                  // [Database] Engine= ("builtin" or empty)
  std::map<char, std::string> drives;  // [Drives] C=/path, keys upper-case drive letters
  std::string diagnosticsLog;          // [Diagnostics] Log= (a Windows path; empty: no log)
};

struct LoadedSettings {
  Settings settings;
  // Why a settings file that is there could not be read (then the settings are empty); empty
  // when it was read or is absent.
  std::string unreadable;
};

// The encodings Windows reads an ini file in, as Notepad and other editors save it: UTF-16 and
// UTF-8 by their byte order mark; without one, UTF-8 where the bytes are valid UTF-8, else the
// system's ANSI code page.
enum class IniEncoding { Utf16LE, Utf16BE, Utf8, Utf8OrAnsi };

struct IniBytes {
  IniEncoding encoding;
  std::string_view body;  // the file's bytes after the byte order mark
};
IniBytes SplitByteOrderMark(std::string_view bytes);

// The build's own decoder of a settings file's body to UTF-8 (Qt's on Linux, whose ANSI code page
// is Windows-1252; Windows' own for the system's code page there). What does not decode becomes
// U+FFFD, as Windows reads it.
using IniDecoder = std::string (*)(IniEncoding encoding, std::string_view body);
// Defined by each build's platform library.
std::string DecodeIniText(IniEncoding encoding, std::string_view body);

// Reads the settings file in whichever of the encodings it is in; a missing file gives the empty
// settings.
LoadedSettings LoadSettings(const std::filesystem::path& iniFile, IniDecoder decode);
// Parses the text of a settings file, UTF-8 (sections and keys compared without regard to case).
Settings ParseSettings(const std::string& text);
// What the program says of a settings file that is there but cannot be read (shownPath: the
// file as the user knows it).
std::string UnreadableSettingsMessage(const std::string& shownPath, const std::string& why);

inline constexpr const char* SettingsFileName = "TnUpdater.ini";

}  // namespace tn::platform
