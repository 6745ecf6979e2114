// The reference keys' notation: keys in hex, texts as hex code points.
#pragma once

#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "values/Values.h"

namespace tn::test {

inline jet::Bytes FromHex(const std::string& hex) {
  jet::Bytes b;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    b.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return b;
}

inline std::string Hex(const std::optional<jet::Bytes>& b) {
  if (!b) return "(none)";
  std::string out;
  for (std::uint8_t c : *b) {
    out += "0123456789abcdef"[c >> 4];
    out += "0123456789abcdef"[c & 15];
  }
  return out;
}

inline std::string Utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | c >> 6);
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | c >> 12);
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | c >> 18);
    s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// A text given as space-separated hex code points: its UTF-16LE bytes (as the reference files
// store it, a code point past U+FFFF as a surrogate pair) and its UTF-8.
inline std::pair<jet::Bytes, std::string> TextOfCodePoints(const std::string& codePoints) {
  std::istringstream points(codePoints);
  jet::Bytes plain;
  std::string utf8;
  auto unit = [&](char32_t u) {
    plain.push_back(static_cast<std::uint8_t>(u));
    plain.push_back(static_cast<std::uint8_t>(u >> 8));
  };
  for (std::string hex; points >> hex;) {
    const auto c = static_cast<char32_t>(std::stoul(hex, nullptr, 16));
    utf8 += Utf8(c);
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  return {plain, utf8};
}

}  // namespace tn::test
