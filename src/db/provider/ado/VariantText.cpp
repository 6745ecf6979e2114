#include "db/provider/ado/VariantText.h"

#include <oleauto.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "base/Failure.h"
#include "platform/win32/Utf.h"
#include "values/Bytes.h"
#include "values/Values.h"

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
  for (int w = 0; w < 3; ++w) jet::Put32(bytes, 5 + 4 * w, words[w]);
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

namespace {

// The Jet type whose text rules a field of this ADO type follows: the types the Jet OLE DB
// provider reports for Jet's columns, and the other spellings of text and binary.
std::optional<jet::ColumnType> JetTypeOf(int adoType) {
  switch (adoType) {
    case adtype::Boolean:
      return jet::ColumnType::Boolean;
    case adtype::UnsignedTinyInt:
      return jet::ColumnType::Byte;
    case adtype::SmallInt:
      return jet::ColumnType::Integer;
    case adtype::Integer:
      return jet::ColumnType::Long;
    case adtype::Single:
      return jet::ColumnType::Single;
    case adtype::Double:
      return jet::ColumnType::Double;
    case adtype::Currency:
      return jet::ColumnType::Currency;
    case adtype::Date:
      return jet::ColumnType::DateTime;
    case adtype::Decimal:
    case adtype::Numeric:
      return jet::ColumnType::Numeric;
    case adtype::GUID:
      return jet::ColumnType::Guid;
    case adtype::Binary:
    case adtype::VarBinary:
      return jet::ColumnType::Binary;
    case adtype::LongVarBinary:
      return jet::ColumnType::OLE;
    case adtype::BSTR:
    case adtype::Char:
    case adtype::WChar:
    case adtype::VarChar:
    case adtype::VarWChar:
      return jet::ColumnType::Text;
    case adtype::LongVarChar:
    case adtype::LongVarWChar:
      return jet::ColumnType::Memo;
    default:
      return std::nullopt;
  }
}

// A declared size as Jet's length in bytes, or 0 (no limit) when ADO gives none that Jet has.
std::uint16_t JetLength(long size, long bytesPerUnit) {
  if (size <= 0 || size > 0xFFFF / bytesPerUnit) return 0;
  return static_cast<std::uint16_t>(size * bytesPerUnit);
}

// A DECIMAL holds 96 bits and at most 28 fraction digits.
constexpr int kMaxDecimalScale = 28;

jet::Column JetColumnOf(const FieldType& field, jet::ColumnType type, std::string_view text) {
  jet::Column column;
  column.type = type;
  if (type == jet::ColumnType::Text) {
    column.length = JetLength(field.definedSize, 2);  // characters; Jet 4 counts two bytes each
  } else if (type == jet::ColumnType::Binary) {
    column.length = JetLength(field.definedSize, 1);
  } else if (type == jet::ColumnType::Numeric) {
    // Without the field's scale the value keeps the fraction digits its text has.
    const int scale = field.scale ? *field.scale : jet::DecimalScale(text).value_or(0);
    column.scale = static_cast<std::uint8_t>(std::clamp(scale, 0, kMaxDecimalScale));
    column.precision = static_cast<std::uint8_t>(std::clamp(field.precision.value_or(0), 0, 255));
  }
  return column;
}

template <class T>
T Load(const jet::Bytes& bytes) {
  T value{};
  if (bytes.size() != sizeof(T)) jet::ThrowMultipleStep();
  std::memcpy(&value, bytes.data(), sizeof(T));
  return value;
}

void PutBstr(std::string_view text, VARIANT& out) {
  const std::wstring wide = win32::Widen(text);
  out.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (out.bstrVal == nullptr) throw Failure(E_OUTOFMEMORY, "Out of memory");
  out.vt = VT_BSTR;
}

// Jet's Decimal bytes (sign byte, four 32-bit words most significant first) as a DECIMAL; the
// top word must be empty to fit its 96 bits.
void PutDecimal(const jet::Bytes& b, int scale, VARIANT& out) {
  if (b.size() != 17) jet::ThrowMultipleStep();
  std::uint32_t words[4];
  std::memcpy(words, b.data() + 1, sizeof words);  // each little-endian, as the machine's
  if (words[0] != 0) jet::ThrowMultipleStep();
  DECIMAL d{};
  d.scale = static_cast<BYTE>(scale);
  d.sign = (b[0] & 0x80) != 0 ? DECIMAL_NEG : 0;
  d.Hi32 = words[1];
  d.Mid32 = words[2];
  d.Lo32 = words[3];
  out.decVal = d;  // overlays vt, which is set last
  out.vt = VT_DECIMAL;
}

void PutBytes(const jet::Bytes& bytes, VARIANT& out) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (array == nullptr) throw Failure(E_OUTOFMEMORY, "Out of memory");
  if (!bytes.empty()) std::memcpy(array->pvData, bytes.data(), bytes.size());
  out.parray = array;
  out.vt = VT_ARRAY | VT_UI1;
}

}  // namespace

bool ConvertsType(int adoType) {
  return JetTypeOf(adoType).has_value();
}

void TextToVariant(const db::FieldValue& value, const FieldType& field, VARIANT& out) {
  VariantClear(&out);
  if (!value) {
    out.vt = VT_NULL;
    return;
  }
  const std::string& text = *value;
  const auto type = JetTypeOf(field.type);
  // A type the binding does not know: the provider converts the text, as before.
  if (!type) return PutBstr(text, out);

  const jet::Column column = JetColumnOf(field, *type, text);
  const jet::Bytes b = jet::TextToValue(column, jet::JetVersion::Jet4, text);
  switch (*type) {
    case jet::ColumnType::Boolean:
      out.boolVal = b.at(0) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
      out.vt = VT_BOOL;
      return;
    case jet::ColumnType::Byte:
      out.bVal = Load<std::uint8_t>(b);
      out.vt = VT_UI1;
      return;
    case jet::ColumnType::Integer:
      out.iVal = Load<std::int16_t>(b);
      out.vt = VT_I2;
      return;
    case jet::ColumnType::Long:
      out.lVal = Load<std::int32_t>(b);
      out.vt = VT_I4;
      return;
    case jet::ColumnType::Single:
      out.fltVal = Load<float>(b);
      out.vt = VT_R4;
      return;
    case jet::ColumnType::Double:
      out.dblVal = Load<double>(b);
      out.vt = VT_R8;
      return;
    case jet::ColumnType::Currency:
      out.cyVal.int64 = Load<std::int64_t>(b);
      out.vt = VT_CY;
      return;
    case jet::ColumnType::DateTime:
      out.date = Load<double>(b);
      out.vt = VT_DATE;
      return;
    case jet::ColumnType::Numeric:
      return PutDecimal(b, column.scale, out);
    case jet::ColumnType::Guid:
      return PutBstr(jet::ValueToText(column, jet::JetVersion::Jet4, b), out);  // its text
    case jet::ColumnType::Binary:
    case jet::ColumnType::OLE:
      return PutBytes(b, out);
    case jet::ColumnType::Text:
    case jet::ColumnType::Memo:
      return PutBstr(text, out);  // checked above: valid, and within the field's length
  }
  return PutBstr(text, out);
}

}  // namespace tn::ado
