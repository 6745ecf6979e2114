// Jet 4's General key of a text:
//
//   primary codes  01  accents  [01  (case: empty)  01  [kana  [ff]]  [01  end characters]]  00
//
// - Primary codes: each character's one to four bytes (letters that expand, such as "ß" or
//   "Æ", have their letters' codes); case is ignored.
// - Accents: a letter's accent bytes (one or two), or 02 for a plain letter; the 02s are filled
//   in only when a later letter has accent bytes, so a plain tail adds nothing, and trailing
//   bytes 00..02 are left out. A mark (a combining or voiced mark, a Thai tone-like sign) adds
//   its weight to the last accent byte written; a mark before any accent byte starts the
//   section with its weight (a prefix that end positions do not count).
// - End characters (hyphen, apostrophe, soft hyphen, control characters) have no primary code:
//   each is recorded after the rest as its position and 06 and its code. The position counts
//   accent bytes, not characters: p = the accent section's length so far, plus the letters
//   after it still to be filled in, less the mark prefix; written as 0x8000 | 4p + 7, two bytes.
// - Kana: each kana letter carries a flag (3, or 2 for a small kana); the flags go three to a
//   byte after the bits 10 (trailing 3s left out), then ff 02 80 ff 80, and ff more when end
//   characters follow. Letters that are not kana take no flag.
// - Only the first 255 code units count (a memo is cut there too), trailing spaces are removed,
//   and characters of no weight add nothing. Surrogates take codes by a formula, as the code
//   tables have none. A text holding a character no reference key shows (U+0000, U+FFFE,
//   U+FFFF) gets no key.
// Sections after the accents are written only up to the last one that is not empty.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "jet/GeneralCodes.h"
#include "jet/IndexText.h"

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
constexpr std::uint8_t kKanaBeforeEnds = 0xFF;

// Surrogates count on from b0 02: the high ones through every second byte, the low ones,
// from the 1262nd code after b0 02, through second bytes 02..ff only (254 codes a first byte).
void SurrogateCode(char16_t u, Bytes& out) {
  if (u < 0xDC00) {
    const unsigned v = 0xB002u + (u - 0xD800u);
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
    return;
  }
  const unsigned n = 1262u + (u - 0xDC00u);
  out.push_back(static_cast<std::uint8_t>(0xB0 + n / 254));
  out.push_back(static_cast<std::uint8_t>(2 + n % 254));
}

// The kana flags, three to a byte after the bits 10.
void KanaSection(std::vector<std::uint8_t> flags, Bytes& out) {
  constexpr std::uint8_t kPlainKana = 3, kStart = 0x80;
  while (!flags.empty() && flags.back() == kPlainKana) flags.pop_back();
  for (std::size_t at = 0; at < flags.size(); at += 3) {
    std::uint8_t b = kStart;
    for (std::size_t i = 0; i < 3 && at + i < flags.size(); ++i)
      b = static_cast<std::uint8_t>(b | flags[at + i] << (4 - 2 * i));
    out.push_back(b);
  }
  out.insert(out.end(), std::begin(kKanaSuffix), std::end(kKanaSuffix));
}

// The accent section as it is built: the 02s of plain letters are owed until a later letter
// writes accent bytes or a mark needs a byte to add to.
struct Accents {
  Bytes bytes;
  unsigned filled = 0;  // letters the bytes account for
  unsigned prefix = 0;  // a leading mark's byte, which belongs to no letter

  void FillTo(unsigned letters) {
    if (filled < letters) bytes.insert(bytes.end(), letters - filled, kPlainAccent);
    filled = std::max(filled, letters);
  }
  // The position an end character records when `letters` letters precede it.
  unsigned EndPosition(unsigned letters) const {
    return static_cast<unsigned>(bytes.size()) + (letters - filled) - prefix;
  }
};

}  // namespace

std::optional<Bytes> Jet4GeneralKey(std::span<const char16_t> text, std::string* why) {
  std::size_t length = std::min(text.size(), kMaxUnits);
  while (length && text[length - 1] == u' ') --length;

  Bytes key, ends;
  Accents accents;
  std::vector<std::uint8_t> kana;
  unsigned letters = 0;  // characters with a primary code so far
  key.reserve(length * 2 + 4);
  for (char16_t u : text.first(length)) {
    if (u >= 0xD800 && u <= 0xDFFF) {
      SurrogateCode(u, key);
      accents.FillTo(letters);
      accents.bytes.push_back(kSurrogateAccent);
      accents.filled = ++letters;
      continue;
    }
    const general::Code c = general::CodeOf(u);
    switch (c.kind) {
      case Kind::Unknown:
        if (why) {
          char code[8];
          std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(u));
          *why = std::string("the character ") + code +
                 " has no place this engine knows in a General sort order key";
        }
        return std::nullopt;
      case Kind::Ignored:
        break;
      case Kind::End: {
        const unsigned position = 0x8000u | (4u * accents.EndPosition(letters) + 7u);
        ends.insert(ends.end(),
                    {static_cast<std::uint8_t>(position >> 8), static_cast<std::uint8_t>(position),
                     kEndCharacterGroup, c.accent[0]});
        break;
      }
      case Kind::Mark:
        accents.FillTo(letters);
        if (accents.bytes.empty()) {
          accents.bytes.push_back(c.accent[0]);
          accents.prefix = 1;
        } else {
          accents.bytes.back() = static_cast<std::uint8_t>(accents.bytes.back() + c.accent[0]);
        }
        break;
      case Kind::Letter:
      case Kind::Kana:
      case Kind::SmallKana:
        key.insert(key.end(), c.primary.begin(), c.primary.begin() + c.primaryLength);
        if (c.accentLength) {
          accents.FillTo(letters);
          accents.bytes.insert(accents.bytes.end(), c.accent.begin(),
                               c.accent.begin() + c.accentLength);
          accents.filled = letters + 1;
        }
        if (c.kind != Kind::Letter) kana.push_back(c.kind == Kind::SmallKana ? 2 : 3);
        ++letters;
        break;
    }
  }
  Bytes& extra = accents.bytes;
  while (!extra.empty() && extra.back() <= kPlainAccent) extra.pop_back();

  key.push_back(kSection);
  key.insert(key.end(), extra.begin(), extra.end());
  if (!kana.empty() || !ends.empty()) {
    key.push_back(kSection);  // the case section, empty: keys ignore case
    key.push_back(kSection);
    if (!kana.empty()) {
      KanaSection(std::move(kana), key);
      if (!ends.empty()) key.push_back(kKanaBeforeEnds);
    }
    if (!ends.empty()) {
      key.push_back(kSection);
      key.insert(key.end(), ends.begin(), ends.end());
    }
  }
  key.push_back(kEnd);
  return key;
}

}  // namespace tn::jet
