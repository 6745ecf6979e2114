// An index's pages (offsets in FormatDescription::indexPage): the entries of its leaves read in
// key order, with where each lies, and a leaf page's entry area laid out, for the update of an
// index and for the writer of new files.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "jet/PageFile.h"
#include "values/Format.h"
#include "values/Values.h"

namespace tn::jet {

struct IndexEntry {
  Bytes key;               // the entry's key bytes (the row pointer is not part of it)
  std::uint32_t page = 0;  // the row the entry points to
  std::uint8_t row = 0;
  std::uint32_t leaf = 0;  // the leaf page holding it
};

// The entries of one index page as stored, each whole (the page's shared prefix put back);
// node entries keep their child page in the last four bytes of the returned bytes.
std::vector<Bytes> PageEntries(std::span<const std::uint8_t> page, JetVersion version);

// The page with its entry area laid out afresh: the entries (each whole: key and row pointer)
// in the order given, no shared prefix, the mask and free space to match; the header's other
// fields kept. nullopt when they do not fit one page.
std::optional<Bytes> LayOutEntries(Bytes page, JetVersion version,
                                   const std::vector<Bytes>& entries);

// A new leaf page of the table whose definition starts at owner, holding these entries (each
// whole) in the order given; nullopt when they do not fit one page.
std::optional<Bytes> BuildLeafPage(JetVersion version, std::uint32_t owner,
                                   const std::vector<Bytes>& entries);

// The bytes of a leaf entry: key, then the row's page in three bytes (most significant first)
// and its row number.
Bytes LeafEntry(const Bytes& key, std::uint32_t page, std::uint8_t row);

// Every leaf entry of the index whose root is rootPage, in tree order. Throws the damaged-file
// failure on a page that is not an index page, a loop, or an entry past its page.
std::vector<IndexEntry> ReadIndexEntries(const PageFile& file, JetVersion version,
                                         std::uint32_t rootPage);

}  // namespace tn::jet
