#include "values/Decimal.h"

#include <charconv>
#include <limits>

#include "values/Errors.h"

namespace tn::jet {

std::optional<Decimal> ParseDecimal(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  Decimal d;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) d.negative = s[i++] == '-';
  bool any = false, point = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      any = true;
      if (!(d.digits.empty() && c == '0')) d.digits += c;
      if (point) --d.exponent;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    int e = 0;
    const auto [p, ec] =
        std::from_chars(s.data() + i + (i < s.size() && s[i] == '+'), s.data() + s.size(), e);
    if (ec != std::errc() || p != s.data() + s.size() || e > 10000 || e < -10000)
      return std::nullopt;
    d.exponent += e;
    i = s.size();
  }
  if (i != s.size()) return std::nullopt;
  if (d.digits.empty()) d.exponent = 0;
  if (d.digits.size() > 400) return std::nullopt;
  return d;
}

std::optional<std::string> ScaledDigits(const Decimal& d, int scale) {
  std::string digits = d.digits;
  const long shift = long{d.exponent} + scale;
  if (digits.empty()) return std::string();
  if (shift >= 0) {
    if (digits.size() + shift > 60) return std::nullopt;
    digits.append(static_cast<std::size_t>(shift), '0');
    return digits;
  }
  const std::size_t drop = static_cast<std::size_t>(-shift);
  if (drop > digits.size()) return std::string();  // below half a unit: rounds to zero
  std::string kept = digits.substr(0, digits.size() - drop);
  const std::string rest = digits.substr(digits.size() - drop);
  bool roundUp = false;
  if (!rest.empty()) {
    if (rest[0] > '5') {
      roundUp = true;
    } else if (rest[0] == '5') {
      const bool moreThanHalf = rest.find_first_not_of('0', 1) != std::string::npos;
      const bool lastOdd = !kept.empty() && ((kept.back() - '0') % 2 == 1);
      roundUp = moreThanHalf || lastOdd;
    }
  }
  if (roundUp) {
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0 && kept[i] == '9') kept[i--] = '0';
    if (i < 0)
      kept.insert(kept.begin(), '1');
    else
      ++kept[i];
  }
  const auto nz = kept.find_first_not_of('0');
  return nz == std::string::npos ? std::string() : kept.substr(nz);
}

std::int64_t ParseScaledInteger(std::string_view text, int scale, std::int64_t lo,
                                std::int64_t hi) {
  const auto d = ParseDecimal(text);
  if (!d) ThrowMultipleStep();
  const auto digits = ScaledDigits(*d, scale);
  if (!digits || digits->size() > 19) ThrowMultipleStep();
  std::uint64_t mag = 0;
  for (char c : *digits) {
    const std::uint64_t next = mag * 10 + static_cast<std::uint64_t>(c - '0');
    if (mag > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) ThrowMultipleStep();
    mag = next;
  }
  if (d->negative) {
    if (mag > static_cast<std::uint64_t>(-(lo + 1)) + 1) ThrowMultipleStep();
    return mag == 0 ? 0 : -static_cast<std::int64_t>(mag - 1) - 1;
  }
  if (mag > static_cast<std::uint64_t>(hi)) ThrowMultipleStep();
  return static_cast<std::int64_t>(mag);
}

std::string FormatScaled(bool negative, std::string digits, int scale) {
  // Not `digits = "0"`: GCC 12 warns (-Wrestrict, its bug 105329) on a one-character assign.
  if (digits.empty()) digits.push_back('0');
  if (static_cast<int>(digits.size()) <= scale)
    digits.insert(0, static_cast<std::size_t>(scale) + 1 - digits.size(), '0');
  std::string whole = digits.substr(0, digits.size() - scale);
  std::string frac = digits.substr(digits.size() - scale);
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  std::string out = negative ? "-" : "";
  out += whole;
  if (!frac.empty()) out += "." + frac;
  return out;
}

std::optional<int> DecimalScale(std::string_view text) {
  const auto d = ParseDecimal(text);
  if (!d) return std::nullopt;
  return d->exponent < 0 ? -d->exponent : 0;
}

std::string WordsToDigits(Words w) {
  std::string out;
  while (w[0] || w[1] || w[2] || w[3]) {
    std::uint64_t rem = 0;
    for (auto& x : w) {
      const std::uint64_t cur = (rem << 32) | x;
      x = static_cast<std::uint32_t>(cur / 10);
      rem = cur % 10;
    }
    out.insert(out.begin(), static_cast<char>('0' + rem));
  }
  return out;
}

std::optional<Words> DigitsToWords(const std::string& digits) {
  Words w{};
  for (char c : digits) {
    std::uint64_t carry = static_cast<std::uint64_t>(c - '0');
    for (int i = 3; i >= 0; --i) {
      const std::uint64_t cur = std::uint64_t{w[i]} * 10 + carry;
      w[i] = static_cast<std::uint32_t>(cur);
      carry = cur >> 32;
    }
    if (carry) return std::nullopt;
  }
  return w;
}

}  // namespace tn::jet
