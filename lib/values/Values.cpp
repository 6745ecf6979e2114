#include "values/Values.h"

#include <bit>
#include <charconv>
#include <limits>
#include <optional>

#include "values/Bytes.h"
#include "values/Errors.h"

namespace tn::jet {

namespace {

[[noreturn]] void ThrowBadValue() {
  jet::ThrowDamaged("a value does not fit its column");
}

std::string ShortestDouble(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string ShortestSingle(float v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

std::optional<bool> ParseBoolean(std::string_view s) {
  std::string t;
  for (char c : s)
    if (c != ' ') t += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (t == "true" || t == "yes" || t == "on") return true;
  if (t == "false" || t == "no" || t == "off") return false;
  if (const auto d = ParseDecimal(t)) return !d->digits.empty();
  return std::nullopt;
}

}  // namespace

std::size_t FixedSize(ColumnType type) {
  switch (type) {
    case ColumnType::Boolean:
      return 0;
    case ColumnType::Byte:
      return 1;
    case ColumnType::Integer:
      return 2;
    case ColumnType::Long:
      return 4;
    case ColumnType::Single:
      return 4;
    case ColumnType::Currency:
    case ColumnType::Double:
    case ColumnType::DateTime:
      return 8;
    case ColumnType::Guid:
      return 16;
    case ColumnType::Numeric:
      return 17;
    default:
      return 0;
  }
}

std::size_t StoredFixedSize(const Column& column) {
  if (column.type == ColumnType::Boolean) return 0;
  const std::size_t size = FixedSize(column.type);
  // Text, Binary and the types of later engines (the 4000-byte binary of the system tables)
  // take their declared length.
  return size ? size : column.length;
}

std::string ValueToText(const Column& column, JetVersion version, std::span<const std::uint8_t> b) {
  const std::size_t fixed = FixedSize(column.type);
  if (fixed && b.size() != fixed) ThrowBadValue();
  switch (column.type) {
    case ColumnType::Boolean:
      if (b.size() != 1) ThrowBadValue();
      return b[0] ? "True" : "False";
    case ColumnType::Byte:
      return std::to_string(b[0]);
    case ColumnType::Integer:
      return std::to_string(static_cast<std::int16_t>(U16(b, 0)));
    case ColumnType::Long:
      return std::to_string(static_cast<std::int32_t>(U32(b, 0)));
    case ColumnType::Currency: {
      const auto v = static_cast<std::int64_t>(U64(b, 0));
      const std::uint64_t mag =
          v < 0 ? ~static_cast<std::uint64_t>(v) + 1 : static_cast<std::uint64_t>(v);
      return FormatScaled(v < 0, mag ? std::to_string(mag) : "", 4);
    }
    case ColumnType::Single:
      return ShortestSingle(std::bit_cast<float>(static_cast<std::uint32_t>(U32(b, 0))));
    case ColumnType::Double:
      return ShortestDouble(std::bit_cast<double>(U64(b, 0)));
    case ColumnType::DateTime: {
      const double v = std::bit_cast<double>(U64(b, 0));
      if (auto text = CalendarText(v)) {
        const auto back = ParseDateText(*text);
        if (back && SameBits(*back, v)) return *text;
      }
      return ShortestDouble(v);
    }
    case ColumnType::Guid:
      return GuidText(b);
    case ColumnType::Numeric: {
      Words w;
      for (int i = 0; i < 4; ++i) w[i] = static_cast<std::uint32_t>(U32(b, 1 + 4 * i));
      return FormatScaled((b[0] & 0x80) != 0, WordsToDigits(w), column.scale);
    }
    case ColumnType::Text:
    case ColumnType::Memo:
      return DecodeText(version, b);
    case ColumnType::Binary:
    case ColumnType::OLE:
      return ToHex(b, false);
  }
  return ToHex(b, false);  // a type of a later engine: its bytes
}

namespace {

// A whole number (scale: the digits it keeps after the point) in size bytes, two's complement.
Bytes IntegerBytes(std::string_view text, int scale, std::int64_t lo, std::int64_t hi,
                   std::size_t size) {
  Bytes out;
  AppendLE(out, static_cast<std::uint64_t>(ParseScaledInteger(text, scale, lo, hi)), size);
  return out;
}

// A plain decimal number as a Single (Float: float, Word: its bits) or a Double.
template <typename Float, typename Word>
Bytes FloatBytes(std::string_view text) {
  if (!ParseDecimal(text)) ThrowMultipleStep();  // only plain decimal numbers
  std::string_view t = text;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  Float f = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), f);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) ThrowMultipleStep();
  Bytes out;
  AppendLE(out, std::bit_cast<Word>(f), sizeof(Word));
  return out;
}

// A date as Access writes one, or the day number itself.
Bytes DateBytes(std::string_view text) {
  std::optional<double> v = ParseDateText(text);
  if (!v && ParseDecimal(text)) {
    double f = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), f);
    if (r.ec == std::errc() && r.ptr == text.data() + text.size()) v = f;
  }
  if (!v) ThrowMultipleStep();
  Bytes out;
  AppendLE(out, std::bit_cast<std::uint64_t>(*v), 8);
  return out;
}

