#include "db/jet/IndexText.h"

#include <array>
#include <cctype>
#include <string>
#include <vector>

namespace tn::jet {

namespace {

constexpr std::uint8_t kEndText = 0x01;
constexpr std::uint8_t kEndExtra = 0x00;

// Primary codes of the General sort order for the ASCII characters, by format; 0 where the
// code is not known here, and such a text is refused rather than guessed. Case is ignored:
// a lower-case letter has its capital's code. Accented letters have their base letter's code
// and add bytes after the text: known here for Jet 3 only, so Jet 4 refuses them.
using CodeTable = std::array<std::uint8_t, 128>;

constexpr CodeTable MakeJet3() {
  CodeTable t{};
  const char* punct = " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
  const std::uint8_t codes[] = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B,
                                0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26,
                                0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31};
  for (int i = 0; punct[i]; ++i) t[static_cast<unsigned char>(punct[i])] = codes[i];
  // Control characters share one code; a tab sorts as a space.
  for (int c = 1; c < 0x20; ++c) t[c] = 0x10;
  t[0x7F] = 0x10;
  t['\t'] = 0x11;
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

// Jet 3 records accents after the text in half-bytes: a leading 0, then one half-byte per
// letter (2 for a plain letter, the accent's own number for an accented one; trailing 2s left
// out), a closing 0, padded to whole bytes. Hyphens and spaces take no half-byte. Text without
// accents so ends in a single 00.
struct Jet3Letter {
  char32_t cp;
  char base;
  std::uint8_t accent;  // 3 grave, 4 acute, 5 circumflex, 6 diaeresis, 7 tilde, 8 ring, 9 cedilla
};
constexpr Jet3Letter kJet3Accented[] = {
    {U'À', 'A', 3}, {U'Á', 'A', 4}, {U'Â', 'A', 5}, {U'Ä', 'A', 6}, {U'Ã', 'A', 7}, {U'Å', 'A', 8},
    {U'Ç', 'C', 9}, {U'È', 'E', 3}, {U'É', 'E', 4}, {U'Ê', 'E', 5}, {U'Ë', 'E', 6}, {U'Ì', 'I', 3},
    {U'Í', 'I', 4}, {U'Î', 'I', 5}, {U'Ï', 'I', 6}, {U'Ñ', 'N', 7}, {U'Ò', 'O', 3}, {U'Ó', 'O', 4},
    {U'Ô', 'O', 5}, {U'Ö', 'O', 6}, {U'Õ', 'O', 7}, {U'Ù', 'U', 3}, {U'Ú', 'U', 4}, {U'Û', 'U', 5},
    {U'Ü', 'U', 6}, {U'Ý', 'Y', 4}};

// Latin-1 characters with codes of their own and no accent half-byte that is known here.
struct Jet3Other {
  char32_t cp;
  std::uint8_t codes[2];  // the second 0 when there is one code
};
constexpr Jet3Other kJet3Other[] = {
    {U'Æ', {0x60, 0x66}},   {U'æ', {0x60, 0x66}},   {U'ß', {0x76, 0x76}}, {U'Ø', {0x81, 0}},
    {U'ø', {0x81, 0}},      {U'Ð', {0x65, 0}},      {U'ð', {0x65, 0}},    {U'Þ', {0x7F, 0}},
    {U'þ', {0x7F, 0}},      {U'\u00A0', {0x11, 0}}, {U'«', {0x13, 0}},    {U'»', {0x13, 0}},
    {U'\u00AD', {0x1E, 0}}, {U'¡', {0x3B, 0}},      {U'¢', {0x3C, 0}},    {U'£', {0x3D, 0}},
    {U'¤', {0x3E, 0}},      {U'¥', {0x3F, 0}},      {U'¦', {0x40, 0}},    {U'§', {0x41, 0}},
    {U'¨', {0x42, 0}},      {U'©', {0x43, 0}},      {U'ª', {0x44, 0}},    {U'¬', {0x45, 0}},
    {U'®', {0x46, 0}},      {U'¯', {0x47, 0}},      {U'°', {0x48, 0}},    {U'±', {0x49, 0}},
    {U'´', {0x4A, 0}},      {U'µ', {0x4B, 0}},      {U'¶', {0x4C, 0}},    {U'·', {0x4D, 0}},
    {U'¸', {0x4E, 0}},      {U'º', {0x4F, 0}},      {U'¼', {0x50, 0}},    {U'½', {0x51, 0}},
    {U'¾', {0x52, 0}},      {U'¿', {0x53, 0}},      {U'×', {0x54, 0}},    {U'÷', {0x55, 0}},
    {U'¹', {0x57, 0}},      {U'²', {0x58, 0}},      {U'³', {0x59, 0}}};

const Jet3Other* FindOther(char32_t cp) {
  for (const Jet3Other& o : kJet3Other)
    if (o.cp == cp) return &o;
  return nullptr;
}

const Jet3Letter* FindAccented(char32_t cp) {
  // Lower-case Latin-1 letters are their capitals plus 0x20.
  const char32_t upper = (cp >= U'à' && cp <= U'þ' && cp != U'÷') ? cp - 0x20 : cp;
  for (const Jet3Letter& l : kJet3Accented)
    if (l.cp == upper) return &l;
  return nullptr;
}

std::u32string CodePoints(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const int extra = c < 0x80         ? 0
                      : (c >> 5) == 6  ? 1
                      : (c >> 4) == 14 ? 2
                      : (c >> 3) == 30 ? 3
                                       : -1;
    if (extra < 0 || i + extra >= utf8.size() + (extra == 0)) return {U'\uFFFF'};
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k)
      cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

std::optional<Bytes> Jet3TextKey(std::string_view utf8) {
  Bytes out;
  std::vector<std::uint8_t> nibbles = {0};
  bool onlyLettersSoFar = true;  // the half-bytes are known for letters, hyphens and spaces
  for (char32_t cp : CodePoints(utf8)) {
    if (cp < 0x80) {
      const std::uint8_t code = kJet3[cp];
      if (code == 0) return std::nullopt;
      out.push_back(code);
      if (std::isalpha(static_cast<int>(cp)))
        nibbles.push_back(2);
      else if (cp != ' ' && cp != '-')
        onlyLettersSoFar = false;
      continue;
    }
    if (const Jet3Other* o = FindOther(cp)) {
      out.push_back(o->codes[0]);
      if (o->codes[1]) out.push_back(o->codes[1]);
      onlyLettersSoFar = false;
      continue;
    }
    const Jet3Letter* l = FindAccented(cp);
    if (!l || !onlyLettersSoFar) return std::nullopt;
    out.push_back(kJet3[static_cast<unsigned char>(l->base)]);
    nibbles.push_back(l->accent);
  }
  while (nibbles.size() > 1 && nibbles.back() == 2) nibbles.pop_back();
  nibbles.push_back(0);
  if (nibbles.size() % 2) nibbles.push_back(0);
  for (std::size_t i = 0; i < nibbles.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(nibbles[i] << 4 | nibbles[i + 1]));
  return out;
}

}  // namespace

std::optional<Bytes> TextKey(JetVersion version, std::string_view utf8) {
  if (version == JetVersion::Jet3) return Jet3TextKey(utf8);
  Bytes out;
  for (unsigned char c : utf8) {
    if (c == '_') {  // one of the characters with a two-byte code
      out.insert(out.end(), {0x2B, 0x03});
      continue;
    }
    const std::uint8_t code = c < 0x80 ? kJet4[c] : 0;
    if (code == 0) return std::nullopt;
    out.push_back(code);
  }
  // Jet 4 closes the text with 01 before its extra bytes, here always none, then 00.
  out.push_back(kEndText);
  out.push_back(kEndExtra);
  return out;
}

}  // namespace tn::jet
