#include "values/TextCodec.h"

#include <array>

#include "values/Errors.h"

namespace tn::jet {

namespace {

// Windows-1252's 0x80..0x9F.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::vector<char32_t> DecodeUtf8(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int n = 0;
    char32_t c = 0;
    if (b0 < 0x80) {
      c = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      n = 1, c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
      n = 2, c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
      n = 3, c = b0 & 0x07;
    } else {
      ThrowMultipleStep();
    }
    for (int k = 1; k <= n; ++k) {
      if (i + k >= s.size()) ThrowMultipleStep();
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) ThrowMultipleStep();
      c = (c << 6) | (b & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (c < kMin[n] || c > 0x10FFFF) ThrowMultipleStep();
    out.push_back(c);
    i += n + 1;
  }
  return out;
}

std::vector<char16_t> ToUtf16(std::string_view utf8) {
  std::vector<char16_t> out;
  for (char32_t c : DecodeUtf8(utf8)) {
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

void AppendUtf16Units(std::string& out, const std::vector<char16_t>& units) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      AppendUtf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      AppendUtf8(out, u);
    }
  }
}

char32_t FromCp1252(std::uint8_t b) {
  return b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b;
}

std::optional<std::uint8_t> ToCp1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint8_t>(c);
  for (std::size_t i = 0; i < kCp1252High.size(); ++i)
    if (kCp1252High[i] == c) return static_cast<std::uint8_t>(0x80 + i);
  return std::nullopt;
}

std::size_t Utf16Length(std::string_view utf8) {
  return ToUtf16(utf8).size();
}

std::vector<char16_t> DecodeTextUnits(std::span<const std::uint8_t> b) {
  std::vector<char16_t> units;
  if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    // Compressed form: one byte a character; a zero byte switches between the one-byte and
    // the two-byte form.
    bool compressed = true;
    std::size_t i = 2;
    while (i < b.size()) {
      if (b[i] == 0) {
        compressed = !compressed;
        ++i;
      } else if (compressed) {
        units.push_back(b[i++]);
      } else if (i + 1 < b.size()) {
        units.push_back(static_cast<char16_t>(b[i] | (b[i + 1] << 8)));
        i += 2;
      } else {
        break;
      }
    }
  } else {
    for (std::size_t i = 0; i + 1 < b.size(); i += 2)
      units.push_back(static_cast<char16_t>(b[i] | (b[i + 1] << 8)));
  }
  return units;
}

std::string DecodeText(JetVersion version, std::span<const std::uint8_t> b) {
  std::string out;
  if (version == JetVersion::Jet3) {
    for (auto x : b) AppendUtf8(out, FromCp1252(x));
    return out;
  }
  AppendUtf16Units(out, DecodeTextUnits(b));
  return out;
}

Bytes EncodeText(JetVersion version, std::string_view utf8, bool compress,
                 std::size_t maxCompressed) {
  Bytes out;
  if (version == JetVersion::Jet3) {
    for (char32_t c : DecodeUtf8(utf8)) {
      const auto b = ToCp1252(c);
      if (!b) ThrowMultipleStep();
      out.push_back(*b);
    }
    return out;
  }
  const auto units = ToUtf16(utf8);
  bool oneByte = compress && units.size() <= maxCompressed;
  for (auto u : units)
    if (u == 0 || u > 0xFF) oneByte = false;
  if (oneByte && !units.empty()) {
    out = {0xFF, 0xFE};
    for (auto u : units) out.push_back(static_cast<std::uint8_t>(u));
    return out;
  }
  for (auto u : units) {
    out.push_back(static_cast<std::uint8_t>(u));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return out;
}

}  // namespace tn::jet
