#include "db/provider/ado/AdoObjects.h"

#include <initializer_list>

#include "db/provider/ado/AdoError.h"

namespace tn::ado {

namespace {

// Creates the object and asks for the first interface id it answers; the ids all share the
// layout declared in AdoInterfaces.h.
template <class T>
win32::ComPtr<T> Create(const CLSID& clsid, std::initializer_list<IID> iids) {
  win32::ComPtr<IUnknown> unknown;
  Check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, unknown.PutVoid()));
  HRESULT hr = E_NOINTERFACE;
  for (const IID& iid : iids) {
    win32::ComPtr<T> typed;
    hr = unknown->QueryInterface(iid, typed.PutVoid());
    if (SUCCEEDED(hr)) return typed;
  }
  throw FailureOf(hr, nullptr);
}

}  // namespace

win32::ComPtr<com::Connection> NewConnection() {
  return Create<com::Connection>(com::CLSID_Connection,
                                 {com::IID_Connection20, com::IID_Connection15});
}

win32::ComPtr<com::Recordset> NewRecordset() {
  return Create<com::Recordset>(com::CLSID_Recordset, {com::IID_Recordset25, com::IID_Recordset21,
                                                       com::IID_Recordset20, com::IID_Recordset15});
}

void Missing(VARIANT& v) {
  VariantInit(&v);
  v.vt = VT_ERROR;
  v.scode = DISP_E_PARAMNOTFOUND;
}

}  // namespace tn::ado
