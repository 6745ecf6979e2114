// What reaches the diagnostics log from the update: a failed open's message with the fixture's
// password in play logs no password, and a real file call that fails keeps its name and errno
// through the update's report, whose words stay as they were.
#include <gtest/gtest.h>
#ifdef _WIN32
#include "platform/win32/WinApi.h"
#endif

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <vector>

#include "Files.h"
#include "Scenario.h"
#include "SharedData.h"
#include "base/Failure.h"
#include "db/Connection.h"
#include "platform/Diagnostics.h"
#include "startup/state/State.h"

namespace tn::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFixturePassword = "7391";  // the fixtures' README

// A log in a folder of its own, switched off again when the test ends.
class LogOn {
 public:
  LogOn() : file_(dir_.Path() / "TnUpdater.log") { platform::SetDiagnosticsLog(file_); }
  ~LogOn() { platform::SetDiagnosticsLog({}); }
  std::string Text() const { return fs::exists(file_) ? ReadFile(file_) : ""; }

 private:
  TempDir dir_;
  fs::path file_;
};

// Each way the open fails with the fixture's password set: the provider's own failures on a real
// fixture's folder, and a provider that repeats the connection string, or the password alone.
TEST(DiagnosticsLog, AFailedOpenLogsItsMessageButNoPassword) {
  TN_NEED_SHARED(SharedDir(), Fixture("installed.mdb"));
  const struct {
    const char* name;
    const char* fileBytes;  // at the open's path; null: the fixture there, the open faulted
    const char* echo;       // the faulted open's description: "cs" repeats the connection string
  } cases[] = {
      {"MissingFile", "", nullptr},
      {"NotADatabase", "MZ not a database", nullptr},
      {"EchoesTheConnectionString", nullptr, "cs"},
      {"EchoesThePassword", nullptr, kFixturePassword},
  };
  auto backend = MakeJetBackend();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(*backend, kFixturePassword);
    if (c.fileBytes == nullptr) {
      fs::copy_file(Fixture("installed.mdb"), h.ws.HostPath(paths::Main));
      h.plan.Arm(Op::DbOpen, 1);
    } else if (*c.fileBytes != '\0') {
      h.ws.Put(paths::Main, c.fileBytes);
    }
    sDBPath = paths::Main;
    if (c.echo)
      h.plan.Describe(Op::DbOpen, c.echo == std::string("cs")
                                      ? "Cannot open with '" + db::ConnectionString() + "'"
                                      : std::string(c.echo));
    const LogOn log;
    EXPECT_FALSE(db::OpenDB());
    ASSERT_EQ(h.platform.Messages().size(), 1u);
    const std::string shown = h.platform.Messages()[0].text;
    const std::string text = log.Text();
    ASSERT_TRUE(text.ends_with("\n")) << text;
    std::istringstream line(text.substr(0, text.size() - 1));
    std::vector<std::string> fields;
    for (std::string field; std::getline(line, field, '\t');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 7u) << text;
    EXPECT_EQ(fields[1] + " " + fields[2], shown);
    EXPECT_EQ(text.find(kFixturePassword), std::string::npos) << text;
    EXPECT_EQ(shown.find(kFixturePassword), std::string::npos) << shown;
  }
}

// A folder in the staging copy's place (left by some other program): the update's report says
// what it always said, and keeps the call that failed behind it: on Linux the staging copy's
// exclusive open, on Windows the delete of what stands at its name.
TEST(DiagnosticsLog, TheUpdatesReportKeepsTheFailedCall) {
  auto backend = MakeTextBackend();
  Harness h(*backend);
  h.MakeFrontEnd(paths::Main, {{{"Seats", "long", "12"}}});
  h.MakeFrontEnd(paths::Release(h.ws, "Trellan.mde"), {{{"Seats", "long", "1"}}});
  h.ws.Put(paths::Release(h.ws, "OPT.MDB"), kNewOpt);
  h.ws.Put(paths::Opt, kOldOpt);
  const std::string staging = std::string(paths::Main) + ".new";
  const fs::path folder = h.ws.HostPath(staging);
  fs::create_directory(folder);
#ifdef _WIN32
  const std::string said = "Permission denied: " + folder.string();
  const SystemError expected{"DeleteFileW", folder.string(), SystemError::Kind::Win32,
                             ERROR_ACCESS_DENIED, ""};
#else
  const std::string said = "File already exists: " + staging;
  const SystemError expected{"open", folder.string(), SystemError::Kind::Errno, EEXIST,
                             "File exists"};
#endif

  const auto ended = h.Click(true);
  ASSERT_TRUE(ended) << "the update went through";
  EXPECT_EQ(ended->description, said);
  ASSERT_TRUE(ended->system);
  EXPECT_EQ(ended->system->call, expected.call);
  EXPECT_EQ(ended->system->on, expected.on);
  EXPECT_EQ(ended->system->kind, expected.kind);
  EXPECT_EQ(ended->system->code, expected.code);
  // Windows' words depend on the system's language.
  if (!expected.text.empty()) {
    EXPECT_EQ(ended->system->text, expected.text);
  }
  EXPECT_FALSE(ended->system->text.empty());
}

}  // namespace
}  // namespace tn::test
