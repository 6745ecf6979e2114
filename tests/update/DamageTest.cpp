// An installed front-end whose settings row lies on a damaged page, or is hidden while the rest
// looks whole (its page's row count or its map bit cleared, the definition still counting it):
// the capture refuses the file, so the update never passes the release's demo values off as the
// installation's, and nothing on the workstation changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "EngineRows.h"
#include "Scenario.h"
#include "jet/Database.h"
#include "jet/PageFile.h"
#include "jet/UsageMap.h"

namespace tn::test {
namespace {

// Zeroed: the row's page's header or the whole page. Hidden: the row's page claims no rows, or
// the table's map no longer names the page; either way the table definition still counts one.
enum class Zeroed { Header, Page, RowCount, MapBit };

struct DamageCase {
  const char* name;
  const char* backend;
  Zeroed zeroed;
};

void PrintTo(const DamageCase& c, std::ostream* os) {
  *os << c.name;
}

// Clears the page's bit in the table's usage map, in the file's bytes.
void ClearMapBit(std::string& bytes, const jet::Database& db, const jet::TableDef& def,
                 std::uint32_t page) {
  const std::size_t size = db.File().PageSize();
  std::map<std::uint32_t, std::vector<std::uint8_t>> images;
  const bool cleared = jet::MarkInUsageMap(db.Version(), def.usageMap, page, false,
                                           [&](std::uint32_t at) -> std::vector<std::uint8_t>& {
                                             auto [it, fresh] = images.try_emplace(at);
                                             if (fresh) it->second = db.File().ReadPage(at);
                                             return it->second;
                                           });
  ASSERT_TRUE(cleared);
  for (const auto& [at, image] : images)
    std::copy(image.begin(), image.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at * size));
}

// Damages the page that holds the file's Sys_Reg row, or hides the row, as the case says.
void DamageRowPage(const std::filesystem::path& file, const std::string& password, Zeroed what) {
  std::string bytes = ReadFile(file);
  jet::Database db(jet::OpenFileStore(file, false, file.string()), file.string(), password);
  const jet::TableDef def = db.OpenTable("Sys_Reg");
  ASSERT_EQ(def.rowCount, 1u);
  const std::uint32_t page = FirstRowPlace(db, "Sys_Reg").page;
  const auto& layout = jet::FormatOf(db.Version()).dataPage;
  const std::size_t from = std::size_t{page} * db.File().PageSize();
  const auto zero = [&](std::size_t offset, std::size_t count) {
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(from + offset), count, '\0');
  };
  switch (what) {
    case Zeroed::Header:
      zero(0, layout.firstSlotOffset);
      break;
    case Zeroed::Page:
      zero(0, db.File().PageSize());
      break;
    case Zeroed::RowCount:
      zero(layout.rowCountOffset, 2);
      break;
    case Zeroed::MapBit:
      ClearMapBit(bytes, db, def, page);
      break;
  }
  WriteFile(file, bytes);
}

class DamagedInstalledFrontEnd : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedInstalledFrontEnd, IsRefusedWithNothingChanged) {
  const DamageCase& c = GetParam();
  auto backend = MakeBackend(c.backend);
  Harness h(*backend);
  Build(h, {});
  DamageRowPage(h.ws.HostPath(paths::Main), h.password, c.zeroed);
  ASSERT_FALSE(HasFailure());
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
  if (c.zeroed == Zeroed::RowCount || c.zeroed == Zeroed::MapBit) {
    EXPECT_EQ(ended->description,
              "The database file '" + std::string(paths::Main) +
                  "' is damaged: the definition of table 'Sys_Reg' counts 1 row, but its data "
                  "pages hold 0 rows.");
  }
  EXPECT_EQ(h.ws.Fingerprint(paths::Main), installed);
  EXPECT_EQ(h.ws.Fingerprint(paths::Client), client);
  EXPECT_FALSE(h.ws.Exists(std::string(paths::Main) + ".new"));
  EXPECT_TRUE(h.ws.BackupNames().empty());
  EXPECT_EQ(h.ws.Bytes(paths::Opt), kOldOpt);
  EXPECT_EQ(h.ws.Bytes(paths::Temp), kOldTemp);
  EXPECT_TRUE(h.platform.Messages().empty()) << "no success, and nothing else shown";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedInstalledFrontEnd,
    ::testing::Values(DamageCase{"Jet4HeaderZeroed", "jet", Zeroed::Header},
                      DamageCase{"Jet4PageZeroed", "jet", Zeroed::Page},
                      DamageCase{"Jet4RowCountZeroed", "jet", Zeroed::RowCount},
                      DamageCase{"Jet4MapBitCleared", "jet", Zeroed::MapBit},
                      DamageCase{"Jet3HeaderZeroed", "jet3", Zeroed::Header},
                      DamageCase{"Jet3PageZeroed", "jet3", Zeroed::Page},
                      DamageCase{"Jet3RowCountZeroed", "jet3", Zeroed::RowCount},
                      DamageCase{"Jet3MapBitCleared", "jet3", Zeroed::MapBit}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tn::test
