// The few ADO interfaces the program calls, declared from ADO's documented vtable layout
// (the 1.5 interfaces, which every ADO version since answers). Only the calls used here carry
// their real parameter types; the other slots keep their place in the table and are never
// called. Early binding is needed because Wine's ADO has no registered type library, so
// IDispatch late binding fails there.
#pragma once

#include <oaidl.h>
#include <ole2.h>

#include "platform/win32/WinApi.h"

namespace tn::ado::com {

// ADO's class and interface ids are one family, {XXXXXXXX-0000-0010-8000-00AA006D2EA4}: they
// differ in their first field only.
constexpr GUID AdoId(unsigned long first) {
  return {first, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
}

// ADODB.Connection, ADODB.Recordset.
inline constexpr CLSID CLSID_Connection = AdoId(0x00000514);
inline constexpr CLSID CLSID_Recordset = AdoId(0x00000535);

// The interface ids tried in turn; each extends the 1.5 layout declared below.
// _Connection of ADO 2.0 (Wine answers this one, not the 2.5 id), then Connection15.
inline constexpr IID IID_Connection20 = AdoId(0x00000550);
inline constexpr IID IID_Connection15 = AdoId(0x00000515);
// _Recordset of ADO 2.5, 2.1, 2.0 and Recordset15.
inline constexpr IID IID_Recordset25 = AdoId(0x00000556);
inline constexpr IID IID_Recordset21 = AdoId(0x00000555);
inline constexpr IID IID_Recordset20 = AdoId(0x0000054F);
inline constexpr IID IID_Recordset15 = AdoId(0x0000050E);

struct Recordset;

// _ADO: IDispatch plus the Properties collection.
struct AdoBase : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_Properties(IDispatch** properties) = 0;
};

// _ADOCollection
struct Collection : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_Count(long* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE _NewEnum(IUnknown** enumerator) = 0;
  virtual HRESULT STDMETHODCALLTYPE Refresh() = 0;
};

struct Error : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_Number(long* number) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Source(BSTR* source) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Description(BSTR* description) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HelpFile(BSTR*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HelpContext(long*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SQLState(BSTR*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NativeError(long*) = 0;
};

struct Errors : Collection {
  virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, Error** error) = 0;
  virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
};

struct Field : AdoBase {
  virtual HRESULT STDMETHODCALLTYPE get_ActualSize(long*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Attributes(long*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DefinedSize(long*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Type(int* type) = 0;  // DataTypeEnum
  virtual HRESULT STDMETHODCALLTYPE get_Value(VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Value(VARIANT value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Precision(BYTE* precision) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NumericScale(BYTE* scale) = 0;
  // AppendChunk, GetChunk, OriginalValue and UnderlyingValue follow.
};

// Fields of ADO 2.x: the 1.5 collection, then Fields20's _Append and Delete, then Append, which
// the tests use to build a recordset without any provider.
struct Fields : Collection {
  virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, Field** field) = 0;
  virtual HRESULT STDMETHODCALLTYPE _Append(BSTR, int, long, int) = 0;
  virtual HRESULT STDMETHODCALLTYPE Delete(VARIANT) = 0;
  virtual HRESULT STDMETHODCALLTYPE Append(BSTR name, int type, long definedSize, int attributes,
                                           VARIANT value) = 0;
};

struct Connection : AdoBase {
  virtual HRESULT STDMETHODCALLTYPE get_ConnectionString(BSTR*) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ConnectionString(BSTR) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CommandTimeout(long*) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_CommandTimeout(long) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ConnectionTimeout(long*) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ConnectionTimeout(long) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Version(BSTR*) = 0;
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  virtual HRESULT STDMETHODCALLTYPE Execute(BSTR, VARIANT*, long, Recordset**) = 0;
  virtual HRESULT STDMETHODCALLTYPE BeginTrans(long*) = 0;
  virtual HRESULT STDMETHODCALLTYPE CommitTrans() = 0;
  virtual HRESULT STDMETHODCALLTYPE RollbackTrans() = 0;
  virtual HRESULT STDMETHODCALLTYPE Open(BSTR connectionString, BSTR user, BSTR password,
                                         long options) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Errors(Errors** errors) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DefaultDatabase(BSTR*) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DefaultDatabase(BSTR) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsolationLevel(int*) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsolationLevel(int) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Attributes(long*) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Attributes(long) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CursorLocation(int*) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_CursorLocation(int) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Mode(int* mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Mode(int mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Provider(BSTR*) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Provider(BSTR) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_State(long* state) = 0;
  // OpenSchema follows.
};

struct Recordset : AdoBase {
  virtual HRESULT STDMETHODCALLTYPE get_AbsolutePosition(long*) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AbsolutePosition(long) = 0;
  virtual HRESULT STDMETHODCALLTYPE putref_ActiveConnection(IDispatch*) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ActiveConnection(VARIANT) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ActiveConnection(VARIANT*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BOF(VARIANT_BOOL*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Bookmark(VARIANT*) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Bookmark(VARIANT) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CacheSize(long*) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_CacheSize(long) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CursorType(int*) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_CursorType(int) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_EOF(VARIANT_BOOL* eof) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Fields(Fields** fields) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LockType(int*) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_LockType(int) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MaxRecords(long*) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_MaxRecords(long) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RecordCount(long*) = 0;
  virtual HRESULT STDMETHODCALLTYPE putref_Source(IDispatch*) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Source(BSTR) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Source(VARIANT*) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddNew(VARIANT, VARIANT) = 0;
  virtual HRESULT STDMETHODCALLTYPE CancelUpdate() = 0;
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  virtual HRESULT STDMETHODCALLTYPE Delete(int) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRows(long, VARIANT, VARIANT, VARIANT*) = 0;
  virtual HRESULT STDMETHODCALLTYPE Move(long, VARIANT) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveNext() = 0;
  virtual HRESULT STDMETHODCALLTYPE MovePrevious() = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveFirst() = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveLast() = 0;
  virtual HRESULT STDMETHODCALLTYPE Open(VARIANT source, VARIANT activeConnection, int cursorType,
                                         int lockType, long options) = 0;
  virtual HRESULT STDMETHODCALLTYPE Requery(long) = 0;
  virtual HRESULT STDMETHODCALLTYPE _xResync(int) = 0;
  virtual HRESULT STDMETHODCALLTYPE Update(VARIANT fields, VARIANT values) = 0;
  // The rest of the 1.5 table (paging, filter, sort, state, batch, find) follows.
};

}  // namespace tn::ado::com
