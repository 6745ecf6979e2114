#include "values/HexText.h"

#include <array>

#include "values/Errors.h"

namespace tn::jet {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Guid bytes in display order: the first three groups are stored little-endian.
constexpr std::array<int, 16> kGuidOrder = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

}  // namespace

std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view s) {
  if (s.size() % 2) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(s.size() / 2);
  for (std::size_t i = 0; i < s.size(); i += 2) {
    const int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

std::string ToHex(std::span<const std::uint8_t> b, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(b.size() * 2);
  for (auto x : b) out += digits[x >> 4], out += digits[x & 15];
  return out;
}

std::string GuidText(std::span<const std::uint8_t> b) {
  std::string hex;
  for (int i : kGuidOrder) hex += ToHex(b.subspan(static_cast<std::size_t>(i), 1), true);
  // Appended group by group: a chain of operator+ draws GCC 12's false -Wrestrict at -O3.
  std::string out(1, '{');
  std::size_t at = 0;
  for (std::size_t length : {8, 4, 4, 4, 12}) {
    if (at != 0) out += '-';
    out.append(hex, at, length);
    at += length;
  }
  out += '}';
  return out;
}

std::vector<std::uint8_t> ParseGuid(std::string_view s) {
  if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
  if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-')
    ThrowMultipleStep();
  std::string hex;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (i != 8 && i != 13 && i != 18 && i != 23) hex += s[i];
  const auto display = ParseHex(hex);
  if (!display) ThrowMultipleStep();
  std::vector<std::uint8_t> out(16);
  for (std::size_t k = 0; k < 16; ++k) out[static_cast<std::size_t>(kGuidOrder[k])] = (*display)[k];
  return out;
}

}  // namespace tn::jet
