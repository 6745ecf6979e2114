// The binding's success path on a provider the system really has: the OLE DB provider for ODBC
// (MSDASQL) over a SQLite file behind a DSN of the test run's own (tests/win/run.sh writes the
// odbc.ini and names the DSN in TN_ODBC_DSN). Wine 8.0's ADO opens the connection and the
// recordset and describes the fields, but fetches no row (EOF at once, Value fails with 3021)
// and has no Update (E_NOTIMPL). What needs no row is one test, which runs everywhere; the row's
// values, their write-back and the read-back are another, which checks that the system's ADO
// stops with ADO's own failures and then reports itself skipped, saying so, where there is no
// row to read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Connections.h"
#include "base/Failure.h"
#include "db/provider/ado/AdoError.h"
#include "db/provider/ado/AdoObjects.h"
#include "db/provider/ado/AdoProvider.h"
#include "db/provider/ado/VariantText.h"
#include "platform/win32/Com.h"
#include "platform/win32/Utf.h"

namespace tn::ado {
namespace {

constexpr int kDBTimeStamp = 135;  // adDBTimeStamp
constexpr int kNoCurrentRecord = 3021;

const char* const kMakeTable[] = {
    "DROP TABLE IF EXISTS Sys_Reg",
    "CREATE TABLE Sys_Reg (CompanyName VARCHAR(50), SeatCount INTEGER, Discount DOUBLE, "
    "Offset SMALLINT, LastRun TIMESTAMP, Logo BLOB)",
    "INSERT INTO Sys_Reg VALUES ('Harbour View', 12, 0.125, -3, '2020-02-29 13:45:00', x'00ff')",
};

const struct {
  const char* name;
  std::vector<int> types;  // what ADO may call the column's SQL type
  const char* value;
} kColumns[] = {
    // Wine's ADO passes on OLE DB's DBTYPE_STR (adChar) for VARCHAR; Windows' says adVarChar.
    {"CompanyName", {adtype::Char, adtype::VarChar}, "Harbour View"},
    {"SeatCount", {adtype::Integer}, "12"},
    {"Discount", {adtype::Double}, "0.125"},
    {"Offset", {adtype::SmallInt}, "-3"},
    {"LastRun", {kDBTimeStamp}, "2020-02-29 13:45:00"},
    {"Logo", {adtype::Binary, adtype::VarBinary, adtype::LongVarBinary}, "00ff"},
};

void ExpectFailure(const std::function<void()>& step, std::int32_t number, const char* what) {
  try {
    step();
    ADD_FAILURE() << what << " went through";
  } catch (const Failure& f) {
    EXPECT_EQ(f.Number(), number) << what << ": " << f.Description();
  }
}

class AdoOdbc : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(com_.Result()));
    const char* dsn = std::getenv("TN_ODBC_DSN");
    if (dsn == nullptr) GTEST_SKIP() << "no ODBC data source: tests/win/run.sh sets one up";
    connectionString_ = std::string("Provider=MSDASQL;Data Source=") + dsn;
    MakeTable();
  }

  // The table, through ADO's own connection: the binding has no operation to run a statement.
  void MakeTable() {
    auto cn = NewConnection();
    win32::Bstr cs(win32::Widen(connectionString_)), none(L"");
    Check(cn->Open(cs.Get(), none.Get(), none.Get(), -1), cn.Get());
    for (const char* statement : kMakeTable) {
      win32::Bstr text(win32::Widen(statement));
      win32::Variant affected;
      win32::ComPtr<com::Recordset> result;
      Check(cn->Execute(text.Get(), affected.Put(), 1 /* adCmdText */, result.Put()), cn.Get());
    }
    Check(cn->Close(), cn.Get());
  }

  // A read/write connection of the binding to the test's file.
  std::unique_ptr<db::Connection> Connect() {
    auto cn = provider_->CreateConnection();
    cn->ErrorsClear();
    cn->SetMode(3);
    cn->Open(connectionString_, "", "", -1);
    return cn;
  }

  win32::ComApartment com_;
  std::string connectionString_;
  std::unique_ptr<db::Provider> provider_ = MakeProvider();
};

