// The page codecs the reader, the update and the writer of new files share: a data page built
// row by row and laid out again, a usage map changed a page at a time, a long value laid out
// over pages.
#include <gtest/gtest.h>

#include <map>

#include "EngineRows.h"
#include "jet/DataPage.h"
#include "jet/LongValue.h"
#include "jet/UsageMap.h"
#include "values/Bytes.h"

namespace tn::jet {
namespace {

using Page = std::vector<std::uint8_t>;

class PageCodec : public ::testing::TestWithParam<JetVersion> {};

// A page filled from its end one row at a time is the page its rows laid out afresh make,
// and reads back as those rows.
TEST_P(PageCodec, AddedRowsAndRepackedRowsMakeTheSamePage) {
  const JetVersion v = GetParam();
  DataPage added(v, 7);
  std::vector<SlotRow> rows;
  for (std::uint8_t n = 1; added.Fits(std::size_t{n} * 9); ++n) {
    const Page row(std::size_t{n} * 9, n);
    EXPECT_EQ(added.Add(row), rows.size());
    rows.push_back({0, row});
  }
  ASSERT_GT(rows.size(), 10u);
  DataPage repacked(v, 7);
  ASSERT_TRUE(repacked.Repack(rows));
  EXPECT_EQ(added.Page(), repacked.Page());
  const DataPage read(added.Page(), v);
  EXPECT_EQ(read.TableDefPage(), 7u);
  EXPECT_EQ(read.FreeSpace(), PageSize(v) - DataPage::Used(rows, v));
  ASSERT_EQ(read.Rows().size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(read.Rows()[i].bytes, rows[i].bytes);
  // One row more than fits is refused, and the page is left as it was.
  rows.push_back({0, Page(PageSize(v), 0)});
  EXPECT_FALSE(repacked.Repack(rows));
  EXPECT_EQ(repacked.Page(), added.Page());
}

TEST_P(PageCodec, AnEmptyPageHoldsOneRowOfItsCapacity) {
  const JetVersion v = GetParam();
  DataPage page(v, LongValuePageOwner);
  EXPECT_FALSE(page.Fits(DataPage::Capacity(v) + 1));
  ASSERT_TRUE(page.Fits(DataPage::Capacity(v)));
  page.Add(Page(DataPage::Capacity(v), 0xAB));
  EXPECT_EQ(page.FreeSpace(), 0);
  EXPECT_FALSE(page.Fits(0));
}

// Usage map rows on page 3: row 0 a reference map whose first run of pages has its bits on
// page 5 and whose second run has none; row 1, just below it, inline, 16 pages from page 100.
struct MapCase {
  const char* name;
  bool inlineMap;
  std::uint32_t page;
  bool set;
  bool accepted;
};

TEST_P(PageCodec, AUsageMapMarksOnlyThePagesItCanHold) {
  const JetVersion v = GetParam();
  const std::size_t perMapPage = (PageSize(v) - FormatOf(v).usageMap.mapPageBitsOffset) * 8;
  const std::vector<MapCase> cases = {
      {"InlineFirst", true, 100, true, true},
      {"InlineLast", true, 115, true, true},
      {"InlineCleared", true, 101, false, true},
      {"InlineBeforeStart", true, 99, true, false},
      {"InlinePastItsBits", true, 116, true, false},
      {"ReferenceFirstRun", false, 42, true, true},
      {"ReferenceRunWithoutItsPage", false, static_cast<std::uint32_t>(perMapPage + 1), true,
       false},
      {"ReferencePastItsPages", false, static_cast<std::uint32_t>(2 * perMapPage), true, false},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    DataPage rows(v, 1);
    Page reference = {UsageMapKind::Reference};
    Append32(reference, 5);
    Append32(reference, 0);
    rows.Add(reference);
    rows.Add(InlineUsageMapRow(v, 100, {101}, 16));
    std::map<std::uint32_t, Page> images = {{3, rows.Page()}, {5, Page(PageSize(v), 0)}};
    images[5][0] = PageType::UsageMap;
    const auto before = images;
    const bool accepted = MarkInUsageMap(v, MakePointer(3, c.inlineMap ? 1 : 0), c.page, c.set,
                                         [&](std::uint32_t p) -> Page& { return images.at(p); });
    EXPECT_EQ(accepted, c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(images, before);
      continue;
    }
    // The one bit that changed is the page's.
    const std::uint32_t imagePage = c.inlineMap ? 3 : 5;
    const std::size_t bitsAt = c.inlineMap
                                   ? (DataPage(images[3], v).Slot(1) & RowSlot::OffsetMask) +
                                         FormatOf(v).usageMap.inlineBitsOffset
                                   : FormatOf(v).usageMap.mapPageBitsOffset;
    const std::size_t bit = c.inlineMap ? c.page - 100 : c.page % perMapPage;
    Page expected = before.at(imagePage);
    const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
    expected[bitsAt + bit / 8] =
        c.set ? (expected[bitsAt + bit / 8] | mask) : (expected[bitsAt + bit / 8] & ~mask);
    EXPECT_EQ(images[imagePage], expected);
    EXPECT_NE(images[imagePage], before.at(imagePage));
  }
}

// A value of a page's capacity is one row of one page; one byte more makes a chain whose parts
// hold the value in order.
TEST_P(PageCodec, ALongValueTakesOnePageUpToItsCapacityThenAChain) {
  const JetVersion v = GetParam();
  for (const std::size_t length :
       {DataPage::Capacity(v), DataPage::Capacity(v) + 1, 3 * DataPage::Capacity(v)}) {
    SCOPED_TRACE(length);
    Page value(length);
    for (std::size_t i = 0; i < length; ++i) value[i] = static_cast<std::uint8_t>(i * 7);
    std::map<std::uint32_t, Page> pages;
    std::uint32_t next = 40;
    const Page ref = StoreLongValue(v, value, [&](Page page) {
      pages[next] = std::move(page);
      return next++;
    });
    EXPECT_EQ(pages.size(), LongValuePageCount(v, length));
    const bool single = length <= DataPage::Capacity(v);
    EXPECT_EQ(pages.size() == 1, single);
    ASSERT_EQ(ref.size(), FormatOf(v).longValue.referenceSize);
    EXPECT_EQ(U32(ref, 0), length | (single ? LongValueSinglePage : 0));
    Page read;
    for (std::uint32_t p = U32(ref, FormatOf(v).longValue.pointerOffset); p != 0;) {
      const DataPage page(pages.at(PointerPage(p)), v);
      EXPECT_EQ(page.TableDefPage(), LongValuePageOwner);
      const auto row = page.Row(static_cast<std::uint16_t>(PointerRow(p)));
      const std::size_t link = single ? 0 : FormatOf(v).longValue.chainLinkSize;
      read.insert(read.end(), row.begin() + static_cast<std::ptrdiff_t>(link), row.end());
      p = single ? 0 : U32(row, 0);
    }
    EXPECT_EQ(read, value);
  }
}

INSTANTIATE_TEST_SUITE_P(BothFormats, PageCodec,
                         ::testing::Values(JetVersion::Jet3, JetVersion::Jet4),
                         test::FormatCaseName());

}  // namespace
}  // namespace tn::jet
