// ADO's own objects, created through COM: the binding's provider holds them, and the tests
// drive them directly where the provider has no operation for what they need.
#pragma once

#include "db/provider/ado/AdoInterfaces.h"
#include "platform/win32/Com.h"

namespace tn::ado {

// A new closed Connection or Recordset; throws tn::Failure when ADO is missing.
win32::ComPtr<com::Connection> NewConnection();
win32::ComPtr<com::Recordset> NewRecordset();

// An optional argument left out, as ADO expects it.
void Missing(VARIANT& v);

}  // namespace tn::ado
