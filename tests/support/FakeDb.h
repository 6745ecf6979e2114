// A database provider that keeps nothing: enough for the window to create its objects, and it
// counts what is closed so tests see Unload at work.
#pragma once

#include <memory>
#include <string>

#include "base/Failure.h"
#include "db/provider/Provider.h"

namespace tn::test {

struct FakeDbLog {
  int opens = 0;
  int closes = 0;
  int connectionsAlive = 0;
};

class FakeConnection : public db::Connection {
 public:
  explicit FakeConnection(FakeDbLog& log) : log_(log) { ++log_.connectionsAlive; }
  ~FakeConnection() override { --log_.connectionsAlive; }
  void ErrorsClear() override {}
  void SetMode(int) override {}
  void Open(const std::string&, const std::string&, const std::string&, int) override {
    open_ = true;
    ++log_.opens;
  }
  void Close() override {
    if (!open_)
      throw Failure(db::adoerr::ObjectClosed,
                    "Operation is not allowed when the object is closed.");
    open_ = false;
    ++log_.closes;
  }
  bool IsOpen() const override { return open_; }
  void CheckFile(const std::string&) override {}

 private:
  FakeDbLog& log_;
  bool open_ = false;
};

class FakeRecordset : public db::Recordset {
 public:
  void Open(const std::string&, db::Connection&, int, int, int) override {}
  bool Eof() const override { return true; }
  int FieldCount() const override { return 0; }
  std::string FieldName(int) const override { return {}; }
  db::FieldValue GetValue(int) const override { return std::nullopt; }
  void SetValue(const std::string&, const db::FieldValue&) override {}
  db::FieldValue Converted(const std::string&, const db::FieldValue& value) const override {
    return value;
  }
  void Update() override {}
  void Close() override {}
};

class FakeProvider : public db::Provider {
 public:
  std::unique_ptr<db::Connection> CreateConnection() override {
    return std::make_unique<FakeConnection>(log);
  }
  std::unique_ptr<db::Recordset> CreateRecordset() override {
    return std::make_unique<FakeRecordset>();
  }
  FakeDbLog log;
};

}  // namespace tn::test
