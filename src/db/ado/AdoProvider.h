// The database objects over Microsoft ADO: a Connection and a Recordset created through COM.
// The thread must have entered COM (win32::ComApartment) before the first object is created.
#pragma once

#include <memory>

#include "db/Provider.h"

namespace tn::ado {

std::unique_ptr<db::Provider> MakeProvider();

}  // namespace tn::ado
