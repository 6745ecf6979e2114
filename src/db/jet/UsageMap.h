// A usage map: the pages a table (or an index) owns, one bit a page, kept in a row of a data
// page. Two forms: inline (a start page and the bits in the row) and reference (the row lists
// map pages, each holding bits for a fixed run of pages).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "db/jet/Format.h"
#include "db/jet/PageFile.h"

namespace tn::jet {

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
  std::uint8_t type_ = 0;
  std::vector<std::uint8_t> bits_;       // the bitmap now walked
  std::uint64_t bitsStart_ = 0;          // page number of its first bit
  std::size_t bit_ = 0;                  // next bit to look at
  std::vector<std::uint32_t> mapPages_;  // reference form: the map pages (0: none)
  std::size_t nextMapPage_ = 0;
};

}  // namespace tn::jet
