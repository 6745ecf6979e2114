#include "db/jet/IndexText.h"

#include <array>
#include <cctype>

namespace tn::jet {

namespace {

constexpr std::uint8_t kEndText = 0x01;
constexpr std::uint8_t kEndExtra = 0x00;

// Primary codes of the General sort order for the ASCII characters, by format; 0 where the
// code is not known here, and such a text is refused rather than guessed. Case is ignored:
// a lower-case letter has its capital's code. Accented letters add bytes after the text that
// are not encoded here, so they are refused too.
using CodeTable = std::array<std::uint8_t, 128>;

constexpr CodeTable MakeJet3() {
  CodeTable t{};
  const char* punct = " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
  const std::uint8_t codes[] = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B,
                                0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26,
                                0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31};
  for (int i = 0; punct[i]; ++i) t[static_cast<unsigned char>(punct[i])] = codes[i];
  for (int d = 0; d < 10; ++d) t['0' + d] = static_cast<std::uint8_t>(0x56 + d);
  const std::uint8_t letters[26] = {0x60, 0x61, 0x62, 0x64, 0x66, 0x67, 0x68, 0x69, 0x6A,
                                    0x6B, 0x6C, 0x6D, 0x6F, 0x70, 0x72, 0x73, 0x74, 0x75,
                                    0x76, 0x77, 0x78, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E};
  for (int l = 0; l < 26; ++l) t['A' + l] = t['a' + l] = letters[l];
  return t;
}

constexpr CodeTable MakeJet4() {
  CodeTable t{};
  t[' '] = 0x07;
  for (int d = 0; d < 10; ++d) t['0' + d] = static_cast<std::uint8_t>(0x36 + 2 * d);
  // X and Z are not known here (0).
  const std::uint8_t letters[26] = {0x4A, 0x4C, 0x4D, 0x4F, 0x51, 0x53, 0x55, 0x57, 0x59,
                                    0x5B, 0x5C, 0x5E, 0x60, 0x62, 0x64, 0x66, 0x68, 0x69,
                                    0x6B, 0x6D, 0x6F, 0x71, 0x73, 0x00, 0x76, 0x00};
  for (int l = 0; l < 26; ++l) t['A' + l] = t['a' + l] = letters[l];
  return t;
}

constexpr CodeTable kJet3 = MakeJet3();
constexpr CodeTable kJet4 = MakeJet4();

}  // namespace

std::optional<Bytes> TextKey(JetVersion version, std::string_view utf8) {
  const CodeTable& codes = version == JetVersion::Jet4 ? kJet4 : kJet3;
  Bytes out;
  for (unsigned char c : utf8) {
    const std::uint8_t code = c < 0x80 ? codes[c] : 0;
    if (code == 0) return std::nullopt;
    out.push_back(code);
  }
  // Jet 4 closes the text with 01 before its (here always empty) extra bytes; both end with 00.
  if (version == JetVersion::Jet4) out.push_back(kEndText);
  out.push_back(kEndExtra);
  return out;
}

}  // namespace tn::jet
