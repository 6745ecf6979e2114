#include "db/provider/ado/AdoFields.h"

#include "db/provider/ado/AdoError.h"
#include "platform/win32/Com.h"
#include "platform/win32/Utf.h"

namespace tn::ado {

namespace {

// A property some systems' ADO leaves out (Wine's answers E_NOTIMPL): unknown, not a failure.
std::optional<int> Optional(HRESULT hr, BYTE value, com::Connection* connection) {
  if (hr == E_NOTIMPL) return std::nullopt;
  Check(hr, connection);
  return value;
}

// The field of that name (3265 when there is none).
win32::ComPtr<com::Field> FieldNamed(com::Fields& fields, const std::string& name,
                                     com::Connection* connection) {
  win32::Variant key;
  key.Get().vt = VT_BSTR;
  key.Get().bstrVal = win32::Bstr(win32::Widen(name)).Release();
  win32::ComPtr<com::Field> field;
  Check(fields.get_Item(key.Get(), field.Put()), connection);
  return field;
}

}  // namespace

FieldType TypeOf(com::Field& field, com::Connection* connection) {
  FieldType type;
  Check(field.get_Type(&type.type), connection);
  Check(field.get_DefinedSize(&type.definedSize), connection);
  if (type.type == adtype::Decimal || type.type == adtype::Numeric) {
    BYTE precision = 0, scale = 0;
    type.precision = Optional(field.get_Precision(&precision), precision, connection);
    type.scale = Optional(field.get_NumericScale(&scale), scale, connection);
  }
  return type;
}

void SetFieldValue(com::Fields& fields, const std::string& name, const db::FieldValue& value,
                   com::Connection* connection) {
  const auto field = FieldNamed(fields, name, connection);
  win32::Variant v;
  TextToVariant(value, TypeOf(*field.Get(), connection), v.Get());
  Check(field->put_Value(v.Get()), connection);
}

db::FieldValue ConvertedFieldValue(com::Fields& fields, const std::string& name,
                                   const db::FieldValue& value, com::Connection* connection) {
  const FieldType type = TypeOf(*FieldNamed(fields, name, connection).Get(), connection);
  // A type the binding hands over as text is converted by the provider, which tells nothing
  // of how: the text itself is what the field is expected to hold.
  if (!ConvertsType(type.type)) return value;
  win32::Variant v;
  TextToVariant(value, type, v.Get());
  return VariantToText(v.Get());
}

}  // namespace tn::ado