TEST_F(AdoOdbc, DescribesTheSettingsTableAndConvertsByItsTypes) {
  auto cn = Connect();
  ASSERT_TRUE(cn->IsOpen());

  // The query runs on the file: a table it lacks is refused.
  EXPECT_THROW(provider_->CreateRecordset()->Open("SELECT * FROM NoSuchTable", *cn, 2, 2, -1),
               Failure);

  auto rs = provider_->CreateRecordset();
  rs->Open(test::kSysRegQuery, *cn, 2, 2, -1);
  ASSERT_EQ(rs->FieldCount(), static_cast<int>(std::size(kColumns)));
  for (int i = 0; i < rs->FieldCount(); ++i) {
    const auto& c = kColumns[i];
    EXPECT_EQ(rs->FieldName(i), c.name);
    const int type = FieldTypeAt(*rs, i).type;
    EXPECT_NE(std::find(c.types.begin(), c.types.end(), type), c.types.end())
        << c.name << " is of ADO type " << type;
  }
  // What a field is given is the text converted to the field's type, which ADO told: no row is
  // needed for that. A type the binding does not convert keeps the text.
  EXPECT_EQ(rs->Converted("SeatCount", "89.5"), "90");  // half to even
  EXPECT_EQ(rs->Converted("Offset", "-2.5"), "-2");
  EXPECT_EQ(rs->Converted("Discount", "0.1"), "0.1");
  EXPECT_EQ(rs->Converted("LastRun", "2020-02-29 13:45:00"), "2020-02-29 13:45:00");
  ExpectFailure([&] { rs->Converted("SeatCount", "twelve"); }, -2147217887,
                "a text that is no number");

  // Closed, the recordset can be opened again; closed, the connection serves no recordset.
  rs->Close();
  rs->Open(test::kSysRegQuery, *cn, 2, 2, -1);
  EXPECT_EQ(rs->FieldCount(), static_cast<int>(std::size(kColumns)));
  rs->Close();
  cn->Close();
  EXPECT_FALSE(cn->IsOpen());
  ExpectFailure([&] { rs->Open(test::kSysRegQuery, *cn, 2, 2, -1); }, db::adoerr::InvalidConnection,
                "a recordset on the closed connection");
}

TEST_F(AdoOdbc, ReadsTheRowWritesItByTypeAndReadsItBack) {
  auto cn = Connect();
  ASSERT_TRUE(cn->IsOpen());
  auto rs = provider_->CreateRecordset();
  rs->Open(test::kSysRegQuery, *cn, 2, 2, -1);
  if (rs->Eof()) {
    // The table has its row: only this system's ADO can have lost it. Where it stops, it must
    // stop with ADO's own failures.
    ExpectFailure([&] { rs->GetValue(0); }, kNoCurrentRecord, "Value without a row");
    ExpectFailure([&] { rs->SetValue("Discount", "0.5"); }, kNoCurrentRecord,
                  "Value := without a row");
    ExpectFailure([&] { rs->Update(); }, E_NOTIMPL, "Update");
    GTEST_SKIP() << "this system's ADO fetched no row from the ODBC provider (EOF at once, Value "
                    "3021, Update E_NOTIMPL): the row's values, their typed write-back and the "
                    "read-back are not checked here";
  }
  for (int i = 0; i < rs->FieldCount(); ++i)
    EXPECT_EQ(rs->GetValue(i), db::FieldValue(kColumns[i].value)) << kColumns[i].name;
  rs->SetValue("Discount", "0.5");
  rs->SetValue("SeatCount", "13.5");  // written as its column takes it: 14, half to even
  rs->Update();
  rs->Close();
  rs->Open(test::kSysRegQuery, *cn, 2, 2, -1);
  ASSERT_FALSE(rs->Eof());
  EXPECT_EQ(rs->GetValue(1), db::FieldValue("14"));
  EXPECT_EQ(rs->GetValue(2), db::FieldValue("0.5"));
  EXPECT_EQ(rs->GetValue(0), db::FieldValue("Harbour View"));  // a column not written kept
  rs->Close();
  cn->Close();
}

}  // namespace
}  // namespace tn::ado
