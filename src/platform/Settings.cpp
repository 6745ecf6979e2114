#include "platform/Settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tn::platform {

namespace {

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

Settings ParseSettings(const std::string& text) {
  Settings settings;
  std::istringstream in(text);
  std::string line;
  std::string section;
  bool first = true;
  while (std::getline(in, line)) {
    // Notepad writes a byte order mark at the start of a UTF-8 file; text read by LoadSettings
    // has lost it already.
    if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    first = false;
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    // "[Database]", perhaps with a comment after it, as Windows' own reader takes it.
    if (const auto close = line.find(']'); line.front() == '[' && close != std::string::npos) {
      section = Lower(Trim(line.substr(1, close - 1)));
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Lower(Trim(line.substr(0, eq)));
    const std::string value = Trim(line.substr(eq + 1));
    if (section == "database" && key == "password") {
      settings.dbPassword = value;
    } else if (section == "database" && key == "engine") {
      settings.engine = Lower(value);
    } else if (section == "diagnostics" && key == "log") {
      settings.diagnosticsLog = value;
    } else if (section == "drives" && key.size() == 1 &&
               std::isalpha(static_cast<unsigned char>(key[0]))) {
      settings.drives[static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])))] = value;
    }
  }
  return settings;
}

IniBytes SplitByteOrderMark(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) return {IniEncoding::Utf16LE, bytes.substr(2)};
  if (bytes.starts_with("\xFE\xFF")) return {IniEncoding::Utf16BE, bytes.substr(2)};
  if (bytes.starts_with("\xEF\xBB\xBF")) return {IniEncoding::Utf8, bytes.substr(3)};
  return {IniEncoding::Utf8OrAnsi, bytes};
}

std::string UnreadableSettingsMessage(const std::string& shownPath, const std::string& why) {
  return "The settings file " + shownPath + " cannot be read (" + why + ").";
}

LoadedSettings LoadSettings(const std::filesystem::path& iniFile, IniDecoder decode) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A name that leads nowhere (a dangling link) is there all the same: it cannot be read.
  if (!fs::exists(fs::symlink_status(iniFile, ec))) return {};
  errno = 0;
  std::ifstream in(iniFile, std::ios::binary);
  if (!in) return {{}, errno != 0 ? std::strerror(errno) : "it cannot be opened"};
  if (!fs::is_regular_file(iniFile, ec)) return {{}, "it is not a file"};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return {{}, "it cannot be read to its end"};
  const std::string bytes = text.str();
  const IniBytes split = SplitByteOrderMark(bytes);
  return {ParseSettings(decode(split.encoding, split.body)), {}};
}

}  // namespace tn::platform
