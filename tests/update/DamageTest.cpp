// An installed front-end whose settings row lies on a damaged page: the capture refuses the
// file, so the update never passes the release's demo values off as the installation's, and
// nothing on the workstation changes.
#include <gtest/gtest.h>

#include <algorithm>

#include "EngineRows.h"
#include "Scenario.h"
#include "jet/Database.h"
#include "jet/PageFile.h"

namespace tn::test {
namespace {

enum class Zeroed { Header, Page };

struct DamageCase {
  const char* name;
  const char* backend;
  Zeroed zeroed;
};

void PrintTo(const DamageCase& c, std::ostream* os) {
  *os << c.name;
}

// Zeroes the header, or the whole, of the page that holds the file's Sys_Reg row.
void ZeroRowPage(const std::filesystem::path& file, const std::string& password, Zeroed what) {
  std::size_t from = 0, count = 0;
  {
    jet::Database db(jet::OpenFileStore(file, false, file.string()), file.string(), password);
    from = std::size_t{FirstRowPlace(db, "Sys_Reg").page} * db.File().PageSize();
    count = what == Zeroed::Page ? db.File().PageSize()
                                 : jet::FormatOf(db.Version()).dataPage.firstSlotOffset;
  }
  std::string bytes = ReadFile(file);
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), count, '\0');
  WriteFile(file, bytes);
}

class DamagedInstalledFrontEnd : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedInstalledFrontEnd, IsRefusedWithNothingChanged) {
  const DamageCase& c = GetParam();
  auto backend = MakeBackend(c.backend);
  Harness h(*backend);
  Build(h, {});
  ZeroRowPage(h.ws.HostPath(paths::Main), h.password, c.zeroed);
  const std::string installed = h.ws.Fingerprint(paths::Main);
  const std::string client = h.ws.Fingerprint(paths::Client);

  const auto ended = h.Click(true);
  ASSERT_TRUE(ended) << "the damaged front-end was taken for one without a row";
  EXPECT_EQ(ended->number, db::adoerr::Unspecified);
  EXPECT_TRUE(ended->description.starts_with("The database file '" + std::string(paths::Main) +
                                             "' is damaged: "))
      << ended->description;
  if (c.zeroed == Zeroed::Header) {
    EXPECT_NE(ended->description.find("the usage map of table 'Sys_Reg' names page"),
              std::string::npos)
        << ended->description;
  }
  EXPECT_EQ(h.ws.Fingerprint(paths::Main), installed);
  EXPECT_EQ(h.ws.Fingerprint(paths::Client), client);
  EXPECT_FALSE(h.ws.Exists(std::string(paths::Main) + ".new"));
  EXPECT_TRUE(h.ws.BackupNames().empty());
  EXPECT_EQ(h.ws.Bytes(paths::Opt), kOldOpt);
  EXPECT_EQ(h.ws.Bytes(paths::Temp), kOldTemp);
  EXPECT_TRUE(h.platform.Messages().empty()) << "no success, and nothing else shown";
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedInstalledFrontEnd,
                         ::testing::Values(DamageCase{"Jet4HeaderZeroed", "jet", Zeroed::Header},
                                           DamageCase{"Jet4PageZeroed", "jet", Zeroed::Page},
                                           DamageCase{"Jet3HeaderZeroed", "jet3", Zeroed::Header},
                                           DamageCase{"Jet3PageZeroed", "jet3", Zeroed::Page}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tn::test
