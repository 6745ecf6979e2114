// A db::Provider decorator for tests: the connections and recordsets it hands out pass every
// call to the wrapped provider's objects, except the calls a FaultPlan arms to fail.
#pragma once

#include "FaultPlan.h"
#include "db/Provider.h"

namespace tn::test {

class FaultProvider : public db::Provider {
 public:
  FaultProvider(db::Provider& inner, FaultPlan& plan) : inner_(inner), plan_(plan) {}
  std::unique_ptr<db::Connection> CreateConnection() override;
  std::unique_ptr<db::Recordset> CreateRecordset() override;

 private:
  db::Provider& inner_;
  FaultPlan& plan_;
};

}  // namespace tn::test
