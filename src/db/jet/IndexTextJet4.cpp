// Jet 4's General key of a text:
//
//   primary codes  01  accents  [01  (case: empty)  01  kana  [01  end characters]]  00
//
// - Primary codes: each character's one to four bytes (letters that expand, such as "ß" or
//   "Æ", have their letters' codes); case is ignored.
// - Accents: one byte for each character with a primary code, 02 for a plain one, the
//   accent's weight otherwise (two bytes for a few); the trailing 02s are left out. A
//   combining mark adds its weight to the preceding character's.
// - End characters (hyphen, apostrophe, soft hyphen, control characters) have no primary code:
//   each is recorded after the rest as its position (the number n of characters with a primary
//   code before it, as 0x8000 | 4n + 7, two bytes) and 06 and its code.
// - Kana: when the text has kana, two bits for each character with a primary code after a 10
//   (11 for a character, 10 for a small kana; the trailing 11s left out), then ff 02 80 ff 80.
// - Only the first 255 code units count, trailing spaces are removed, and characters of no
//   weight add nothing. Surrogates take codes by a formula, as the code tables have none.
// Sections after the accents are written only up to the last one that is not empty.
#include <vector>

#include "db/jet/GeneralCodes.h"
#include "db/jet/IndexText.h"

namespace tn::jet {

namespace {

using general::Kind;

constexpr std::size_t kMaxUnits = 255;
constexpr std::uint8_t kSection = 0x01;
constexpr std::uint8_t kEnd = 0x00;
constexpr std::uint8_t kPlainAccent = 0x02;
constexpr std::uint8_t kSurrogateAccent = 0x3F;
constexpr std::uint8_t kEndCharacterGroup = 0x06;
constexpr std::uint8_t kKanaSuffix[] = {0xFF, 0x02, 0x80, 0xFF, 0x80};

// Surrogates count on, 254 codes to each first byte (second bytes 02..ff), from b0 02 for the
// high ones and from the 1262nd code after it for the low ones.
void SurrogateCode(char16_t u, Bytes& out) {
  const unsigned n = u < 0xDC00 ? u - 0xD800u : 1262u + (u - 0xDC00u);
  out.push_back(static_cast<std::uint8_t>(0xB0 + n / 254));
  out.push_back(static_cast<std::uint8_t>(2 + n % 254));
}

// The kana flags as bits after a leading 10, two a character, padded with zero bits.
void KanaSection(std::vector<std::uint8_t> flags, Bytes& out) {
  constexpr std::uint8_t kOther = 3;
  while (!flags.empty() && flags.back() == kOther) flags.pop_back();
  if (!flags.empty()) {
    unsigned bits = 0b10, count = 2;
    for (std::uint8_t f : flags) {
      bits = bits << 2 | f;
      count += 2;
      if (count == 8) {
        out.push_back(static_cast<std::uint8_t>(bits));
        bits = count = 0;
      }
    }
    if (count) out.push_back(static_cast<std::uint8_t>(bits << (8 - count)));
  }
  out.insert(out.end(), std::begin(kKanaSuffix), std::end(kKanaSuffix));
}

}  // namespace

Bytes Jet4GeneralKey(std::span<const char16_t> text) {
  std::size_t length = std::min(text.size(), kMaxUnits);
  while (length && text[length - 1] == u' ') --length;

  Bytes key, accents, ends;
  std::vector<std::uint8_t> kana;
  bool hasKana = false;
  unsigned counted = 0;  // characters with a primary code so far
  key.reserve(length * 2 + 4);
  for (char16_t u : text.first(length)) {
    if (u >= 0xD800 && u <= 0xDFFF) {
      SurrogateCode(u, key);
      accents.push_back(kSurrogateAccent);
      kana.push_back(3);
      ++counted;
      continue;
    }
    const general::Code c = general::CodeOf(u);
    switch (c.kind) {
      case Kind::Ignored:
        break;
      case Kind::End: {
        const unsigned position = 0x8000u | (4u * counted + 7u);
        ends.insert(ends.end(),
                    {static_cast<std::uint8_t>(position >> 8), static_cast<std::uint8_t>(position),
                     kEndCharacterGroup, c.accent[0]});
        break;
      }
      case Kind::Mark:
        if (accents.empty())
          accents.push_back(c.accent[0]);
        else
          accents.back() = static_cast<std::uint8_t>(accents.back() + c.accent[0]);
        break;
      case Kind::Letter:
      case Kind::Kana:
      case Kind::SmallKana:
        key.insert(key.end(), c.primary.begin(), c.primary.begin() + c.primaryLength);
        if (c.accentLength)
          accents.insert(accents.end(), c.accent.begin(), c.accent.begin() + c.accentLength);
        else
          accents.push_back(kPlainAccent);
        kana.push_back(c.kind == Kind::SmallKana ? 2 : 3);
        hasKana = hasKana || c.kind != Kind::Letter;
        ++counted;
        break;
    }
  }
  while (!accents.empty() && accents.back() == kPlainAccent) accents.pop_back();

  key.push_back(kSection);
  key.insert(key.end(), accents.begin(), accents.end());
  if (hasKana || !ends.empty()) {
    key.push_back(kSection);  // the case section, empty: keys ignore case
    key.push_back(kSection);
    if (hasKana) KanaSection(std::move(kana), key);
    if (!ends.empty()) {
      key.push_back(kSection);
      key.insert(key.end(), ends.begin(), ends.end());
    }
  }
  key.push_back(kEnd);
  return key;
}

}  // namespace tn::jet
