// ReadSysReg and WriteSysReg: the capture, its listing in Text1, and the write back by name.
#include <gtest/gtest.h>

#include "Harness.h"
#include "base/Failure.h"
#include "db/Connection.h"
#include "db/SysReg.h"
#include "startup/state/State.h"

namespace tn::test {
namespace {

class SysRegTest : public ::testing::Test, protected OnTextDb {
 protected:
  void Open(const char* path) {
    sDBPath = path;
    ASSERT_TRUE(db::OpenDB());
  }
};

TEST_F(SysRegTest, CaptureListsEveryColumnAndKeepsNull) {
  h.MakeFrontEnd(paths::Main, {{{"CompanyName", "text:100", "Harbour View"},
                                {"Notes", "memo", "line one\r\nline two"},
                                {"LicenceKey", "text:30", std::nullopt},
                                {"SeatCount", "long", "12"}}});
  Open(paths::Main);
  db::ReadSysReg();

  const std::vector<SysRegField> expected{{"CompanyName", "Harbour View"},
                                          {"Notes", "line one\r\nline two"},
                                          {"LicenceKey", std::nullopt},
                                          {"SeatCount", "12"}};
  ASSERT_EQ(aSysReg.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(aSysReg[i].Name, expected[i].Name);
    EXPECT_EQ(aSysReg[i].Value, expected[i].Value) << expected[i].Name;
  }
  // A column a line, three spaces after the name; the memo's line break kept, Null empty.
  EXPECT_EQ(h.View().text1_,
            "CompanyName   Harbour View\r\n"
            "Notes   line one\r\nline two\r\n"
            "LicenceKey   \r\n"
            "SeatCount   12\r\n");
  // The capture begins with an event pump and leaves the recordset closed.
  EXPECT_EQ(h.plan.Entries().front(), "DbOpen");
  EXPECT_EQ(h.plan.Entries()[1], "PumpEvents");
  EXPECT_EQ(h.plan.Entries().back(), "RsClose");
}

TEST_F(SysRegTest, TableWithoutRowKeepsEarlierCaptureAndEmptiesText1) {
  h.MakeFrontEnd(paths::Main, {{{"A", "long", "1"}}, false});
  aSysReg = {{"Earlier", "value"}};
  Open(paths::Main);
  db::ReadSysReg();
  ASSERT_EQ(aSysReg.size(), 1u);
  EXPECT_EQ(aSysReg[0].Name, "Earlier");
  EXPECT_EQ(h.View().text1_, "");
}

TEST_F(SysRegTest, CaptureOnClosedConnectionFails) {
  sDBPath = paths::Main;  // no file: the open fails and is shown
  EXPECT_FALSE(db::OpenDB());
  try {
    db::ReadSysReg();
    FAIL() << "capture on a closed connection went through";
  } catch (const Failure& f) {
    EXPECT_EQ(f.Number(), db::adoerr::InvalidConnection);
  }
}

TEST_F(SysRegTest, WriteSetsNamedColumnsNullIncludedAndKeepsTheOthers) {
  h.MakeFrontEnd(paths::Main, {{{"Channel", "text:20", "stable"},
                                {"Seats", "long", "1"},
                                {"Key", "text:30", "DEMO"},
                                {"Notes", "memo", ""}}});
  aSysReg = {{"notes", "kept\r\nnotes"}, {"KEY", std::nullopt}, {"Seats", "12"}};
  Open(paths::Main);
  db::WriteSysReg();
  db::CloseDB();

  const Row row = h.RowOf(paths::Main);
  ASSERT_TRUE(row.found);
  const decltype(row.fields) expected{
      {"Channel", "stable"}, {"Seats", "12"}, {"Key", std::nullopt}, {"Notes", "kept\r\nnotes"}};
  EXPECT_EQ(row.fields, expected);
}

TEST_F(SysRegTest, WriteIntoTableWithoutRowWritesNothing) {
  h.MakeFrontEnd(paths::Main, {{{"Seats", "long", std::nullopt}}, false});
  const std::string before = h.ws.Fingerprint(paths::Main);
  aSysReg = {{"Seats", "12"}, {"Missing", "x"}};
  Open(paths::Main);
  db::WriteSysReg();
  EXPECT_EQ(h.ws.Fingerprint(paths::Main), before);
}

struct RefusedWrite {
  const char* name;
  SysRegField field;
  std::int32_t number;
};

void PrintTo(const RefusedWrite& c, std::ostream* os) {
  *os << c.name;
}

class RefusedWriteTest : public SysRegTest, public ::testing::WithParamInterface<RefusedWrite> {};

TEST_P(RefusedWriteTest, FailsWritesNothingAndClosesTheRecordset) {
  h.MakeFrontEnd(paths::Main, {{{"Seats", "long", "1"}, {"Key", "text:4", "DEMO"}}});
  const std::string before = h.ws.Fingerprint(paths::Main);
  aSysReg = {{"Key", "ABCD"}, GetParam().field};
  Open(paths::Main);
  try {
    db::WriteSysReg();
    FAIL() << "write went through";
  } catch (const Failure& f) {
    EXPECT_EQ(f.Number(), GetParam().number);
  }
  EXPECT_EQ(h.ws.Fingerprint(paths::Main), before);
  EXPECT_EQ(h.plan.Entries().back(), "RsClose");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedWriteTest,
    ::testing::Values(
        RefusedWrite{"ColumnTheNewTableLacks", {"Gone", "x"}, db::adoerr::ItemNotFound},
        RefusedWrite{"TextTheNumberRefuses", {"Seats", "twelve"}, db::adoerr::MultipleStep},
        RefusedWrite{"TextTooLong", {"Key", "ABCDE"}, db::adoerr::MultipleStep}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tn::test
