// Exact decimal numbers for the values (tn_values): a number's text parsed without rounding,
// scaled and rounded half to even, formatted back, and the 128-bit magnitudes of Jet's Decimal
// as four 32-bit words. Exact, because a Currency or Decimal value must read back to the bytes
// it came from, which a double cannot promise (it holds no 0.1). Values.h includes it; the ADO
// binding takes a Decimal text's scale from it (DecimalScale).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tn::jet {

// A parsed decimal number: digits * 10^exponent.
struct Decimal {
  bool negative = false;
  std::string digits;  // no leading zeros; empty means zero
  int exponent = 0;
};

// The text as a decimal number ("-12.5", "1e-3", spaces around); nothing when it is not one.
std::optional<Decimal> ParseDecimal(std::string_view s);
// The digit string of round-half-even(value * 10^scale), or nullopt when it is absurdly long.
std::optional<std::string> ScaledDigits(const Decimal& d, int scale);
// A signed integer in [lo, hi] from the text, scaled by 10^scale and rounded half to even;
// the multiple-step failure when the text is no number or the result is out of range.
std::int64_t ParseScaledInteger(std::string_view text, int scale, std::int64_t lo, std::int64_t hi);
// "123.4500" with `scale` fraction digits, trailing zeros dropped.
std::string FormatScaled(bool negative, std::string digits, int scale);

// The number of fraction digits a decimal number's text carries ("12.50": 2, "1e-3": 3, "12": 0),
// for a Decimal value whose scale is not known from its column; nothing when the text is not a
// number TextToValue takes.
std::optional<int> DecimalScale(std::string_view text);

// A 128-bit magnitude as four 32-bit words, most significant first.
using Words = std::array<std::uint32_t, 4>;
// Its decimal digits (empty for zero), and back; nothing when the digits do not fit 128 bits.
std::string WordsToDigits(Words w);
std::optional<Words> DigitsToWords(const std::string& digits);

}  // namespace tn::jet
