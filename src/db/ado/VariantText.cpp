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

// A 96-bit DECIMAL in Jet's own Decimal layout: a sign byte, then a 128-bit magnitude as four
// little-endian 32-bit words, most significant first; the scale belongs to the column.
std::string DecimalText(const DECIMAL& d) {
  jet::Column column;
  column.type = jet::ColumnType::Numeric;
  column.scale = d.scale;
  std::array<std::uint8_t, 17> bytes{};
  bytes[0] = (d.sign & DECIMAL_NEG) != 0 ? 0x80 : 0x00;
  const std::uint32_t words[3] = {d.Hi32, d.Mid32, d.Lo32};
  for (int w = 0; w < 3; ++w)
    for (int i = 0; i < 4; ++i)
      bytes[5 + 4 * w + i] = static_cast<std::uint8_t>(words[w] >> (8 * i));
  return jet::ValueToText(column, jet::JetVersion::Jet4, bytes);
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
