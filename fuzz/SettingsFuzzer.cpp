// libFuzzer target: the input as the bytes of TnUpdater.ini, decoded by its byte order mark as
// the Linux program reads it. Any bytes give settings (unknown lines are passed over); a crash or
// a sanitizer report is a fault, and so is a drive key that is not an upper-case letter, or an
// engine value that is not lower case.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const tn::platform::IniBytes split = tn::platform::SplitByteOrderMark(bytes);
  const tn::platform::Settings settings =
      tn::platform::ParseSettings(tn::platform::DecodeIniText(split.encoding, split.body));
  for (const auto& [letter, folder] : settings.drives)
    if (letter < 'A' || letter > 'Z') std::abort();
  for (char c : settings.engine)
    if (c >= 'A' && c <= 'Z') std::abort();
  return 0;
}
