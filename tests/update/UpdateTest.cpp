// Both update commands run to their end on a workstation: what lands where, which row the new
// front-end holds, which support databases change, and in what order the steps run.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>

#include "BackendTest.h"
#include "Connections.h"
#include "OpenFiles.h"
#include "Recordsets.h"
#include "Scenario.h"
#include "base/Failure.h"
#include "startup/state/State.h"
#include "ui/Form1.h"

namespace tn::test {
namespace {

using Kind = bool;  // true: main, false: client
constexpr Kind kMain = true;
constexpr Kind kClient = false;

struct UpdateCase {
  const char* name;
  Kind kind;
  Scenario scenario;
  Fields row;           // the new front-end's Sys_Reg row; none when it has no row
  const char* listing;  // Text1 after the capture
  bool asReleased;      // the new front-end is the release's file byte for byte
};

void PrintTo(const UpdateCase& c, std::ostream* os) {
  *os << c.name;
}

Scenario With(void (*change)(Scenario&)) {
  Scenario s;
  change(s);
  return s;
}

// Nulls in the installed row, of a text, a number, a date, a memo and a currency, each over a
// value of the release's row.
void InstallNulls(Scenario& s) {
  for (auto& c : s.installed.columns)
    if (c.name == "LicenceKey" || c.name == "SeatCount" || c.name == "InstallDate" ||
        c.name == "Notes" || c.name == "MonthlyFee")
      c.value = std::nullopt;
}
const Fields kNullsRow = Changed(kCarriedRow, {{"LicenceKey", std::nullopt},
                                               {"SeatCount", std::nullopt},
                                               {"InstallDate", std::nullopt},
                                               {"MonthlyFee", std::nullopt},
                                               {"Notes", std::nullopt}});
const char* const kNullsListing =
    "CompanyName   Harbour View Dental Clinic\r\n"
    "LicenceKey   \r\n"
    "StationNo   3\r\n"
    "SeatCount   \r\n"
    "Registered   True\r\n"
    "InstallDate   \r\n"
    "MonthlyFee   \r\n"
    "TaxRate   0.15\r\n"
    "DataPath   \\\\SERVER01\\TrellanData\\TrellanBE.mdb\r\n"
    "Notes   \r\n"
    "ProxyHost   \r\n";

const UpdateCase kUpdateCases[] = {
    {"Main", kMain, {}, kCarriedRow, kInstalledListing, false},
    {"Client", kClient, {}, kCarriedRow, kInstalledListing, false},
    {"MainReleaseWithoutTemp", kMain, With([](Scenario& s) { s.releaseTemp = false; }), kCarriedRow,
     kInstalledListing, false},
    {"ClientReleaseWithoutTemp", kClient, With([](Scenario& s) { s.releaseTemp = false; }),
     kCarriedRow, kInstalledListing, false},
    {"MainNoTempInstalled", kMain, With([](Scenario& s) { s.oldTemp = false; }), kCarriedRow,
     kInstalledListing, false},
    {"MainNoSupplierDatabaseYet", kMain, With([](Scenario& s) { s.oldOpt = false; }), kCarriedRow,
     kInstalledListing, false},
    // Nothing captured: nothing is written, the release's file goes in as it ships, with a row
    // or without one.
    {"InstalledTableWithoutRow", kMain, With([](Scenario& s) { s.installedRow = false; }),
     kReleaseRow, "", true},
    {"BothTablesWithoutRow",
     kMain,
     With([](Scenario& s) {
       s.installedRow = false;
       s.releaseRow = false;
     }),
     {},
     "",
     true},
    {"NullsCarriedOver", kMain, With(InstallNulls), kNullsRow, kNullsListing, false},
    {"ClientNullsCarriedOver", kClient, With(InstallNulls), kNullsRow, kNullsListing, false},
};

class UpdateTest : public ::testing::TestWithParam<std::tuple<std::string, UpdateCase>> {
 protected:
  void SetUp() override {
    backend = MakeBackend(std::get<0>(GetParam()));
    h = std::make_unique<Harness>(*backend);
  }
  std::unique_ptr<Backend> backend;
  std::unique_ptr<Harness> h;
};

TEST_P(UpdateTest, ReplacesTheFrontEndAndCarriesTheRowOver) {
  const UpdateCase& c = std::get<1>(GetParam());
  const Scenario& s = c.scenario;
  Build(*h, s);
  const char* installed = c.kind == kMain ? paths::Main : paths::Client;
  const char* other = c.kind == kMain ? paths::Client : paths::Main;
  const char* releaseName = c.kind == kMain ? "Trellan.mde" : "TrellanNWClient.mde";
  const std::string oldBytes = h->ws.Fingerprint(installed);
  const std::string otherBytes = h->ws.Fingerprint(other);
  const std::string releaseBytes = h->ws.Fingerprint(paths::Release(h->ws, releaseName));

  const auto ended = h->Click(c.kind);
  ASSERT_FALSE(ended) << ended->number << " " << ended->description;

  const std::vector<Message> success{{"Update Successfully. ", platform::Icon::Information}};
  EXPECT_EQ(h->platform.Messages(), success);
  const std::string backupName = c.kind == kMain ? "TrellanBak.mde" : "TrellanNWBak.mde";
  EXPECT_EQ(h->ws.BackupNames(), std::vector<std::string>{backupName});
  EXPECT_EQ(h->ws.Fingerprint(h->ws.BackPath() + "\\" + backupName), oldBytes);
  const Row row = h->RowOf(installed);
  EXPECT_EQ(row.found, !c.row.empty());
  EXPECT_EQ(row.fields, c.row);
  EXPECT_EQ(h->ws.Fingerprint(installed) == releaseBytes, c.asReleased);
  EXPECT_EQ(h->ws.Fingerprint(other), otherBytes) << "the other front-end was touched";

  // The supplier database belongs to the main update; the temporary one to both, when the
  // release carries it.
  ExpectSupport(*h, paths::Opt, c.kind == kMain ? kNewOpt : s.oldOpt ? kOldOpt : nullptr);
  ExpectSupport(*h, paths::Temp, s.releaseTemp ? kNewTemp : s.oldTemp ? kOldTemp : nullptr);

  // The listing shows the captured row, or nothing when there was none.
  EXPECT_EQ(h->View().text1_, c.listing);
  EXPECT_FALSE(bDBOpen);
  EXPECT_EQ(h->View().busy_, (std::vector<bool>{true, false}));
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateTest,
                         ::testing::Combine(::testing::ValuesIn(BackendNames()),
                                            ::testing::ValuesIn(kUpdateCases)),
                         BackendCaseName());

class UpdateRunTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    Build(*h, {});
  }
  // Sets one column of a front-end's row through the provider, as Trellan would.
  void SetColumn(const std::string& file, const std::string& name, const std::string& value) {
    WriteFirstRow(backend->Provider(), JetConnection(file, h->password), "Sys_Reg",
                  {{name, value}});
  }
};

