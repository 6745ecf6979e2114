// libFuzzer target: the input as the text of TnUpdater.ini. Any text gives settings (unknown
// lines are passed over); a crash or a sanitizer report is a fault, and so is a drive key that
// is not an upper-case letter, or an engine value that is not lower case.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const tn::platform::Settings settings = tn::platform::ParseSettings(text);
  for (const auto& [letter, folder] : settings.drives)
    if (letter < 'A' || letter > 'Z') std::abort();
  for (char c : settings.engine)
    if (c >= 'A' && c <= 'Z') std::abort();
  return 0;
}
