// The database objects over Microsoft ADO: a Connection and a Recordset created through COM.
// The thread must have entered COM (win32::ComApartment) before the first object is created.
#pragma once

#include <memory>

#include "db/provider/Provider.h"
#include "db/provider/ado/VariantText.h"

namespace tn::ado {

std::unique_ptr<db::Provider> MakeProvider();

// What ADO tells of the type of column `index` of an open recordset of this provider.
FieldType FieldTypeAt(const db::Recordset& recordset, int index);

}  // namespace tn::ado
