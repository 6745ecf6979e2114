#include "db/ado/VariantText.h"

#include <oleauto.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "db/jet/Values.h"
#include "platform/Failure.h"
#include "platform/win32/Utf.h"

namespace tn::ado {

namespace {

// A value of one of Jet's own fixed-size types as text, through the engine's one conversion,
// so that both providers hand the settings row over in the same text forms. The variant holds
// it in the machine's little-endian layout, which is how Jet stores it too.
template <class T>
std::string JetText(jet::ColumnType type, const T& value) {
  jet::Column column;
  column.type = type;
  std::array<std::uint8_t, sizeof(T)> bytes;
  std::memcpy(bytes.data(), &value, sizeof(T));
  return jet::ValueToText(column, jet::JetVersion::Jet4, bytes);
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

}  // namespace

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
      return JetText(jet::ColumnType::Single, v.fltVal);
    case VT_R8:
      return JetText(jet::ColumnType::Double, v.dblVal);
    case VT_CY:
      return JetText(jet::ColumnType::Currency, v.cyVal.int64);
    case VT_DECIMAL:
      return DecimalText(v.decVal);
    case VT_DATE:
      return JetText(jet::ColumnType::DateTime, v.date);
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
