// A usage map: the pages a table (or an index) owns, one bit a page, kept in a row of a data
// page. Two forms: inline (a start page and the bits in the row) and reference (the row lists
// map pages, each holding bits for a fixed run of pages). Read by a walk over its pages,
// changed a page at a time by the update, built inline by the writer of new files.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "jet/PageFile.h"
#include "values/Format.h"

namespace tn::jet {

// The first byte of a map's row.
namespace UsageMapKind {
inline constexpr std::uint8_t Inline = 0;
inline constexpr std::uint8_t Reference = 1;
}  // namespace UsageMapKind

// Walks the marked pages in ascending order, reading a reference map's pages only as the walk
// reaches them, so that memory stays flat in the file's size.
class UsageMapWalk {
 public:
  UsageMapWalk(const PageFile& file, JetVersion version, std::uint32_t mapPointer);
  // The next marked page inside the file, or nothing at the end.
  std::optional<std::uint32_t> Next();

 private:
  bool LoadMapPage();

  const PageFile& file_;
  JetVersion version_;
  std::uint8_t type_ = 0;
  std::vector<std::uint8_t> bits_;       // the bitmap now walked
  std::uint64_t bitsStart_ = 0;          // page number of its first bit
  std::size_t bit_ = 0;                  // next bit to look at
  std::vector<std::uint32_t> mapPages_;  // reference form: the map pages (0: none)
  std::size_t nextMapPage_ = 0;
};

// The image of a page as it is being changed, by page number.
using PageImageAt = std::function<std::vector<std::uint8_t>&(std::uint32_t page)>;

// Sets (set: true) or clears the page's bit in the map whose row mapPointer points to,
// changing the images pageAt gives (the row's page, a reference map's page). False when the
// map cannot hold that page: before an inline map's start or past its bits, or in a run of
// pages whose map page the map does not have.
bool MarkInUsageMap(JetVersion version, std::uint32_t mapPointer, std::uint32_t page, bool set,
                    const PageImageAt& pageAt);

// The row of an inline map of bitCount pages from firstPage, marking the pages given. A page
// outside the map is the caller's mistake and is reported as internal.
std::vector<std::uint8_t> InlineUsageMapRow(JetVersion version, std::uint32_t firstPage,
                                            const std::vector<std::uint32_t>& pages,
                                            std::size_t bitCount);

}  // namespace tn::jet
