// The fields of an ADO recordset: what ADO tells of a field's type, and Fields(name).Value :=
// text, written as a value of the field's own type (and what that value reads back as).
#pragma once

#include <string>

#include "db/provider/Provider.h"
#include "db/provider/ado/AdoInterfaces.h"
#include "db/provider/ado/VariantText.h"

namespace tn::ado {

// Field.Type and DefinedSize, and for a decimal its Precision and NumericScale where ADO gives
// them. `connection` (may be null) describes a failure.
FieldType TypeOf(com::Field& field, com::Connection* connection);

// Finds the field by name (3265 when there is none), converts the text to its type (the
// multiple-step failure when it does not convert, before anything is written) and sets it.
void SetFieldValue(com::Fields& fields, const std::string& name, const db::FieldValue& value,
                   com::Connection* connection);

// The text the field reads back as once SetFieldValue(name, value) is written: the value of the
// field's type that SetFieldValue makes of the text, as VariantToText gives it. Writes nothing.
db::FieldValue ConvertedFieldValue(com::Fields& fields, const std::string& name,
                                   const db::FieldValue& value, com::Connection* connection);

}  // namespace tn::ado
