// The failed call behind a file failure of the Linux platform and the diagnostics log that
// records it: the user's message as it always was, the call, errno and its text beside it, and
// a log only where the settings file asks for one.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <regex>
#include <sstream>
#include <vector>

#include "Files.h"
#include "base/Failure.h"
#include "platform/Diagnostics.h"
#include "platform/Settings.h"
#include "platform/linux/LinuxPlatform.h"

namespace tn::platform {
namespace {

namespace fs = std::filesystem;
using tn::test::ReadFile;
using tn::test::TempDir;

// No file system takes a name this long (NAME_MAX is 255): the call itself refuses it, as root
// too, where rights would not.
const std::string kLong(300, 'n');

class DiagnosticsTest : public ::testing::Test {
 protected:
  DiagnosticsTest() { source_ = "C:\\" + t_.File("c/source.mde", "release").filename().string(); }
  ~DiagnosticsTest() override {
    SetDiagnosticsLog({});
    SetDiagnosticsScrub(nullptr);
  }

  // The failure f throws; the test fails when it throws none.
  static Failure Thrown(const std::function<void()>& f) {
    try {
      f();
    } catch (const Failure& e) {
      return e;
    }
    ADD_FAILURE() << "nothing failed";
    return Failure(0, "");
  }

  // The log switched on (or off) as the program does it from its settings file's text.
  void SwitchLogAsSettingsSay(const std::string& settingsText) {
    const Settings settings = ParseSettings(settingsText);
    SetDiagnosticsLog(os_.NativePath(DiagnosticsLogPath(os_.AppPath(), settings.diagnosticsLog)));
  }

  std::vector<fs::path> FilesUnder() const {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(t_.Path())) files.push_back(e.path());
    return files;
  }

  TempDir t_;
  std::string source_;
  LinuxPlatform os_{{{{'C', t_.Folder("c")}}, t_.Folder("rel"), t_.Path() / "lock"}};
};

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

// A real call that fails: the message names the number and the Windows path as before, and the
// call, the host path it acted on, errno and strerror's words come with it.
TEST_F(DiagnosticsTest, AFailedCallKeepsItsNameErrnoAndText) {
  const struct {
    const char* name;
    std::function<void(LinuxPlatform&, const std::string& source)> act;
    const char* call;
  } cases[] = {
      {"MakeFolder", [](LinuxPlatform& os, auto&) { os.MakeFolder("C:\\" + kLong); }, "mkdir"},
      {"CopyFile", [](LinuxPlatform& os, auto& s) { os.CopyFile(s, "C:\\" + kLong); }, "rename"},
      {"ReplaceFile", [](LinuxPlatform& os, auto& s) { os.ReplaceFile(s, "C:\\" + kLong); },
       "rename"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Failure f = Thrown([&] { c.act(os_, source_); });
    EXPECT_EQ(f.Number(), error::PathFileAccess);
    EXPECT_EQ(f.Description(), "Path/File access error: C:\\" + kLong);
    ASSERT_TRUE(f.System());
    EXPECT_EQ(f.System()->call, c.call);
    EXPECT_EQ(f.System()->on, (t_.Path() / "c" / kLong).string());
    EXPECT_EQ(f.System()->kind, SystemError::Kind::Errno);
    EXPECT_EQ(f.System()->code, ENAMETOOLONG);
    EXPECT_EQ(f.System()->text, "File name too long");
    EXPECT_EQ(ReportText(f), "Run-time error '75':\n\nPath/File access error: C:\\" + kLong);
  }
  EXPECT_EQ(ReadFile(t_.Path() / "c" / "source.mde"), "release") << "the source was moved";
}

// Without the setting nothing is written anywhere; with it, each failure shown is a line of the
// log named (relative to the program's folder, or a Windows path on a mapped drive).
TEST_F(DiagnosticsTest, TheLogIsWrittenOnlyWhereTheSettingsNameIt) {
  const Failure failed = Thrown([&] { os_.MakeFolder("C:\\" + kLong); });
  const auto before = FilesUnder();
  SwitchLogAsSettingsSay("[Database]\nPassword=2468\n");
  LogShownFailure(failed);
  EXPECT_EQ(FilesUnder(), before);

  t_.Folder("c/logs");
  const struct {
    const char* setting;
    fs::path file;
  } cases[] = {
      {"TnUpdater.log", t_.Path() / "rel" / "TnUpdater.log"},
      {"C:\\logs\\updater.log", t_.Path() / "c" / "logs" / "updater.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    SwitchLogAsSettingsSay(std::string("[diagnostics]\nlog = ") + c.setting + "\n");
    LogShownFailure(failed);
    LogShownFailure(Failure(error::Internal, "Internal error: second"));
    std::istringstream log(ReadFile(c.file));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    const auto first = Fields(lines[0]);
    ASSERT_EQ(first.size(), 7u) << lines[0];
    EXPECT_TRUE(std::regex_match(first[0], std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
        << first[0];
    EXPECT_EQ(std::vector(first.begin() + 1, first.end()),
              (std::vector<std::string>{"75", "Path/File access error: C:\\" + kLong, "mkdir",
                                        (t_.Path() / "c" / kLong).string(), "errno 36",
                                        "File name too long"}));
    const auto second = Fields(lines[1]);
    EXPECT_EQ(std::vector(second.begin() + 1, second.end()),
              (std::vector<std::string>{"51", "Internal error: second", "-", "-", "-", "-"}));
  }
}

// Each failure is one line, whatever its texts hold; each text passes the scrub.
TEST(DiagnosticsLine, OneLinePerFailureEachTextScrubbed) {
  SetDiagnosticsScrub([](std::string s) {
    for (auto at = s.find("s3cret"); at != std::string::npos; at = s.find("s3cret"))
      s.replace(at, 6, "****");
    return s;
  });
  const struct {
    Failure failure;
    const char* line;
  } cases[] = {
      {Failure(3704, "two\nlines\tand a tab\r"), "T\t3704\ttwo\\nlines and a tab\t-\t-\t-\t-"},
      {Failure(70, "Permission denied: s3cret",
               {"CopyFileW", "C:\\s3cret\\x", SystemError::Kind::Win32, 5, "Access is denied."}),
       "T\t70\tPermission denied: ****\tCopyFileW\tC:\\****\\x\tWin32 error 5\tAccess is denied."},
      {Failure(-2147467259, "Unspecified error",
               {"Open", "", SystemError::Kind::HResult, -2147467259, ""}),
       "T\t-2147467259\tUnspecified error\tOpen\t-\tHRESULT 0x80004005\t-"},
  };
  for (const auto& c : cases) EXPECT_EQ(DiagnosticsLine(c.failure, "T"), c.line);
  SetDiagnosticsScrub(nullptr);
}

}  // namespace
}  // namespace tn::platform
