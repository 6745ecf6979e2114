#include "FaultProvider.h"

#include "base/Failure.h"

namespace tn::test {

namespace {

void MaybeFail(FaultPlan& plan, Op op) {
  if (plan.Hit(op)) plan.Fail(op);
}

// For a write: false when the armed call is to be lost, else fails an armed call.
bool Goes(FaultPlan& plan, Op op) {
  if (!plan.Hit(op)) return true;
  if (plan.Loses(op)) return false;
  plan.Fail(op);
}

// The decorated objects hand the wrapped objects to each other: a recordset opens on the
// inner connection of the decorated one.
class FaultConnection : public db::Connection {
 public:
  using AfterOpen = std::function<void(int, const std::string&)>;
  FaultConnection(std::unique_ptr<db::Connection> inner, FaultPlan& plan,
                  const AfterOpen& afterOpen)
      : inner_(std::move(inner)), plan_(plan), afterOpen_(afterOpen) {}
  void ErrorsClear() override { inner_->ErrorsClear(); }
  void SetMode(int mode) override {
    mode_ = mode;
    inner_->SetMode(mode);
  }
  void Open(const std::string& cs, const std::string& user, const std::string& password,
            int options) override {
    plan_.Log("DbOpen");
    MaybeFail(plan_, Op::DbOpen);
    inner_->Open(cs, user, password, options);
    if (afterOpen_) afterOpen_(mode_, cs);
  }
  void Close() override {
    plan_.Log("DbClose");
    MaybeFail(plan_, Op::DbClose);
    inner_->Close();
  }
  bool IsOpen() const override { return inner_->IsOpen(); }
  void CheckFile(const std::string& table) override {
    plan_.Log("DbCheck " + table);
    MaybeFail(plan_, Op::DbCheck);
    inner_->CheckFile(table);
  }
  db::Connection& Inner() { return *inner_; }

 private:
  std::unique_ptr<db::Connection> inner_;
  FaultPlan& plan_;
  const AfterOpen& afterOpen_;
  int mode_ = 0;
};

class FaultRecordset : public db::Recordset {
 public:
  FaultRecordset(std::unique_ptr<db::Recordset> inner, FaultPlan& plan)
      : inner_(std::move(inner)), plan_(plan) {}
  void Open(const std::string& source, db::Connection& connection, int cursorType, int lockType,
            int options) override {
    plan_.Log("RsOpen " + source);
    MaybeFail(plan_, Op::RsOpen);
    auto* decorated = dynamic_cast<FaultConnection*>(&connection);
    inner_->Open(source, decorated ? decorated->Inner() : connection, cursorType, lockType,
                 options);
  }
  bool Eof() const override { return inner_->Eof(); }
  int FieldCount() const override { return inner_->FieldCount(); }
  std::string FieldName(int index) const override { return inner_->FieldName(index); }
  db::FieldValue GetValue(int index) const override {
    MaybeFail(plan_, Op::GetValue);
    return inner_->GetValue(index);
  }
  void SetValue(const std::string& name, const db::FieldValue& value) override {
    plan_.Log("SetValue " + name);
    if (Goes(plan_, Op::SetValue)) inner_->SetValue(name, value);
  }
  db::FieldValue Converted(const std::string& name, const db::FieldValue& value) const override {
    return inner_->Converted(name, value);
  }
  void Update() override {
    plan_.Log("RsUpdate");
    if (Goes(plan_, Op::RsUpdate)) inner_->Update();
  }
  void Close() override {
    plan_.Log("RsClose");
    inner_->Close();
  }

 private:
  std::unique_ptr<db::Recordset> inner_;
  FaultPlan& plan_;
};

}  // namespace

std::unique_ptr<db::Connection> FaultProvider::CreateConnection() {
  return std::make_unique<FaultConnection>(inner_.CreateConnection(), plan_, afterOpen);
}

std::unique_ptr<db::Recordset> FaultProvider::CreateRecordset() {
  return std::make_unique<FaultRecordset>(inner_.CreateRecordset(), plan_);
}

}  // namespace tn::test