TEST_P(UpdateRunTest, TwoMainUpdatesNumberTheSecondBackupAndCarryTheFirstNewRow) {
  ASSERT_FALSE(h->Click(kMain));
  const std::string firstNew = h->ws.Fingerprint(paths::Main);
  // Between the two updates the installation changes one of its values.
  SetColumn(paths::Main, "SeatCount", "20");
  const std::string changed = h->ws.Fingerprint(paths::Main);
  ASSERT_NE(changed, firstNew);

  ASSERT_FALSE(h->Click(kMain));
  EXPECT_EQ(h->ws.BackupNames(), (std::vector<std::string>{"TrellanBak.mde", "TrellanBak1.mde"}));
  EXPECT_EQ(h->ws.Fingerprint(h->ws.BackPath() + "\\TrellanBak1.mde"), changed);
  EXPECT_EQ(h->RowOf(paths::Main).fields, Changed(kCarriedRow, {{"SeatCount", "20"}}));
  EXPECT_EQ(h->platform.Messages().size(), 2u);
}

TEST_P(UpdateRunTest, BothKindsShareTheBackupFolderAndOnlyMainTouchesTheSupplier) {
  const std::string client = h->ws.Fingerprint(paths::Client);
  const std::string main = h->ws.Fingerprint(paths::Main);
  ASSERT_FALSE(h->Click(kClient));
  EXPECT_EQ(h->ws.Bytes(paths::Opt), kOldOpt);
  EXPECT_EQ(h->ws.Bytes(paths::Temp), kNewTemp);
  ASSERT_FALSE(h->Click(kMain));
  EXPECT_EQ(h->ws.Bytes(paths::Opt), kNewOpt);
  EXPECT_EQ(h->ws.BackupNames(), (std::vector<std::string>{"TrellanBak.mde", "TrellanNWBak.mde"}));
  EXPECT_EQ(h->ws.Fingerprint(h->ws.BackPath() + "\\TrellanNWBak.mde"), client);
  EXPECT_EQ(h->ws.Fingerprint(h->ws.BackPath() + "\\TrellanBak.mde"), main);
}

