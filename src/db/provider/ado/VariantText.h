// ADO field values and the program's text, both ways, through the Jet engine's own conversion
// (booleans True/False, shortest round-trip numbers, exact decimals for currency, dates
// YYYY-MM-DD HH:MM:SS), so both providers hand the settings row over alike and no text is ever
// read or written in the workstation's locale.
#pragma once

#include <oaidl.h>

#include <optional>
#include <string>

#include "db/provider/Provider.h"

namespace tn::ado {

// VT_NULL is no value; a type without a text form throws tn::Failure.
db::FieldValue VariantToText(const VARIANT& value);

// ADO's DataTypeEnum values the binding writes by their type.
namespace adtype {
inline constexpr int SmallInt = 2, Integer = 3, Single = 4, Double = 5, Currency = 6, Date = 7,
                     BSTR = 8, Boolean = 11, Decimal = 14, UnsignedTinyInt = 17, GUID = 72,
                     Binary = 128, Char = 129, WChar = 130, Numeric = 131, VarChar = 200,
                     LongVarChar = 201, VarWChar = 202, LongVarWChar = 203, VarBinary = 204,
                     LongVarBinary = 205;
}  // namespace adtype

// What ADO tells of a field's type: Field.Type, DefinedSize, and Precision and NumericScale,
// which some systems' ADO does not give (Wine's: E_NOTIMPL).
struct FieldType {
  int type = 0;
  long definedSize = 0;
  std::optional<int> precision;
  std::optional<int> scale;
};

// True for the types TextToVariant converts itself; any other type takes the text as a BSTR.
bool ConvertsType(int adoType);

// The value for Field.Value of a field of that type: the text converted by the Jet engine's
// rules into a VARIANT of the field's own type (VT_BOOL, VT_UI1, VT_I2, VT_I4, VT_R4, VT_R8,
// VT_CY, VT_DECIMAL, VT_DATE; a GUID as its text; binary as a byte array; text as a BSTR), or
// VT_NULL. A text that does not convert throws the multiple-step failure (-2147217887), and
// `out` is left empty.
void TextToVariant(const db::FieldValue& value, const FieldType& field, VARIANT& out);

}  // namespace tn::ado
