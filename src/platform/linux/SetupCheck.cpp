#include "platform/linux/SetupCheck.h"

#include <system_error>

namespace tn::platform {

std::optional<std::string> SetupProblem(const std::filesystem::path& iniFile,
                                        const LoadedSettings& loaded,
                                        const host::DriveMap& drives) {
  namespace fs = std::filesystem;
  if (!loaded.unreadable.empty()) {
    return UnreadableSettingsMessage(iniFile.string(), loaded.unreadable);
  }
  const auto c = drives.find('C');
  if (c == drives.end()) return std::nullopt;  // the drive map always has C:; nothing to say
  std::error_code ec;
  const auto status = fs::status(c->second, ec);
  if (fs::is_directory(status)) return std::nullopt;
  const std::string where = loaded.settings.drives.contains('C')
                                ? "the folder " + c->second.string() +
                                      ", from the setting C= in [Drives] of " + iniFile.string() +
                                      ","
                                : "Wine's folder " + c->second.string() +
                                      " (no setting C= in [Drives] of " + iniFile.string() + "),";
  return "Drive C: stands for " + where +
         (fs::exists(status) ? " which is not a folder." : " which does not exist.");
}

}  // namespace tn::platform
