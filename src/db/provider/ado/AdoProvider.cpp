#include "db/provider/ado/AdoProvider.h"

#include "db/provider/ado/AdoError.h"
#include "db/provider/ado/AdoFields.h"
#include "db/provider/ado/AdoInterfaces.h"
#include "db/provider/ado/AdoObjects.h"
#include "db/provider/ado/VariantText.h"
#include "platform/win32/Com.h"
#include "platform/win32/Utf.h"

namespace tn::ado {

namespace {

using win32::Bstr;
using win32::ComPtr;
using win32::Variant;
using win32::Widen;

constexpr long kStateOpen = 1;  // adStateOpen

class AdoConnection : public db::Connection {
 public:
  AdoConnection() : cn_(NewConnection()) {}

  void ErrorsClear() override {
    ComPtr<com::Errors> errors;
    const HRESULT hr = cn_->get_Errors(errors.Put());
    // Wine's ADO keeps no Errors collection at all (E_NOTIMPL): a list that does not exist
    // is empty, which is all the caller relies on.
    if (hr == E_NOTIMPL) return;
    Check(hr, cn_.Get());
    Check(errors->Clear(), cn_.Get());
  }
  void SetMode(int mode) override { Check(cn_->put_Mode(mode), cn_.Get()); }
  void Open(const std::string& connectionString, const std::string& user,
            const std::string& password, int options) override {
    // Passed as it stands: the provider reads the password out of it.
    Bstr cs(Widen(connectionString)), u(Widen(user)), p(Widen(password));
    Check(cn_->Open(cs.Get(), u.Get(), p.Get(), options), cn_.Get());
  }
  void Close() override { Check(cn_->Close(), cn_.Get()); }
  bool IsOpen() const override {
    long state = 0;
    return SUCCEEDED(cn_->get_State(&state)) && (state & kStateOpen) != 0;
  }
  // Jet OLE DB opens the file itself, finds the table through the catalog's indexes, writes the
  // row and keeps every index with its own keys; ADO shows none of the file's pages, so there is
  // nothing here to compare them with. What Jet could not use, its open, query or update refused
  // already, and the row was read back through it.
  void CheckFile(const std::string&) override {
    if (!IsOpen()) throw db::InvalidConnection();
  }

  com::Connection* Raw() const { return cn_.Get(); }

 private:
  ComPtr<com::Connection> cn_;
};

class AdoRecordset : public db::Recordset {
 public:
  AdoRecordset() : rs_(NewRecordset()) {}

  void Open(const std::string& source, db::Connection& connection, int cursorType, int lockType,
            int options) override {
    auto* ado = dynamic_cast<AdoConnection*>(&connection);
    // A connection of another provider cannot serve an ADO recordset. A closed one is refused
    // here, with ADO's number, because Wine's ADO dereferences it and crashes.
    if (ado == nullptr || !ado->IsOpen()) throw db::InvalidConnection();
    cn_ = ComPtr<com::Connection>::Share(ado->Raw());
    Variant src, active;
    src.Get().vt = VT_BSTR;
    src.Get().bstrVal = Bstr(Widen(source)).Release();
    active.Get().vt = VT_DISPATCH;
    active.Get().pdispVal = cn_.Get();
    cn_->AddRef();  // the VARIANT releases it
    Check(rs_->Open(src.Get(), active.Get(), cursorType, lockType, options), cn_.Get());
  }
  bool Eof() const override {
    VARIANT_BOOL eof = VARIANT_TRUE;
    Check(rs_->get_EOF(&eof), cn_.Get());
    return eof != VARIANT_FALSE;
  }
  int FieldCount() const override {
    long count = 0;
    Check(Fields()->get_Count(&count), cn_.Get());
    return static_cast<int>(count);
  }
  std::string FieldName(int index) const override {
    Bstr name;
    Check(FieldAt(index)->get_Name(name.Put()), cn_.Get());
    return win32::Narrow(name.View());
  }
  db::FieldValue GetValue(int index) const override {
    Variant value;
    Check(FieldAt(index)->get_Value(value.Put()), cn_.Get());
    return VariantToText(value.Get());
  }
  void SetValue(const std::string& name, const db::FieldValue& value) override {
    SetFieldValue(*Fields().Get(), name, value, cn_.Get());
  }
  db::FieldValue Converted(const std::string& name, const db::FieldValue& value) const override {
    return ConvertedFieldValue(*Fields().Get(), name, value, cn_.Get());
  }
  void Update() override {
    VARIANT fields, values;
    Missing(fields);
    Missing(values);
    Check(rs_->Update(fields, values), cn_.Get());
  }
  void Close() override {
    Check(rs_->Close(), cn_.Get());
    cn_.Reset();
  }

  FieldType TypeAt(int index) const { return TypeOf(*FieldAt(index).Get(), cn_.Get()); }

 private:
  ComPtr<com::Fields> Fields() const {
    ComPtr<com::Fields> fields;
    Check(rs_->get_Fields(fields.Put()), cn_.Get());
    return fields;
  }
  ComPtr<com::Field> FieldAt(int index) const {
    Variant key;
    key.Get().vt = VT_I4;
    key.Get().lVal = index;
    ComPtr<com::Field> field;
    Check(Fields()->get_Item(key.Get(), field.Put()), cn_.Get());
    return field;
  }

  ComPtr<com::Recordset> rs_;
  // The connection of the last Open, whose Errors describe a failure.
  ComPtr<com::Connection> cn_;
};

class AdoProvider : public db::Provider {
 public:
  std::unique_ptr<db::Connection> CreateConnection() override {
    return std::make_unique<AdoConnection>();
  }
  std::unique_ptr<db::Recordset> CreateRecordset() override {
    return std::make_unique<AdoRecordset>();
  }
};

}  // namespace

std::unique_ptr<db::Provider> MakeProvider() {
  return std::make_unique<AdoProvider>();
}

FieldType FieldTypeAt(const db::Recordset& recordset, int index) {
  const auto* ado = dynamic_cast<const AdoRecordset*>(&recordset);
  if (ado == nullptr)
    throw Failure(3001,
                  "Arguments are of the wrong type, are out of acceptable range, or are in "
                  "conflict with one another.");
  return ado->TypeAt(index);
}

}  // namespace tn::ado
