#include "db/jet/IndexText.h"

#include <array>
#include <cctype>

namespace tn::jet {

namespace {

constexpr std::uint8_t kEndText = 0x01;
constexpr std::uint8_t kEndExtra = 0x00;

// Primary codes of the General sort order, by format: digits, then the letters A..Z (0 where
// the code is not known here: such a text is refused rather than guessed).
struct SortCodes {
  std::array<std::uint8_t, 10> digits;
  std::array<std::uint8_t, 26> letters;
  std::uint8_t space;
  bool endsWithText;  // Jet 4 closes the text with 01 before its extra bytes
};

constexpr SortCodes kJet3 = {
    {0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F},
    {0x60, 0x61, 0x62, 0x64, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E,
     0x70, 0x71, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D},
    0x07,
    false};

constexpr SortCodes kJet4 = {
    {0x36, 0x38, 0x3A, 0x3C, 0x3E, 0x40, 0x42, 0x44, 0x46, 0x48},
    {0x4A, 0x4C, 0x4D, 0x4F, 0x51, 0x53, 0x55, 0x57, 0x59, 0x5B, 0x5C, 0x5E, 0x60,
     0x62, 0x64, 0x66, 0x68, 0x69, 0x6B, 0x6D, 0x6F, 0x71, 0x73, 0x00, 0x76, 0x00},
    0x07,
    true};

const SortCodes& CodesOf(JetVersion v) { return v == JetVersion::Jet4 ? kJet4 : kJet3; }

}  // namespace

std::optional<Bytes> TextKey(JetVersion version, std::string_view utf8) {
  const SortCodes& codes = CodesOf(version);
  Bytes out;
  for (unsigned char c : utf8) {
    if (c >= '0' && c <= '9') out.push_back(codes.digits[c - '0']);
    else if (std::isalpha(c) && c < 0x80) {
      const std::uint8_t code = codes.letters[std::toupper(c) - 'A'];
      if (code == 0) return std::nullopt;
      out.push_back(code);
    }
    else if (c == ' ') out.push_back(codes.space);
    else return std::nullopt;
  }
  if (codes.endsWithText) out.push_back(kEndText);
  out.push_back(kEndExtra);
  return out;
}

}  // namespace tn::jet