// A Decimal: its sign byte, then the unscaled magnitude in four 32-bit words.
Bytes DecimalBytes(const Column& column, std::string_view text) {
  const auto d = ParseDecimal(text);
  if (!d) ThrowMultipleStep();
  const auto digits = ScaledDigits(*d, column.scale);
  const std::size_t precision = column.precision ? column.precision : 28;
  if (!digits || digits->size() > precision) ThrowMultipleStep();
  const auto w = DigitsToWords(*digits);
  if (!w) ThrowMultipleStep();
  Bytes out;
  out.push_back(d->negative && !digits->empty() ? 0x80 : 0x00);
  for (auto x : *w) AppendLE(out, x, 4);
  return out;
}

Bytes TextBytes(const Column& column, JetVersion version, std::string_view text) {
  const bool fixed = column.IsFixed();
  Bytes out = EncodeText(version, text, column.compressedUnicode && !fixed);
  const std::size_t size = version == JetVersion::Jet4 ? Utf16Length(text) * 2 : out.size();
  if (column.length && size > column.length) ThrowMultipleStep();
  // A fixed-length text keeps its whole length, filled up with spaces.
  if (fixed) {
    while (out.size() < column.length) {
      out.push_back(' ');
      if (version == JetVersion::Jet4 && out.size() < column.length) out.push_back(0);
    }
  }
  return out;
}

}  // namespace

Bytes TextToValue(const Column& column, JetVersion version, std::string_view text) {
  using Limits32 = std::numeric_limits<std::int32_t>;
  using Limits64 = std::numeric_limits<std::int64_t>;
  switch (column.type) {
    case ColumnType::Boolean: {
      const auto v = ParseBoolean(text);
      if (!v) ThrowMultipleStep();
      return {static_cast<std::uint8_t>(*v ? 1 : 0)};
    }
    case ColumnType::Byte:
      return IntegerBytes(text, 0, 0, 255, 1);
    case ColumnType::Integer:
      return IntegerBytes(text, 0, -32768, 32767, 2);
    case ColumnType::Long:
      return IntegerBytes(text, 0, Limits32::min(), Limits32::max(), 4);
    case ColumnType::Currency:
      return IntegerBytes(text, 4, Limits64::min(), Limits64::max(), 8);
    case ColumnType::Single:
      return FloatBytes<float, std::uint32_t>(text);
    case ColumnType::Double:
      return FloatBytes<double, std::uint64_t>(text);
    case ColumnType::DateTime:
      return DateBytes(text);
    case ColumnType::Guid:
      return ParseGuid(text);
    case ColumnType::Numeric:
      return DecimalBytes(column, text);
    case ColumnType::Text:
      return TextBytes(column, version, text);
    case ColumnType::Memo:
      return EncodeText(version, text, column.compressedUnicode, 1024);
    case ColumnType::Binary:
    case ColumnType::OLE: {
      auto b = ParseHex(text);
      if (!b) ThrowMultipleStep();
      if (column.type == ColumnType::Binary && column.length && b->size() > column.length)
        ThrowMultipleStep();
      return *b;
    }
  }
  ThrowMultipleStep();
}

}  // namespace tn::jet
