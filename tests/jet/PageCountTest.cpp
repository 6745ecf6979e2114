// The engine reads only the pages it needs to open a file and read a table's first row: the
// same small number whatever the bulk before the table, counted through the file layer.
#include <gtest/gtest.h>

#include "EngineRows.h"
#include "Files.h"
#include "Presets.h"
#include "ScopedDrive.h"
#include "Stores.h"
#include "jet/Database.h"
#include "jet/create/FrontEndWriter.h"

namespace tn::jet {
namespace {

struct Counted {
  std::size_t reads = 0;
  std::uint64_t bytes = 0;
  std::uint64_t fileSize = 0;
};

// Opens the file, finds Sys_Reg and reads its first row with every value.
Counted OpenAndReadFirstRow(const std::filesystem::path& file, const std::string& password) {
  auto counting = std::make_unique<test::CountingStore>(OpenFileStore(file, false, "x"));
  auto* counter = counting.get();
  Database db(std::move(counting), "x", password);
  EXPECT_TRUE(test::FirstRowValues(db, "Sys_Reg"));
  return {counter->Reads(), counter->BytesRead(), std::filesystem::file_size(file)};
}

class PageCount : public ::testing::TestWithParam<JetVersion> {};

TEST_P(PageCount, FirstRowReadsAFewPagesWhateverTheBulk) {
  test::TempDir folder;
  std::vector<Counted> counted;
  for (const std::uint64_t bulk : {std::uint64_t{0}, std::uint64_t{4} << 20}) {
    auto request = create::TrellanInstalled(GetParam());
    request.password = "7391";
    request.bulkBytes = bulk;
    const auto file = folder.Path() / ("bulk" + std::to_string(bulk) + ".mdb");
    create::WriteFrontEnd(request, file.string());
    counted.push_back(OpenAndReadFirstRow(file, "7391"));
  }
  const auto& small = counted[0];
  const auto& big = counted[1];
  ASSERT_GT(big.fileSize, 20 * small.fileSize);
  // Header, catalog definition, its map and pages, the table's definition, its map, its first
  // data page (and a memo page): a handful, and not one more for the bulk.
  EXPECT_LE(small.reads, 16u);
  EXPECT_LE(big.reads, small.reads + 2) << "the catalog lists a few bulk tables more";
  EXPECT_LT(big.bytes, 100u * 4096) << "read " << big.bytes << " of " << big.fileSize;
}

INSTANTIATE_TEST_SUITE_P(BothFormats, PageCount,
                         ::testing::Values(JetVersion::Jet4, JetVersion::Jet3),
                         test::FormatCaseName());

}  // namespace
}  // namespace tn::jet
