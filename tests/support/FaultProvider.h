// A db::Provider decorator for tests: the connections and recordsets it hands out pass every
// call to the wrapped provider's objects, except the calls a FaultPlan arms to fail.
#pragma once

#include <functional>
#include <string>

#include "FaultPlan.h"
#include "db/provider/Provider.h"

namespace tn::test {

class FaultProvider : public db::Provider {
 public:
  FaultProvider(db::Provider& inner, FaultPlan& plan) : inner_(inner), plan_(plan) {}
  std::unique_ptr<db::Connection> CreateConnection() override;
  std::unique_ptr<db::Recordset> CreateRecordset() override;

  // Runs after each connection opened, with the Mode property it was given and its connection
  // string: a look at how the update opened a file (the string holds the password).
  std::function<void(int mode, const std::string& connectionString)> afterOpen;

 private:
  db::Provider& inner_;
  FaultPlan& plan_;
};

}  // namespace tn::test
