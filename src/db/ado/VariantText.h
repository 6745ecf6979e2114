// ADO field values as the program's text, through the Jet engine's own conversion where the
// type is one of Jet's (booleans True/False, shortest round-trip numbers, exact decimals for
// currency, dates YYYY-MM-DD HH:MM:SS), so both providers hand the settings row over alike.
#pragma once

#include <oaidl.h>

#include <string>

#include "db/Provider.h"

namespace tn::ado {

// VT_NULL is no value; a type without a text form throws tn::Failure.
db::FieldValue VariantToText(const VARIANT& value);

// Writing: a value goes to the provider as a BSTR (it converts to the column's type), or Null.
void TextToVariant(const db::FieldValue& value, VARIANT& out);

}  // namespace tn::ado
