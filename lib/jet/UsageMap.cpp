#include "jet/UsageMap.h"

#include "jet/DataPage.h"
#include "values/Bytes.h"
#include "values/Errors.h"

namespace tn::jet {

namespace {

const FormatDescription::UsageMapLayout& Layout(JetVersion v) {
  return FormatOf(v).usageMap;
}

// Pages one map page of a reference map holds bits for.
std::size_t PagesPerMapPage(JetVersion v) {
  return (PageSize(v) - Layout(v).mapPageBitsOffset) * 8;
}

// Sets or clears bit `bit` of the bits from bitsAt up to bitsEnd; false when it lies past them.
bool Flip(std::vector<std::uint8_t>& bytes, std::size_t bitsAt, std::size_t bitsEnd,
          std::uint64_t bit, bool set) {
  if (bit / 8 >= bitsEnd - bitsAt) return false;
  const std::size_t at = bitsAt + static_cast<std::size_t>(bit / 8);
  const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
  bytes[at] = set ? (bytes[at] | mask) : (bytes[at] & ~mask);
  return true;
}

}  // namespace

UsageMapWalk::UsageMapWalk(const PageFile& file, JetVersion version, std::uint32_t mapPointer)
    : file_(file), version_(version) {
  const auto& layout = Layout(version);
  const DataPage page(file.ReadPage(PointerPage(mapPointer)), version);
  const auto row = page.Row(static_cast<std::uint16_t>(PointerRow(mapPointer)));
  type_ = U8(row, 0, "a usage map");
  if (type_ == UsageMapKind::Inline) {
    bitsStart_ = U32(row, layout.inlineStartOffset, "a usage map");
    Need(row, layout.inlineBitsOffset, 0, "a usage map");
    bits_.assign(row.begin() + static_cast<std::ptrdiff_t>(layout.inlineBitsOffset), row.end());
  } else if (type_ == UsageMapKind::Reference) {
    for (std::size_t at = layout.mapPagesOffset; at + 4 <= row.size(); at += 4)
      mapPages_.push_back(U32(row, at));
  } else {
    ThrowDamaged("a usage map of an unknown kind");
  }
}

bool UsageMapWalk::LoadMapPage() {
  const std::size_t perPage = PagesPerMapPage(version_);
  while (nextMapPage_ < mapPages_.size()) {
    const std::size_t k = nextMapPage_++;
    if (mapPages_[k] == 0) continue;
    const auto page = file_.ReadPage(mapPages_[k]);
    if (page[0] != PageType::UsageMap) ThrowDamaged("a usage map points to a page of another kind");
    bits_.assign(page.begin() + static_cast<std::ptrdiff_t>(Layout(version_).mapPageBitsOffset),
                 page.end());
    bitsStart_ = std::uint64_t{k} * perPage;
    bit_ = 0;
    return true;
  }
  return false;
}

std::optional<std::uint32_t> UsageMapWalk::Next() {
  const std::uint64_t pages = file_.PageCount();
  for (;;) {
    while (bit_ < bits_.size() * 8) {
      const std::size_t i = bit_++;
      if (!(bits_[i / 8] & (1u << (i % 8)))) continue;
      const std::uint64_t page = bitsStart_ + i;
      // A page the map says is in use but the file does not hold: the file lost its end (a
      // copy cut short, a power cut), and the rows on that page are gone, not absent.
      if (page >= pages) ThrowDamaged("a usage map names a page past the end of the file");
      return static_cast<std::uint32_t>(page);
    }
    if (type_ != UsageMapKind::Reference || !LoadMapPage()) return std::nullopt;
  }
}

bool MarkInUsageMap(JetVersion v, std::uint32_t mapPointer, std::uint32_t page, bool set,
                    const PageImageAt& pageAt) {
  const auto& layout = Layout(v);
  std::vector<std::uint8_t>& mapPage = pageAt(PointerPage(mapPointer));
  const DataPage dp(mapPage, v);
  const auto row = dp.Row(static_cast<std::uint16_t>(PointerRow(mapPointer)));
  const std::size_t rowStart = static_cast<std::size_t>(row.data() - dp.Page().data());
  if (row.empty()) return false;
  if (row[0] == UsageMapKind::Inline) {
    const std::uint32_t start = U32(row, layout.inlineStartOffset, "a usage map");
    if (page < start || row.size() < layout.inlineBitsOffset) return false;
    return Flip(mapPage, rowStart + layout.inlineBitsOffset, rowStart + row.size(), page - start,
                set);
  }
  if (row[0] != UsageMapKind::Reference) return false;
  const std::size_t perPage = PagesPerMapPage(v);
  const std::size_t k = page / perPage;
  const std::size_t entryAt = layout.mapPagesOffset + k * 4;
  if (entryAt + 4 > row.size()) return false;
  const std::uint32_t bitsPage = U32(row, entryAt);
  if (bitsPage == 0) return false;
  std::vector<std::uint8_t>& bits = pageAt(bitsPage);
  if (bits.empty() || bits[0] != PageType::UsageMap) return false;
  return Flip(bits, layout.mapPageBitsOffset, bits.size(), page % perPage, set);
}

std::vector<std::uint8_t> InlineUsageMapRow(JetVersion v, std::uint32_t firstPage,
                                            const std::vector<std::uint32_t>& pages,
                                            std::size_t bitCount) {
  const auto& layout = Layout(v);
  std::vector<std::uint8_t> row(layout.inlineBitsOffset + (bitCount + 7) / 8, 0);
  Put8(row, 0, UsageMapKind::Inline);
  Put32(row, layout.inlineStartOffset, firstPage);
  for (std::uint32_t p : pages) {
    if (p < firstPage || p - firstPage >= bitCount)
      throw Failure(error::Internal, "a page lies outside its usage map");
    if (!Flip(row, layout.inlineBitsOffset, row.size(), p - firstPage, true))
      throw Failure(error::Internal, "a page lies outside its usage map");
  }
  return row;
}

}  // namespace tn::jet
