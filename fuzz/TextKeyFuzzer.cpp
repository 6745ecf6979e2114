// libFuzzer target: the input as the text of an indexed Text column, encoded into its index key
// by the engine's public entry point, for both formats and both directions. Refusing a text is
// a fine answer (nullopt, or the conversion's tn::Failure); a crash or a sanitizer report is a
// fault, and so is a key that changes with the case of ASCII letters, which Jet's General sort
// order ignores.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/Failure.h"
#include "jet/IndexKey.h"
#include "values/Format.h"
#include "values/Values.h"

namespace {

using namespace tn::jet;

Column TextColumn(JetVersion version) {
  Column c;
  c.name = "Code";
  c.type = ColumnType::Text;
  c.length = 510;  // 255 characters
  c.compressedUnicode = version == JetVersion::Jet4;
  return c;
}

std::optional<Bytes> Key(JetVersion version, std::string_view text, bool ascending) {
  const Column column = TextColumn(version);
  try {
    return EncodeKeyColumn(column, version, TextToValue(column, version, text), ascending);
  } catch (const tn::Failure&) {
    return std::nullopt;  // not a text this column takes
  }
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (JetVersion version : {JetVersion::Jet4, JetVersion::Jet3}) {
    for (bool ascending : {true, false}) {
      const auto key = Key(version, text, ascending);
      if (key && Key(version, AsciiUpper(text), ascending) != key) std::abort();
    }
  }
  return 0;
}
