// OpenDB and CloseDB: the connection string, the one caught failure and its message, and the
// open/closed states.
#include <gtest/gtest.h>

#include <filesystem>

#include "Harness.h"
#include "Scenario.h"
#include "base/Failure.h"
#include "db/Connection.h"
#include "db/SysReg.h"
#include "startup/state/State.h"
#include "update/FileSteps.h"

namespace tn::test {
namespace {

class ConnectionTest : public ::testing::Test, protected OnTextDb {};

// A read-only connection's string says so too (ADO's Mode=Read), for a provider that takes the
// mode from the string.
TEST_F(ConnectionTest, StringIsBuiltFromItsPiecesInOrder) {
  sDBPath = "C:\\Trellan\\Trellan.mde";
  DBPassword = "7391";
  const std::string readWrite =
      "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\Trellan\\Trellan.mde;"
      "Jet OLEDB:Database Password=7391;Persist Security Info=False";
  EXPECT_EQ(db::ConnectionString(), readWrite);
  EXPECT_EQ(db::ConnectionString(db::DBAccess::ReadWrite), readWrite);
  EXPECT_EQ(db::ConnectionString(db::DBAccess::Read), readWrite + ";Mode=Read");
}

// A connection opened read-only refuses the row's write with the provider's failure, the file
// as it was; the same file opened for writing takes it.
class ReadOnlyConnectionTest : public ::testing::TestWithParam<std::string> {
 protected:
  std::unique_ptr<Backend> backend = MakeBackend(GetParam());
  Harness h{*backend};
};

TEST_P(ReadOnlyConnectionTest, RefusesTheWriteAndLeavesTheFile) {
  h.MakeFrontEnd(paths::Main, {{{"Seats", "long", "12"}, {"Name", "text:20", "Kiosk"}}});
  const std::string before = h.ws.Bytes(paths::Main);
  sDBPath = paths::Main;
  ASSERT_TRUE(db::OpenDB(db::DBAccess::Read));
  db::ReadSysReg();
  ASSERT_EQ(aSysReg.size(), 2u);
  aSysReg[0].Value = "13";
  try {
    db::WriteSysReg();
    ADD_FAILURE() << "a read-only connection wrote";
  } catch (const Failure& f) {
    EXPECT_EQ(f.Number(), db::adoerr::Unspecified);
    EXPECT_NE(f.Description().find("read-only"), std::string::npos) << f.Description();
  }
  db::CloseDB();
  EXPECT_EQ(h.ws.Bytes(paths::Main), before);

  ASSERT_TRUE(db::OpenDB());
  db::WriteSysReg();
  db::CloseDB();
  EXPECT_EQ(h.RowOf(paths::Main).fields.at(0).second, db::FieldValue("13"));
}

INSTANTIATE_TEST_SUITE_P(Backends, ReadOnlyConnectionTest, ::testing::ValuesIn(BackendNames()),
                         [](const auto& info) { return info.param; });

struct FailedOpen {
  const char* name;
  bool makeFile;
  const char* fileBytes;  // written instead of a database when set
  const char* password;   // the DBPassword setting
  std::int32_t number;
};

void PrintTo(const FailedOpen& c, std::ostream* os) {
  *os << c.name;
}

class FailedOpenTest : public ConnectionTest, public ::testing::WithParamInterface<FailedOpen> {};

TEST_P(FailedOpenTest, ShowsNumberAndDescriptionOnceAndStaysClosed) {
  const auto& c = GetParam();
  if (c.makeFile) {
    if (c.fileBytes)
      h.ws.Put(paths::Main, c.fileBytes);
    else
      h.MakeFrontEnd(paths::Main, {{{"A", "long", "1"}}});
  }
  sDBPath = paths::Main;
  DBPassword = c.password;

  EXPECT_FALSE(db::OpenDB());
  EXPECT_FALSE(bDBOpen);
  ASSERT_EQ(h.platform.Messages().size(), 1u);
  const auto& m = h.platform.Messages()[0];
  EXPECT_EQ(m.icon, platform::Icon::Critical);
  EXPECT_TRUE(m.text.starts_with(std::to_string(c.number) + " ")) << m.text;
  EXPECT_GT(m.text.size(), std::to_string(c.number).size() + 1) << "no description";
  EXPECT_EQ(m.text.find(c.password), std::string::npos) << m.text;
  // Closed: the next step that needs the connection fails.
  EXPECT_FALSE(cnDB->IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedOpenTest,
                         ::testing::Values(FailedOpen{"WrongPassword", true, nullptr, "1111",
                                                      db::adoerr::NotValidPassword},
                                           FailedOpen{"MissingFile", false, nullptr, "2468",
                                                      db::adoerr::Unspecified},
                                           FailedOpen{"NotADatabase", true, "MZ not a database",
                                                      "2468", db::adoerr::Unspecified}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectionTest, OpensOnceAndClosesOnce) {
  h.MakeFrontEnd(paths::Main, {{{"A", "long", "1"}}});
  sDBPath = paths::Main;
  EXPECT_TRUE(db::OpenDB());
  sDBPath = paths::Client;  // not there: a second open would fail
  EXPECT_TRUE(db::OpenDB());
  EXPECT_EQ(h.plan.Calls(Op::DbOpen), 1);
  EXPECT_TRUE(bDBOpen);

  db::CloseDB();
  db::CloseDB();
  EXPECT_FALSE(bDBOpen);
  EXPECT_EQ(h.plan.Calls(Op::DbClose), 1);
  EXPECT_TRUE(h.platform.Messages().empty());
}

// A provider whose failures repeat what they were given, as some do: the connection string
// inside a text of its own, or (bare) nothing but the password.
class EchoProvider : public db::Provider {
 public:
  EchoProvider(std::string extra, bool bare) : extra_(std::move(extra)), bare_(bare) {}
  std::unique_ptr<db::Connection> CreateConnection() override {
    struct Echo : db::Connection {
      std::string extra;
      bool bare = false;
      void ErrorsClear() override {}
      void SetMode(int) override {}
      void Open(const std::string& cs, const std::string&, const std::string&, int) override {
        if (bare) throw Failure(-2147217843, DBPassword);
        throw Failure(-2147217843, "Cannot open with '" + cs + "'" + extra);
      }
      void Close() override {}
      bool IsOpen() const override { return false; }
      void CheckFile(const std::string&) override {}
    };
    auto c = std::make_unique<Echo>();
    c->extra = extra_;
    c->bare = bare_;
    return c;
  }
  std::unique_ptr<db::Recordset> CreateRecordset() override { return nullptr; }

 private:
  std::string extra_;
  bool bare_;
};

TEST(ConnectionPassword, NeverInTheMessage) {
  struct Case {
    std::string password;
    std::string extra;  // what else the provider's description repeats
    bool bare;          // the description is the password alone
    const char* expected;
  };
  const Case cases[] = {
      {"7391", "", false, "-2147217843 Cannot open with '****'"},
      {"s3cr;et", " Jet OLEDB:Database Password=s3cr;et", false,
       "-2147217843 Cannot open with '****' Jet OLEDB:Database Password=****"},
      {"p w", "", true, "-2147217843 ****"},
  };
  auto backend = MakeTextBackend();
  for (const auto& c : cases) {
    Harness h(*backend);
    EchoProvider echo(c.extra, c.bare);
    cnDB = echo.CreateConnection();
    sDBPath = paths::Main;
    DBPassword = c.password;
    EXPECT_FALSE(db::OpenDB());
    ASSERT_EQ(h.platform.Messages().size(), 1u);
    EXPECT_EQ(h.platform.Messages()[0].text, c.expected);
  }
}

// Only the connection string, its password piece and a text that is the password alone are
// masked: the password's digits elsewhere (a date, a path, a number) stay as they are.
TEST(ConnectionPassword, MasksOnlyWhatCarriesThePassword) {
  const std::string back = "C:\\rel\\Back202401011200\\TrellanBak.mde";
  struct Case {
    const char* password;
    std::string description;
    std::string expected;
  } cases[] = {
      {"2024", "2024", "****"},
      {"2024", "File not found: " + back, "File not found: " + back},
      {"2024", "Error 2024 in row 12024", "Error 2024 in row 12024"},
      {"2024", "bad piece Jet OLEDB:Database Password=2024;",
       "bad piece Jet OLEDB:Database Password=****;"},
      {"2024", " 2024", " 2024"},
      {"", "Jet OLEDB:Database Password=;", "Jet OLEDB:Database Password=;"},
  };
  auto backend = MakeTextBackend();
  Harness h(*backend);
  sDBPath = paths::Main;
  for (const auto& c : cases) {
    DBPassword = c.password;
    EXPECT_EQ(db::WithoutPassword(c.description), c.expected) << c.description;
    EXPECT_EQ(db::WithoutPassword("at " + db::ConnectionString() + "."), "at ****.");
    EXPECT_EQ(db::WithoutPassword("at " + db::ConnectionString(db::DBAccess::Read) + "."),
              "at ****.");
  }
}

// Whatever a failing step's description repeats of the connection, the report that ends the
// program does not carry the password: neither a failure of the capture nor one of the restore
// into the staged front-end, whose connection names the staging file.
TEST(ConnectionPassword, NeverInTheReportOfAFailedUpdate) {
  const std::string staging = update::StagingName(paths::Main);
  const struct {
    Op op;
    int nth;
    std::string path;    // the file the connection is on when the step fails
    std::string masked;  // what the report shows of that connection string
  } steps[] = {{Op::RsOpen, 1, paths::Main, "Failed with '****'"},
               {Op::CopyFile, 2, paths::Main, "Failed with '****'"},
               // A failed open shows its message while on the staging file.
               {Op::DbOpen, 2, staging, "Failed with '****'"},
               // Reported once the update is back on the installed path: the staging file's
               // connection string is no longer the current one, so its password piece is masked.
               {Op::SetValue, 1, staging, "Jet OLEDB:Database Password=****;"}};
  auto backend = MakeTextBackend();
  for (const auto& step : steps) {
    Harness h(*backend, "7391");
    h.MakeFrontEnd(paths::Main, {{{"Seats", "long", "12"}}});
    h.MakeFrontEnd(paths::Release(h.ws, "Trellan.mde"), {{{"Seats", "long", "1"}}});
    h.plan.Arm(step.op, step.nth);
    sDBPath = step.path;
    h.plan.Describe(step.op, "Failed with '" + db::ConnectionString() + "'");
    const auto ended = h.Click(true);
    ASSERT_TRUE(ended) << OpName(step.op);
    // Everything the user is shown: the report, and a failed open's own message before it.
    std::string shown = ended->description;
    for (const auto& m : h.platform.Messages()) shown += "\n" + m.text;
    EXPECT_EQ(shown.find("7391"), std::string::npos) << shown;
    EXPECT_NE(shown.find(step.masked), std::string::npos) << shown;
  }
}

// A password that also occurs in the backup folder's stamp: the report that says where the
// previous front-end lies names that folder as it is.
TEST(ConnectionPassword, ReportNamesTheBackupFolderWhateverThePassword) {
  auto backend = MakeTextBackend();
  Harness h(*backend, "2024");
  h.MakeFrontEnd(paths::Main, {{{"Seats", "long", "12"}}});
  h.MakeFrontEnd(paths::Release(h.ws, "Trellan.mde"), {{{"Seats", "long", "1"}}});
  sBackPath = h.ws.AppPath() + "\\Back202401011200";
  std::filesystem::create_directory(h.ws.HostPath(sBackPath));
  TearReplace(h, false);
  h.plan.Arm(Op::CopyFile, 2);  // the put-back (the backup is a second name, no copy)
  const auto ended = h.Click(true);
  ASSERT_TRUE(ended);
  const std::string backup = sBackPath + "\\TrellanBak.mde";
  EXPECT_TRUE(ended->description.ends_with(" it is in " + backup + ".")) << ended->description;
  EXPECT_TRUE(h.ws.Exists(backup));
}

}  // namespace
}  // namespace tn::test
