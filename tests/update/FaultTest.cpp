// Every file and database step of a main update made to fail in turn, through the platform's
// and the provider's decorators. After each, the files on disk must be what the failure table
// says, with the mends: a failure after the installed front-end was deleted puts the backup back,
// and no case leaves the installed path without a complete front-end.
#include <gtest/gtest.h>

#include <filesystem>

#include "Files.h"
#include "Scenario.h"
#include "base/Failure.h"
#include "startup/state/State.h"
#include "update/UpdateCommands.h"

namespace tn::test {
namespace {

enum class Front { Old, NewWithRow };
enum class Support { Old, New, Absent };

struct FaultCase {
  const char* name;
  Op op;
  int nth;
  CopyFault how;
  std::int32_t number;  // the failure that ends the program
  Front front;
  bool backup;  // the backup copy of the old file is in the backup folder
  Support opt, temp;
  bool putBack;      // the report says the previous front-end was put back
  bool openMessage;  // a failed open showed its own message first
  // The step is made on that way of backing up only (a backup's copy, the installed file's
  // flush before its second name).
  enum { Both, CopyOnly, LinkOnly } only = Both;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr auto B = CopyFault::Before;
constexpr auto P = CopyFault::Partial;
constexpr std::int32_t kInj = kInjectedNumber;
// After a failed open, the next step opens the recordset on the closed connection.
constexpr std::int32_t kClosedConnection = db::adoerr::InvalidConnection;

// Call numbers of a main update on the usual workstation, its backup a copy (links refused):
// CopyFile 1 the backup's copy (StartCopy), 2 staging file, 3 OPT.MDB's staging file, 4
// TNTMP.MDB's; NameCopy 1 the backup's naming; DeleteFile 1 a leftover staging file (none:
// ignored), 2 and 3 the same for OPT.MDB and TNTMP.MDB; FlushFile 1 staging file (each copy is
// flushed before it takes its name); ReplaceFile 1 front-end, 2 OPT.MDB, 3 TNTMP.MDB;
// FlushFolder 1 release folder (the backup folder's entry), 2 backup folder, 3 data folder after
// the replace, 4 supplier folder, 5 data folder; DbOpen and DbClose 1 capture, 2 restore; RsOpen
// 1 capture, 2 restore, 3 read-back; DbCheck 1 the new front-end's check; GetValue 1 to 11 capture,
// 12 on the read-back. With the backup a second name there is no backup copy (the copies after it
// come one number earlier) and FlushFile 2 is the installed file's, before its second name. A
// support database whose step fails is the old one still. backup: the backup copy is in the backup
// folder; a second name is only where the front-end was replaced (a failure before leaves the
// installed file, and the name goes).
const FaultCase kFaultCases[] = {
    {"CaptureOpen", Op::DbOpen, 1, B, kClosedConnection, Front::Old, false, Support::Old,
     Support::Old, false, true},
    {"CaptureQuery", Op::RsOpen, 1, B, kInj, Front::Old, false, Support::Old, Support::Old, false,
     false},
    {"CaptureValue", Op::GetValue, 3, B, kInj, Front::Old, false, Support::Old, Support::Old, false,
     false},
    {"CaptureClose", Op::DbClose, 1, B, kInj, Front::Old, false, Support::Old, Support::Old, false,
     false},
    {"ReleaseFolderFlush", Op::FlushFolder, 1, B, kInj, Front::Old, false, Support::Old,
     Support::Old, false, false},
    {"BackupNameTest", Op::FileExists, 1, B, kInj, Front::Old, false, Support::Old, Support::Old,
     false, false},
    {"BackupCopy", Op::CopyFile, 1, B, kInj, Front::Old, false, Support::Old, Support::Old, false,
     false, FaultCase::CopyOnly},
    {"StagingClear", Op::DeleteFile, 1, B, kInj, Front::Old, false, Support::Old, Support::Old,
     false, false},
    {"NewCopy", Op::CopyFile, 2, B, kInj, Front::Old, false, Support::Old, Support::Old, false,
     false},
    {"NewCopyPartial", Op::CopyFile, 2, P, kInj, Front::Old, false, Support::Old, Support::Old,
     false, false},
    {"RestoreOpen", Op::DbOpen, 2, B, kClosedConnection, Front::Old, false, Support::Old,
     Support::Old, false, true},
    {"RestoreQuery", Op::RsOpen, 2, B, kInj, Front::Old, false, Support::Old, Support::Old, false,
     false},
    {"RestoreValue", Op::SetValue, 4, B, kInj, Front::Old, false, Support::Old, Support::Old, false,
     false},
    {"RestoreUpdate", Op::RsUpdate, 1, B, kInj, Front::Old, false, Support::Old, Support::Old,
     false, false},
    {"ReadBackQuery", Op::RsOpen, 3, B, kInj, Front::Old, false, Support::Old, Support::Old, false,
     false},
    {"ReadBackValue", Op::GetValue, 13, B, kInj, Front::Old, false, Support::Old, Support::Old,
     false, false},
    {"NewFrontEndCheck", Op::DbCheck, 1, B, kInj, Front::Old, false, Support::Old, Support::Old,
     false, false},
    {"RestoreClose", Op::DbClose, 2, B, kInj, Front::Old, false, Support::Old, Support::Old, false,
     false},
    {"StagingFlush", Op::FlushFile, 1, B, kInj, Front::Old, false, Support::Old, Support::Old,
     false, false},
    {"InstalledFlush", Op::FlushFile, 2, B, kInj, Front::Old, false, Support::Old, Support::Old,
     false, false, FaultCase::LinkOnly},
    {"BackupName", Op::NameCopy, 1, B, kInj, Front::Old, false, Support::Old, Support::Old, false,
     false, FaultCase::CopyOnly},
    {"BackupFolderFlush", Op::FlushFolder, 2, B, kInj, Front::Old, true, Support::Old, Support::Old,
     false, false},
    {"Replace", Op::ReplaceFile, 1, B, kInj, Front::Old, true, Support::Old, Support::Old, false,
     false},
    {"DataFolderFlush", Op::FlushFolder, 3, B, kInj, Front::NewWithRow, true, Support::Old,
     Support::Old, false, false},
    {"OptStagingClear", Op::DeleteFile, 2, B, kInj, Front::NewWithRow, true, Support::Old,
     Support::Old, false, false},
    {"OptCopy", Op::CopyFile, 3, B, kInj, Front::NewWithRow, true, Support::Old, Support::Old,
     false, false},
    {"OptReplace", Op::ReplaceFile, 2, B, kInj, Front::NewWithRow, true, Support::Old, Support::Old,
     false, false},
    {"OptFolderFlush", Op::FlushFolder, 4, B, kInj, Front::NewWithRow, true, Support::New,
     Support::Old, false, false},
    {"TempStagingClear", Op::DeleteFile, 3, B, kInj, Front::NewWithRow, true, Support::New,
     Support::Old, false, false},
    {"TempCopy", Op::CopyFile, 4, B, kInj, Front::NewWithRow, true, Support::New, Support::Old,
     false, false},
    {"TempReplace", Op::ReplaceFile, 3, B, kInj, Front::NewWithRow, true, Support::New,
     Support::Old, false, false},
    {"TempFolderFlush", Op::FlushFolder, 5, B, kInj, Front::NewWithRow, true, Support::New,
     Support::New, false, false},
};

// The backend, whether the backup is a second name (else links are refused: a copy), the case.
class FaultTest : public ::testing::TestWithParam<std::tuple<std::string, bool, FaultCase>> {
 protected:
  void SetUp() override {
    backend = MakeBackend(std::get<0>(GetParam()));
    h = std::make_unique<Harness>(*backend);
    if (!std::get<1>(GetParam())) h->plan.RefuseLinks();
    Build(*h, {});
  }
  std::unique_ptr<Backend> backend;
  std::unique_ptr<Harness> h;
};

// What a support database's file holds: nothing, when it is absent.
const char* SupportBytes(Support s, const char* oldBytes, const char* newBytes) {
  if (s == Support::Absent) return nullptr;
  return s == Support::Old ? oldBytes : newBytes;
}

TEST_P(FaultTest, LeavesTheFilesAsTheFailureTableSays) {
  const bool linked = std::get<1>(GetParam());
  const FaultCase& c = std::get<2>(GetParam());
  const std::string oldBytes = h->ws.Fingerprint(paths::Main);
  h->plan.Arm(c.op, linked && c.op == Op::CopyFile ? c.nth - 1 : c.nth, c.how);

  const auto ended = h->Click(true);
  ASSERT_TRUE(ended) << "the update went through";
  EXPECT_EQ(ended->number, c.number) << ended->description;
  const std::string note = "The previous front-end was put back.";
  EXPECT_EQ(ended->description.ends_with(note), c.putBack) << ended->description;

  // The installed path always holds a complete front-end: the old one, byte for byte, or the
  // new one with the installation's row.
  ASSERT_TRUE(h->ws.Exists(paths::Main));
  if (c.front == Front::Old) {
    EXPECT_EQ(h->ws.Fingerprint(paths::Main), oldBytes);
  } else {
    EXPECT_EQ(h->RowOf(paths::Main).fields, kCarriedRow);
  }
  const std::string backup = h->ws.BackPath() + "\\TrellanBak.mde";
  if (c.backup && (!linked || c.front == Front::NewWithRow)) {
    EXPECT_EQ(h->ws.Fingerprint(backup), oldBytes);
  } else {
    // No backup, and nothing on its way to one.
    EXPECT_TRUE(h->ws.BackupNames().empty());
  }
  for (const char* installed : {paths::Main, paths::Opt, paths::Temp}) {
    EXPECT_FALSE(h->ws.Exists(std::string(installed) + ".new")) << "a staging file stayed";
  }
  ExpectSupport(*h, paths::Opt, SupportBytes(c.opt, kOldOpt, kNewOpt));
  ExpectSupport(*h, paths::Temp, SupportBytes(c.temp, kOldTemp, kNewTemp));

  // No success message; only a failed open speaks for itself, with the critical icon.
  std::vector<Message> expected;
  if (c.openMessage)
    expected.push_back(
        {std::to_string(kInj) + " Injected failure of DbOpen", platform::Icon::Critical});
  EXPECT_EQ(h->platform.Messages(), expected);
  // Whatever failed, the window takes input again afterwards.
  EXPECT_EQ(h->View().busy_, (std::vector<bool>{true, false}));
}

// Every case on every backend, on each way of backing up that has its step.
std::vector<std::tuple<std::string, bool, FaultCase>> FaultCases() {
  std::vector<std::tuple<std::string, bool, FaultCase>> cases;
  for (const std::string& backend : BackendNames())
    for (bool linked : {true, false})
      for (const FaultCase& c : kFaultCases)
        if (c.only != (linked ? FaultCase::CopyOnly : FaultCase::LinkOnly))
          cases.emplace_back(backend, linked, c);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultTest, ::testing::ValuesIn(FaultCases()), [](const auto& info) {
  return std::get<0>(info.param) + (std::get<1>(info.param) ? "_Linked_" : "_Copied_") +
         std::get<2>(info.param).name;
});

// The release's table refuses the captured row: a column it lacks, a value its column will
// not take, no row at all. The staged file fails its restore or its read-back, so the installed
// front-end never changes. (A value its column converts is carried: ConversionTest.cpp.)
struct RefusedRestore {
  const char* name;
  void (*change)(Scenario& s);
  std::int32_t number;
  const char* column;  // named in the report
};

void PrintTo(const RefusedRestore& c, std::ostream* os) {
  *os << c.name;
}

const RefusedRestore kRefusedRestores[] = {
    {"CapturedColumnTheNewTableLacks",
     [](Scenario& s) {
       std::erase_if(s.release.columns, [](const Column& c) { return c.name == "LicenceKey"; });
     },
     db::adoerr::ItemNotFound, "LicenceKey"},
    {"ValueTheNewColumnRefuses",
     [](Scenario& s) {
       for (auto& c : s.release.columns)
         if (c.name == "CompanyName") c = {"CompanyName", "text:5", "Demo"};
     },
     db::adoerr::MultipleStep, nullptr},
    {"NewTableWithoutRow", [](Scenario& s) { s.releaseRow = false; }, db::adoerr::MultipleStep,
     nullptr},
};

class RefusedRestoreTest
    : public ::testing::TestWithParam<std::tuple<std::string, RefusedRestore>> {};

TEST_P(RefusedRestoreTest, LeavesTheInstalledFrontEndAsItWas) {
  auto backend = MakeBackend(std::get<0>(GetParam()));
  const RefusedRestore& c = std::get<1>(GetParam());
  Harness h(*backend);
  Scenario s;
  c.change(s);
  Build(h, s);
  const std::string oldBytes = h.ws.Fingerprint(paths::Main);

  const auto ended = h.Click(true);
  ASSERT_TRUE(ended) << "the update went through";
  EXPECT_EQ(ended->number, c.number) << ended->description;
  if (c.column) {
    EXPECT_NE(ended->description.find(c.column), std::string::npos) << ended->description;
  }
  ExpectMainLeftAsItWas(h, oldBytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedRestoreTest,
                         ::testing::Combine(::testing::ValuesIn(BackendNames()),
                                            ::testing::ValuesIn(kRefusedRestores)),
                         BackendCaseName());

TEST(FaultPutBack, TornReplacePutsTheBackupBackOverAHiddenReadOnlyFile) {
  for (bool leaveReleaseFile : {false, true}) {
    auto backend = MakeTextBackend();
    Harness h(*backend);
    Build(h, {});
    const std::string oldBytes = h.ws.Fingerprint(paths::Main);
    TearReplace(h, leaveReleaseFile);
    const auto ended = h.Click(true);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->number, kInjectedNumber);
    EXPECT_TRUE(ended->description.ends_with("The previous front-end was put back."))
        << ended->description;
    EXPECT_EQ(h.ws.Fingerprint(paths::Main), oldBytes);
    EXPECT_TRUE(h.platform.FileExists(paths::Main)) << "the front-end is not seen as installed";
  }
}

// When the put-back itself fails, the report says where the old front-end is instead.
TEST(FaultPutBack, FailedPutBackNamesTheBackup) {
  auto backend = MakeTextBackend();
  Harness h(*backend);
  Build(h, {});
  const std::string oldBytes = h.ws.Fingerprint(paths::Main);
  TearReplace(h, false);
  h.plan.Arm(Op::CopyFile, 2);  // the put-back (the backup is a second name, no copy)
  const auto ended = h.Click(true);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->number, kInjectedNumber);
  const std::string backup = h.ws.BackPath() + "\\TrellanBak.mde";
  EXPECT_NE(ended->description.find("could not be put back"), std::string::npos)
      << ended->description;
  EXPECT_NE(ended->description.find(backup), std::string::npos) << ended->description;
  EXPECT_EQ(h.ws.Fingerprint(backup), oldBytes);
}

#ifndef _WIN32
// On a drive that tells case apart, two spellings of one name: which file the backup, the
// replace or a support step would take is not known, so the update stops before it starts.
TEST(CaseAmbiguity, RefusedBeforeAnythingChanges) {
  // Made on the host: a Windows path would find the spelling that is already there.
  const struct {
    const char* folder;
    const char* name;
  } second[] = {{"C:\\Trellan", "TRELLAN.MDE"},
                {"C:\\Trellan\\Supplier", "opt.mdb"},
                {"C:\\Trellan", "tntmp.mdb"},
                {"C:\\", "TRELLAN"}};
  for (const auto& c : second) {
    auto backend = MakeTextBackend();
    Harness h(*backend);
    Build(h, {});
    const auto extra = h.ws.HostPath(c.folder) / c.name;
    WriteFile(extra, "another spelling");
    const std::string oldBytes = h.ws.Fingerprint(paths::Main);
    const auto ended = h.Click(true);
    ASSERT_TRUE(ended) << c.name;
    EXPECT_EQ(ended->number, error::PathFileAccess) << ended->description;
    EXPECT_NE(ended->description.find("differ only in case"), std::string::npos);
    EXPECT_EQ(h.ws.Fingerprint(paths::Main), oldBytes);
    EXPECT_TRUE(h.ws.BackupNames().empty()) << c.name;
    EXPECT_EQ(h.ws.Bytes(paths::Opt), kOldOpt);
    EXPECT_TRUE(std::filesystem::exists(extra));
  }
}
#endif

// What a killed run leaves, and what start-up removes: only the names the program makes.
TEST(Leftovers, StartUpRemovesOnlyTheProgramsOwn) {
  auto backend = MakeTextBackend();
  Harness h(*backend);
  Build(h, {});
  const std::vector<std::string> own{std::string(paths::Main) + ".new",
                                     std::string(paths::Client) + ".new"};
  const std::vector<std::string> kept{"C:\\Trellan\\Trellan.new", "C:\\Trellan\\notes.mde.new",
                                      h.ws.BackPath() + "\\TrellanBak.mde"};
  for (const auto& f : own) h.ws.Put(f, "staged");
  for (const auto& f : kept) h.ws.Put(f, "keep");
  update::RemoveLeftovers();
  for (const auto& f : own) EXPECT_FALSE(h.ws.Exists(f)) << f;
  for (const auto& f : kept) EXPECT_TRUE(h.ws.Exists(f)) << f;
}

// A run killed between its backup's link and the replace left a backup name on the installed
// file: start-up takes it away, in any backup folder of the release folder, and leaves every
// backup of a file of its own, any name outside a backup folder, and the installed file.
TEST(Leftovers, StartUpRemovesABackupNameOnTheInstalledFile) {
  namespace fs = std::filesystem;
  auto backend = MakeTextBackend();
  Harness h(*backend);
  Build(h, {});
  const std::string installedBytes = h.ws.Bytes(paths::Main);
  const fs::path release = h.ws.HostPath(h.ws.AppPath());
  const fs::path installed = h.ws.HostPath(paths::Main);
  fs::create_directory(release / "BACK202612312359");
  fs::create_directory(release / "Other");
  const std::vector<fs::path> linked{h.ws.HostPath(h.ws.BackPath()) / "TrellanBak.mde",
                                     release / "BACK202612312359" / "TrellanBak3.mde"};
  for (const auto& name : linked) fs::create_hard_link(installed, name);
  const fs::path elsewhere = release / "Other" / "TrellanBak.mde";
  fs::create_hard_link(installed, elsewhere);
  const fs::path copy = h.ws.HostPath(h.ws.BackPath()) / "TrellanBak1.mde";
  fs::copy_file(installed, copy);
  update::RemoveLeftovers();
  for (const auto& name : linked) EXPECT_FALSE(fs::exists(name)) << name;
  EXPECT_TRUE(fs::exists(elsewhere));
  EXPECT_TRUE(fs::exists(copy));
  EXPECT_TRUE(h.ws.Bytes(paths::Main) == installedBytes);
#ifndef _WIN32
  EXPECT_EQ(fs::hard_link_count(installed), 2u);  // Wine counts one name whatever there are
#endif
}

}  // namespace
}  // namespace tn::test