// The steps in their order, with the event pumps where they belong: the capture's own pump,
// the main update's pump before the backup, and the pump after it.
TEST_P(UpdateRunTest, StepsRunInOrderWithTheirEventPumps) {
  for (Kind kind : {kMain, kClient}) {
    h->plan.ClearLog();
    ASSERT_FALSE(h->Click(kind));
    std::vector<std::string> steps;
    for (const auto& e : h->plan.Entries()) {
      const std::string op = e.substr(0, e.find(' '));
      if (op == "FileExists" || op == "EntryExists" || op == "SetValue") continue;
      steps.push_back(op);
    }
    // The new front-end takes its row under a staging name and is read back; only then does it
    // replace the installed one, and every file is flushed before the step after it.
    std::vector<std::string> expected{"LockFolder", "DbOpen",  "PumpEvents",
                                      "RsOpen",     "RsClose", "DbClose"};
    if (kind == kMain) expected.push_back("PumpEvents");
    // The backup folder's name is flushed into the release folder before the backup goes in.
    // The backup is a second name, made once the staged file is whole and flushed, while no
    // other process has the installed file open, after that file's own flush, and its folder
    // flushed before the replace.
    for (const char* s : {"FlushFolder", "CanLink",  "PumpEvents",  "DeleteFile",  "CopyFile",
                          "DbOpen",      "RsOpen",   "RsUpdate",    "RsClose",     "RsOpen",
                          "RsClose",     "DbCheck",  "DbClose",     "FlushFile",   "HoldAlone",
                          "FlushFile",   "LinkFile", "FlushFolder", "ReplaceFile", "FlushFolder"})
      expected.push_back(s);
    // Each support database is copied (flushed by the copy) under its staging name, then takes
    // its name.
    const std::vector<std::string> support{"DeleteFile", "CopyFile", "ReplaceFile", "FlushFolder"};
    if (kind == kMain) expected.insert(expected.end(), support.begin(), support.end());
    expected.insert(expected.end(), support.begin(), support.end());
    expected.push_back("MessageBox");
    EXPECT_EQ(steps, expected) << (kind == kMain ? "main" : "client");
  }
}

#ifndef _WIN32
// The Linux build holds the replaced front-end; the Windows build holds nothing.

ino_t InodeOf(const std::filesystem::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The front-end an update replaced keeps its blocks after the update (freeing them is not the
// user's wait) until the next update, which needs the space, or the window's unload.
TEST_P(UpdateRunTest, TheReplacedFrontEndIsLetGoByTheNextUpdateAndTheWindow) {
  h->plan.RefuseLinks();  // a backup made as a second name keeps the blocks itself
  const ino_t first = InodeOf(h->ws.HostPath(paths::Main));
  ASSERT_FALSE(h->Click(kMain));
  EXPECT_EQ(OpenUnnamed(first), 1);
  const ino_t second = InodeOf(h->ws.HostPath(paths::Main));
  ASSERT_FALSE(h->Click(kMain));
  EXPECT_EQ(OpenUnnamed(first), 0);
  EXPECT_EQ(OpenUnnamed(second), 1);
  ui::ActiveForm1()->Unload();
  EXPECT_EQ(OpenUnnamed(second), 0);
}

// A support copy that finds the disk full while the replaced front-end still holds its blocks
// gets them and is tried once more; a second full disk is the update's failure. The copies of
// a main update: backup, staging file, OPT.MDB, TNTMP.MDB.
TEST_P(UpdateRunTest, ASupportCopyOnAFullDiskGetsTheReplacedFrontEndsSpace) {
  struct Case {
    const char* name;
    std::vector<int> fullAt;  // the CopyFile calls that find the disk full
    bool succeeds;
  };
  const Case cases[] = {{"OptOnce", {3}, true},
                        {"TempOnce", {4}, true},
                        {"OptTwice", {3, 4}, false},
                        {"OptThenTemp", {3, 5}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    h.reset();  // one harness at a time: each installs the program's state
    h = std::make_unique<Harness>(*backend);
    h->plan.RefuseLinks();  // a backup made as a second name keeps the blocks itself
    Build(*h, {});
    for (int n : c.fullAt) h->plan.Arm(Op::CopyFile, n);
    h->plan.Number(Op::CopyFile, error::DiskFull);
    const ino_t old = InodeOf(h->ws.HostPath(paths::Main));
    const auto ended = h->Click(kMain);
    EXPECT_EQ(ended.has_value(), !c.succeeds);
    if (ended) {
      EXPECT_EQ(ended->number, error::DiskFull);
    }
    EXPECT_EQ(OpenUnnamed(old), 0);  // let go before the copy was tried again
    if (c.succeeds) {
      EXPECT_EQ(h->ws.Bytes(paths::Opt), kNewOpt);
      EXPECT_EQ(h->ws.Bytes(paths::Temp), kNewTemp);
    }
  }
}

#endif

INSTANTIATE_TEST_SUITE_P(Backends, UpdateRunTest, ::testing::ValuesIn(BackendNames()));

}  // namespace
}  // namespace tn::test
