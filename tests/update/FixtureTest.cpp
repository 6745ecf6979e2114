// The main update on workstations made of the fixture files, Jet files that an independent
// writer made (password 7391, described in their README): the row carried over, Nulls kept,
// tables without a row, and a release that lacks a captured column.
#include <gtest/gtest.h>

#include <filesystem>

#include "Scenario.h"
#include "SharedData.h"

namespace tn::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFixturePassword = "7391";

struct FixtureCase {
  const char* name;
  const char* installed;  // fixture file installed as Trellan.mde
  const char* release;    // fixture file the release carries as Trellan.mde
  std::int32_t number;    // 0: the update goes through
  Fields row;             // then the new front-end's Sys_Reg row
};

void PrintTo(const FixtureCase& c, std::ostream* os) {
  *os << c.name;
}

const FixtureCase kFixtureCases[] = {
    {"InstalledIntoRelease", "installed.mdb", "release.mdb", 0, kCarriedFixtureRow},
    {"NullsCarriedOver", "sysreg-nulls.mdb", "release.mdb", 0,
     Changed(kCarriedFixtureRow, {{"LicenceKey", std::nullopt},
                                  {"SeatCount", std::nullopt},
                                  {"InstallDate", std::nullopt},
                                  {"Notes", std::nullopt}})},
    {"InstalledTableWithoutRow", "sysreg-norow.mdb", "release.mdb", 0, kReleaseFixtureRow},
    // The captured row would be lost: the update stops before the installed file changes.
    {"NewTableWithoutRow", "installed.mdb", "sysreg-norow.mdb", db::adoerr::MultipleStep, {}},
    {"ReleaseLacksACapturedColumn",
     "installed.mdb",
     "release-missing-column.mdb",
     db::adoerr::ItemNotFound,
     {}},
};

class FixtureTest : public ::testing::TestWithParam<FixtureCase> {};

// The fixtures are read-only; a release's files are not.
void CopyFixture(const char* name, const fs::path& to) {
  fs::copy_file(Fixture(name), to);
  fs::permissions(to, fs::perms::owner_write, fs::perm_options::add);
}

TEST_P(FixtureTest, MainUpdate) {
  TN_NEED_SHARED(SharedDir(), Fixture(GetParam().installed));
  const FixtureCase& c = GetParam();
  auto backend = MakeJetBackend();
  Harness h(*backend, kFixturePassword);
  const std::string release = paths::Release(h.ws, "Trellan.mde");
  CopyFixture(c.installed, h.ws.HostPath(paths::Main));
  CopyFixture(c.release, h.ws.HostPath(release));
  CopyFixture(c.release, h.ws.HostPath(paths::Release(h.ws, "TrellanNWClient.mde")));
  h.ws.Put(paths::Release(h.ws, "OPT.MDB"), kNewOpt);
  h.ws.Put(paths::Opt, kOldOpt);
  const std::string oldBytes = h.ws.Fingerprint(paths::Main);

  const auto ended = h.Click(true);
  if (c.number != 0) {
    ASSERT_TRUE(ended) << "the update went through";
    // Nothing was replaced, so nothing is backed up.
    EXPECT_TRUE(h.ws.BackupNames().empty());
    EXPECT_EQ(ended->number, c.number) << ended->description;
    EXPECT_EQ(h.ws.Fingerprint(paths::Main), oldBytes) << "the installed front-end changed";
    EXPECT_EQ(h.ws.Bytes(paths::Opt), kOldOpt);
    return;
  }
  ASSERT_FALSE(ended) << ended->number << " " << ended->description;
  EXPECT_EQ(h.ws.Fingerprint(h.ws.BackPath() + "\\TrellanBak.mde"), oldBytes);
  EXPECT_EQ(h.RowOf(paths::Main).fields, c.row);
  EXPECT_EQ(h.ws.Bytes(paths::Opt), kNewOpt);
}

INSTANTIATE_TEST_SUITE_P(Cases, FixtureTest, ::testing::ValuesIn(kFixtureCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tn::test
