// The fixtures from another Jet writer, read through the provider interface, through jetdump
// and at the engine's level: passwords, every Sys_Reg row as its README gives it, and every
// value's text converting back to the bytes it came from.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>

#include "Command.h"
#include "Connections.h"
#include "EngineRows.h"
#include "Files.h"
#include "FixtureRows.h"
#include "PlatformFiles.h"
#include "ScopedDrive.h"
#include "SharedData.h"
#include "base/Failure.h"
#include "db/provider/Provider.h"
#include "jet/Database.h"
#include "jet/LongValue.h"
#include "values/Values.h"

namespace tn::jet {
namespace {

using test::Fixture;
using test::JetConnection;
using test::QuoteArg;
using test::RunCommand;

constexpr const char* kPassword = "7391";

using Row = test::Fields;

struct FixtureCase {
  std::string file;
  std::string password;
  std::optional<Row> row;  // nothing: the table has no row
  bool anyOrder = false;   // columns compared by name only
};

std::vector<FixtureCase> Cases() {
  return {
      {"installed.mdb", kPassword, test::kInstalledFixtureRow},
      {"release.mdb", kPassword, test::kReleaseFixtureRow},
      {"sysreg-norow.mdb", kPassword, std::nullopt},
      {"sysreg-nulls.mdb", kPassword,
       test::Changed(test::kInstalledFixtureRow, {{"LicenceKey", std::nullopt},
                                                  {"SeatCount", std::nullopt},
                                                  {"InstallDate", std::nullopt},
                                                  {"Notes", std::nullopt}})},
      {"release-missing-column.mdb", kPassword,
       test::Without(test::kReleaseFixtureRow, {"LicenceKey", "ReleaseChannel"}), true},
      {"nopassword.mdb", "", test::kInstalledFixtureRow},
  };
}

class Fixtures : public ::testing::TestWithParam<FixtureCase> {
 protected:
  void SetUp() override {
    TN_NEED_SHARED(test::SharedDir(), Fixture(GetParam().file));
    drive_ = std::make_unique<test::ScopedDrive>(test::SharedDir() / "fixtures");
  }
  std::string WindowsPath() const { return "C:\\" + GetParam().file; }
  std::unique_ptr<test::ScopedDrive> drive_;
};

TEST_P(Fixtures, SysRegReadsAsTheReadmeSaysThroughTheRecordset) {
  const auto& c = GetParam();
  auto provider = MakeProvider(test::PlatformFiles());
  auto cn = provider->CreateConnection();
  cn->ErrorsClear();
  cn->SetMode(3);
  cn->Open(JetConnection(WindowsPath(), c.password), "", "", -1);
  auto rs = provider->CreateRecordset();
  rs->Open(test::kSysRegQuery, *cn, 2, 2, -1);
  if (!c.row) {
    EXPECT_TRUE(rs->Eof());
    EXPECT_EQ(rs->FieldCount(), 10);
    return;
  }
  ASSERT_FALSE(rs->Eof());
  ASSERT_EQ(rs->FieldCount(), static_cast<int>(c.row->size()));
  std::map<std::string, db::FieldValue> byName;
  for (int i = 0; i < rs->FieldCount(); ++i) byName[rs->FieldName(i)] = rs->GetValue(i);
  for (std::size_t i = 0; i < c.row->size(); ++i) {
    const auto& [name, value] = (*c.row)[i];
    if (!c.anyOrder) {
      EXPECT_EQ(rs->FieldName(static_cast<int>(i)), name);
    }
    ASSERT_TRUE(byName.count(name)) << name;
    EXPECT_EQ(byName[name], value) << name;
  }
  rs->Close();
  cn->Close();
}

TEST_P(Fixtures, WrongPasswordIsRefused) {
  const auto& c = GetParam();
  for (const std::string wrong : {"", "7392", "73910", "739", "TRL"}) {
    auto cn = MakeProvider(test::PlatformFiles())->CreateConnection();
    if (c.password.empty()) {
      // A file without a password has no wrong one: Jet opens it whatever is given.
      cn->Open(JetConnection(WindowsPath(), wrong), "", "", -1);
      EXPECT_TRUE(cn->IsOpen()) << wrong;
      cn->Close();
      continue;
    }
    try {
      cn->Open(JetConnection(WindowsPath(), wrong), "", "", -1);
      FAIL() << "opened with '" << wrong << "'";
    } catch (const Failure& f) {
      EXPECT_EQ(f.Number(), -2147217843);
      EXPECT_EQ(f.Description(), "Not a valid password.");
    }
    EXPECT_FALSE(cn->IsOpen());
  }
}

TEST_P(Fixtures, EveryValuesTextConvertsBackToTheSameBytes) {
  const auto& c = GetParam();
  Database db(OpenFileStore(Fixture(c.file), false, c.file), c.file, c.password);
  const TableDef def = db.OpenTable("sys_reg");
  const auto values = test::FirstRowValues(db, "sys_reg");
  if (!c.row) {
    EXPECT_FALSE(values);
    return;
  }
  ASSERT_TRUE(values);
  for (std::size_t i = 0; i < def.columns.size(); ++i) {
    if (!values->at(i)) continue;
    const std::string text = ValueToText(def.columns[i], db.Version(), *values->at(i));
    EXPECT_EQ(TextToValue(def.columns[i], db.Version(), text), *values->at(i))
        << def.columns[i].name << " = " << text;
  }
}

#ifdef TN_JETDUMP
// Standard output dropped, standard error kept; Windows' cmd (which runs popen's command in
// the Windows build) calls the null device NUL.
#ifdef _WIN32
constexpr const char* kDiscardStdout = " 2>&1 >NUL";
#else
constexpr const char* kDiscardStdout = " 2>&1 >/dev/null";
#endif

TEST(FixturesJetdump, InstalledRowPrintsInTheDocumentedFormats) {
  TN_NEED_SHARED(test::SharedDir(), Fixture("installed.mdb"));
  int status = -1;
  const std::string out = RunCommand(std::string(TN_JETDUMP) + " --password 7391 " +
                                         QuoteArg(Fixture("installed.mdb").string()) + " Sys_Reg",
                                     &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out,
            "{\"CompanyName\":\"Harbour View Dental Clinic\",\"LicenceKey\":\"TRL-4821-99XQ-0007\","
            "\"StationNo\":3,\"SeatCount\":12,\"Registered\":true,"
            "\"InstallDate\":\"2019-03-14T09:30:15\",\"MonthlyFee\":\"149.95\",\"TaxRate\":0.15,"
            "\"DataPath\":\"\\\\\\\\SERVER01\\\\TrellanData\\\\TrellanBE.mdb\","
            "\"Notes\":\"Installed by the practice manager.\\r\\nSecond workstation at "
            "reception.\"}\n");
  const std::string nulls =
      RunCommand(std::string(TN_JETDUMP) + " --password 7391 " +
                     QuoteArg(Fixture("sysreg-nulls.mdb").string()) + " SYS_REG",
                 &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(nulls.find("\"LicenceKey\":null,\"StationNo\":3,\"SeatCount\":null"), std::string::npos)
      << nulls;
}

TEST(FixturesJetdump, FailuresGoToStderrWithTheirNumber) {
  TN_NEED_SHARED(test::SharedDir(), Fixture("installed.mdb"));
  int status = 0;
  const std::string err =
      RunCommand(std::string(TN_JETDUMP) + " --password 1234 " +
                     QuoteArg(Fixture("installed.mdb").string()) + kDiscardStdout,
                 &status);
  EXPECT_NE(status, 0);
  EXPECT_EQ(err, "-2147217843 Not a valid password.\n");
}

// A front-end that lost its end (the page with the row, or part of a page): jetdump names the
// file and the damage and fails, where it used to print no row and succeed.
TEST(FixturesJetdump, FileCutShortIsDamageNotAnEmptyTable) {
  TN_NEED_SHARED(test::SharedDir(), Fixture("installed.mdb"));
  const auto size = std::filesystem::file_size(Fixture("installed.mdb"));
  const struct {
    const char* name;
    std::uintmax_t cut;  // bytes taken off the end
    const char* damage;
  } cases[] = {{"LastPage", 4096, "past the end of the file"},
               {"PartOfAPage", 100, "its size is not a whole number of pages"}};
  for (const auto& c : cases) {
    const test::TempDir folder;
    const auto file = folder.Path() / (std::string(c.name) + ".mdb");
    std::filesystem::copy_file(Fixture("installed.mdb"), file,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(file, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    std::filesystem::resize_file(file, size - c.cut);
    int status = 0;
    const std::string err = RunCommand(std::string(TN_JETDUMP) + " --password 7391 " +
                                           QuoteArg(file.string()) + " Sys_Reg" + kDiscardStdout,
                                       &status);
    EXPECT_NE(status, 0) << c.name;
    EXPECT_NE(err.find("The database file '" + file.string() + "' is damaged: "), std::string::npos)
        << c.name << ": " << err;
    EXPECT_NE(err.find(c.damage), std::string::npos) << c.name << ": " << err;
  }
}
#endif

INSTANTIATE_TEST_SUITE_P(Files, Fixtures, ::testing::ValuesIn(Cases()), [](const auto& info) {
  std::string name = info.param.file.substr(0, info.param.file.find('.'));
  for (auto& ch : name)
    if (ch == '-') ch = '_';
  return name;
});

}  // namespace
}  // namespace tn::jet
