#include "db/jet/UsageMap.h"

#include "db/jet/Bytes.h"
#include "db/jet/DataPage.h"
#include "db/jet/Errors.h"

namespace tn::jet {

UsageMapWalk::UsageMapWalk(const PageFile& file, JetVersion version, std::uint32_t mapPointer)
    : file_(file) {
  const DataPage page(file.ReadPage(PointerPage(mapPointer)), version);
  const auto row = page.Row(static_cast<std::uint16_t>(PointerRow(mapPointer)));
  type_ = U8(row, 0, "a usage map");
  if (type_ == 0) {
    bitsStart_ = U32(row, 1, "a usage map");
    bits_.assign(row.begin() + 5, row.end());
  } else if (type_ == 1) {
    for (std::size_t at = 1; at + 4 <= row.size(); at += 4) mapPages_.push_back(U32(row, at));
  } else {
    ThrowDamaged("a usage map of an unknown kind");
  }
}

bool UsageMapWalk::LoadMapPage() {
  const std::size_t perPage = (file_.PageSize() - 4) * 8;
  while (nextMapPage_ < mapPages_.size()) {
    const std::size_t k = nextMapPage_++;
    if (mapPages_[k] == 0) continue;
    const auto page = file_.ReadPage(mapPages_[k]);
    if (page[0] != PageType::UsageMap) ThrowDamaged("a usage map points to a page of another kind");
    bits_.assign(page.begin() + 4, page.end());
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
    if (type_ != 1 || !LoadMapPage()) return std::nullopt;
  }
}

}  // namespace tn::jet
