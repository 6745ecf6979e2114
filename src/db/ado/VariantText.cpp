#include "db/ado/VariantText.h"

#include <oleauto.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/Failure.h"
#include "platform/win32/Utf.h"

namespace tn::ado {

namespace {

template <class F>
std::string Shortest(F value) {
  std::array<char, 64> buffer;
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

// An unsigned magnitude with `scale` decimals, trailing zeros (and a bare point) dropped.
std::string ScaledDecimal(bool negative, std::string digits, int scale) {
  if (scale > 0) {
    if (static_cast<int>(digits.size()) <= scale) {
      digits.insert(0, static_cast<std::size_t>(scale) - digits.size() + 1, '0');
    }
    digits.insert(digits.size() - static_cast<std::size_t>(scale), 1, '.');
    while (digits.back() == '0') digits.pop_back();
    if (digits.back() == '.') digits.pop_back();
  }
  if (negative && digits != "0") digits.insert(0, 1, '-');
  return digits;
}

std::string CurrencyText(const CY& cy) {
  const bool negative = cy.int64 < 0;
  // The magnitude of the most negative value still fits unsigned.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(cy.int64) : static_cast<std::uint64_t>(cy.int64);
  return ScaledDecimal(negative, std::to_string(magnitude), 4);
}

std::string DecimalText(const DECIMAL& d) {
  // The 96-bit magnitude as three 32-bit words, most significant first; divided by ten
  // until nothing is left.
  std::uint32_t words[3] = {d.Hi32, d.Mid32, d.Lo32};
  std::string digits;
  do {
    std::uint64_t remainder = 0;
    for (auto& w : words) {
      const std::uint64_t current = (remainder << 32) | w;
      w = static_cast<std::uint32_t>(current / 10);
      remainder = current % 10;
    }
    digits.insert(digits.begin(), static_cast<char>('0' + remainder));
  } while (words[0] != 0 || words[1] != 0 || words[2] != 0);
  return ScaledDecimal((d.sign & DECIMAL_NEG) != 0, digits, d.scale);
}

std::string HexText(const SAFEARRAY* array) {
  std::string out;
  if (array == nullptr || array->cDims != 1) return out;
  const auto* bytes = static_cast<const unsigned char*>(array->pvData);
  static constexpr char kHex[] = "0123456789abcdef";
  for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

constexpr double kMsPerDay = 86400000.0;
// 1899-12-30 counted from 1970-01-01.
constexpr int kEpochOffset = -25569;

}  // namespace

std::string DateText(double date) {
  using namespace std::chrono;
  if (std::isfinite(date) && std::fabs(date) < 3000000.0) {
    // The whole part carries the sign alone; the fraction is always the time of day. A
    // negative value above -1 has no whole part to carry its sign, so no calendar text.
    const bool negative = std::signbit(date);
    const double whole = std::trunc(date);
    const auto ms = static_cast<std::int64_t>(std::llround(std::fabs(date - whole) * kMsPerDay));
    const year_month_day ymd{sys_days{days{static_cast<int>(whole) + kEpochOffset}}};
    const int year = static_cast<int>(ymd.year());
    const double fraction = static_cast<double>(ms) / kMsPerDay;
    const double back = negative ? whole - fraction : whole + fraction;
    if (ms < 86400000 && year >= 100 && year <= 9999 && back == date && !(negative && whole == 0)) {
      char text[32];
      const auto seconds = ms / 1000;
      std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", year,
                    static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                    static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                    static_cast<int>(seconds % 60));
      std::string result = text;
      if (ms % 1000 != 0) {
        std::snprintf(text, sizeof text, ".%03d", static_cast<int>(ms % 1000));
        result += text;
      }
      return result;
    }
  }
  return Shortest(date);
}

db::FieldValue VariantToText(const VARIANT& v) {
  switch (v.vt) {
    case VT_NULL:
      return std::nullopt;
    case VT_EMPTY:
      return std::string();
    case VT_BSTR:
      return win32::Narrow({v.bstrVal ? v.bstrVal : L"", v.bstrVal ? SysStringLen(v.bstrVal) : 0u});
    case VT_BOOL:
      return std::string(v.boolVal != VARIANT_FALSE ? "True" : "False");
    case VT_UI1:
      return std::to_string(v.bVal);
    case VT_I1:
      return std::to_string(static_cast<int>(v.cVal));
    case VT_I2:
      return std::to_string(v.iVal);
    case VT_UI2:
      return std::to_string(v.uiVal);
    case VT_I4:
    case VT_INT:
      return std::to_string(v.lVal);
    case VT_UI4:
    case VT_UINT:
      return std::to_string(v.ulVal);
    case VT_I8:
      return std::to_string(v.llVal);
    case VT_UI8:
      return std::to_string(v.ullVal);
    case VT_R4:
      return Shortest(v.fltVal);
    case VT_R8:
      return Shortest(v.dblVal);
    case VT_CY:
      return CurrencyText(v.cyVal);
    case VT_DECIMAL:
      return DecimalText(v.decVal);
    case VT_DATE:
      return DateText(v.date);
    case VT_ARRAY | VT_UI1:
      return HexText(v.parray);
    default:
      break;
  }
  // Type mismatch, as the runtime reports a value it cannot turn into text.
  throw Failure(13, "Type mismatch");
}

void TextToVariant(const db::FieldValue& value, VARIANT& out) {
  VariantClear(&out);
  if (!value) {
    out.vt = VT_NULL;
    return;
  }
  const std::wstring wide = win32::Widen(*value);
  out.vt = VT_BSTR;
  out.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

}  // namespace tn::ado
