// The Jet 4 General sort order's code of each UTF-16 code unit, as the table generated from
// the reference keys holds it (GeneralCodesData.cpp, written by make_general_codes.py).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tn::jet::general {

enum class Kind : std::uint8_t {
  Ignored,    // adds nothing to a key
  End,        // no primary code; recorded after the text with its position (hyphen, apostrophe)
  Mark,       // no primary code; its accent weight adds to the preceding character's
  Letter,     // primary code bytes and accent bytes
  Kana,       // a letter that adds the kana section
  SmallKana,  // a kana letter flagged small in that section
  Unknown,    // no reference key shows its place (U+0000, U+FFFE, U+FFFF): not encoded
};

struct Code {
  Kind kind = Kind::Ignored;
  std::uint8_t primaryLength = 0;
  std::array<std::uint8_t, 4> primary{};
  std::uint8_t accentLength = 0;  // none: the plain accent; an End character's code is here
  std::array<std::uint8_t, 2> accent{};
};

// The code of one code unit; surrogates come back Ignored (their codes follow a formula).
Code CodeOf(char16_t unit);

// The generated runs (layout in make_general_codes.py).
extern const std::uint8_t kRuns[];
extern const std::size_t kRunsSize;

}  // namespace tn::jet::general
