// ADO field values as the program's text, in the same text forms the project's Jet engine
// gives (booleans True/False, shortest round-trip numbers, exact decimals for currency,
// dates YYYY-MM-DD HH:MM:SS), so both providers hand the settings row over alike.
#pragma once

#include <oaidl.h>

#include <string>

#include "db/Provider.h"

namespace tn::ado {

// VT_NULL is no value; a type without a text form throws tn::Failure.
db::FieldValue VariantToText(const VARIANT& value);

// A Jet/OLE date (days since 1899-12-30, time as the fraction) as text; a value no calendar
// text reproduces exactly is given as the number itself.
std::string DateText(double date);

// Writing: a value goes to the provider as a BSTR (it converts to the column's type), or Null.
void TextToVariant(const db::FieldValue& value, VARIANT& out);

}  // namespace tn::ado
