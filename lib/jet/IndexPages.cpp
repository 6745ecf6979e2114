/*
 * Turns index pages into lists of entries and back, with all offsets taken from the version's
 * layout. Reading starts at a root page and goes down the tree depth first: each page is split
 * into whole entries, node entries lead on to child pages, and leaf entries are cut into key and
 * row pointer and gathered in one list. Writing lays whole entries into a page buffer and hands it
 * back; storing it is left to the caller. Malformed pages throw when read, while entries that do
 * not fit give nullopt.
 */
#include "jet/IndexPages.h"

#include <algorithm>
#include <set>

#include "values/Bytes.h"
#include "values/Errors.h"

namespace tn::jet {

namespace {

// The second byte of every index page Jet writes.
constexpr std::uint8_t kIndexPageMark = 0x01;

const FormatDescription::IndexPageLayout& Layout(JetVersion v) {
  return FormatOf(v).indexPage;
}

// Bytes every entry after a page's first shares with it: Jet 4 keeps a word, Jet 3 one byte
// (the byte after it is set on node pages).
std::size_t PrefixLength(std::span<const std::uint8_t> page, JetVersion version) {
  const auto& layout = Layout(version);
  if (layout.prefixSize == 2) return U16(page, layout.prefixOffset, "an index page");
  return U8(page, layout.prefixOffset, "an index page");
}

}  // namespace

std::vector<Bytes> PageEntries(std::span<const std::uint8_t> page, JetVersion version) {
  const std::size_t start = Layout(version).entriesOffset;
  const std::size_t maskAt = Layout(version).maskOffset;
  if (page.size() < start) ThrowDamaged("an index page is too short");
  const std::size_t prefix = PrefixLength(page, version);
  std::vector<Bytes> out;
  std::size_t from = start;
  Bytes first;
  // One mask bit for each byte of the entry area, set where an entry ends.
  for (std::size_t bit = 1; maskAt + bit / 8 < start; ++bit) {
    if (!(page[maskAt + bit / 8] & (1u << (bit % 8)))) continue;
    // Bit n marks an end n bytes into the entry area. With bits 9 and 14 set, the first entry is
    // bytes 0 to 8 and the second stores bytes 9 to 13, to which the prefix is added.
    const std::size_t end = start + bit;
    if (end > page.size()) ThrowDamaged("an index entry runs past its page");
    Bytes e;
    if (!out.empty()) {
      // The prefix is cut from the first entry, which is itself stored whole, so a page with a
      // single entry never uses it.
      if (prefix > first.size()) ThrowDamaged("an index prefix is longer than its entry");
      e.assign(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(prefix));
    }
    e.insert(e.end(), page.begin() + static_cast<std::ptrdiff_t>(from),
             page.begin() + static_cast<std::ptrdiff_t>(end));
    if (out.empty()) first = e;
    out.push_back(std::move(e));
    from = end;
  }
  return out;
}

std::optional<Bytes> LayOutEntries(Bytes page, JetVersion version,
                                   const std::vector<Bytes>& entries) {
  const auto& layout = Layout(version);
  const std::size_t start = layout.entriesOffset;
  const std::size_t maskAt = layout.maskOffset;
  // Old mask bits must go, or PageEntries would take them for entry ends.
  std::fill(page.begin() + static_cast<std::ptrdiff_t>(maskAt), page.end(), 0);
  // No shared prefix: every entry whole.
  if (layout.prefixSize == 2)
    Put16(page, layout.prefixOffset, 0);
  else
    Put8(page, layout.prefixOffset, 0);
  std::size_t at = start;
  for (const Bytes& e : entries) {
    // An empty entry would end where the one before it ends, set no bit of its own and be lost on
    // reading.
    if (e.empty() || at + e.size() > page.size()) return std::nullopt;
    std::copy(e.begin(), e.end(), page.begin() + static_cast<std::ptrdiff_t>(at));
    at += e.size();
    const std::size_t bit = at - start;
    // The mask stops where the entries start, so it can run out before the page does.
    if (maskAt + bit / 8 >= start) return std::nullopt;
    page[maskAt + bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
  }
  Put16(page, layout.freeSpaceOffset, static_cast<std::uint16_t>(page.size() - at));
  return page;
}

std::optional<Bytes> BuildLeafPage(JetVersion version, std::uint32_t owner,
                                   const std::vector<Bytes>& entries) {
  Bytes page(PageSize(version), 0);
  page[0] = PageType::IndexLeaf;
  page[1] = kIndexPageMark;
  Put32(page, Layout(version).ownerOffset, owner);
  return LayOutEntries(std::move(page), version, entries);
}

// Walk takes these four bytes off again. The page number must fit in 24 bits: page 0x012345, row 7
// adds 01 23 45 07.
Bytes LeafEntry(const Bytes& key, std::uint32_t page, std::uint8_t row) {
  Bytes e = key;
  e.push_back((page >> 16) & 0xFF);
  e.push_back((page >> 8) & 0xFF);
  e.push_back(page & 0xFF);
  e.push_back(row);
  return e;
}

namespace {

void Walk(const PageFile& file, JetVersion version, std::uint32_t pageNo,
          std::set<std::uint32_t>& seen, std::vector<IndexEntry>& out) {
  // The set is shared by the whole walk, so it ends loops and also refuses a page reached from two
  // parents.
  if (!seen.insert(pageNo).second) ThrowDamaged("an index refers to one of its pages twice");
  const std::vector<std::uint8_t> page = file.ReadPage(pageNo);
  const bool leaf = page[0] == PageType::IndexLeaf;
  if (!leaf && page[0] != PageType::IndexNode) ThrowDamaged("an index page is of another kind");
  for (Bytes& e : PageEntries(page, version)) {
    // A leaf entry ends in the row pointer; a node entry has four more bytes after that place, the
    // child page, most significant first: 00 00 01 2C is page 300.
    const std::size_t tail = leaf ? 4 : 8;
    if (e.size() < tail) ThrowDamaged("an index entry is too short");
    const std::size_t at = e.size() - tail;
    if (!leaf) {
      const std::uint32_t child = static_cast<std::uint32_t>(e[at + 4]) << 24 |
                                  static_cast<std::uint32_t>(e[at + 5]) << 16 | e[at + 6] << 8 |
                                  e[at + 7];
      Walk(file, version, child, seen, out);
      continue;
    }
    IndexEntry entry;  // a leaf entry
    entry.page = static_cast<std::uint32_t>(e[at]) << 16 | e[at + 1] << 8 | e[at + 2];
    entry.row = e[at + 3];
    entry.leaf = pageNo;
    e.resize(at);
    entry.key = std::move(e);
    out.push_back(std::move(entry));
  }
  // A node's last child is kept in its header rather than in an entry.
  if (!leaf) {
    // Visited after all the entries, which keeps the leaves in tree order; 0 means there is no
    // such child.
    const std::uint32_t tail = U32(page, Layout(version).tailPageOffset, "an index page");
    if (tail != 0) Walk(file, version, tail, seen, out);
  }
}

}  // namespace

std::vector<IndexEntry> ReadIndexEntries(const PageFile& file, JetVersion version,
                                         std::uint32_t rootPage) {
  std::vector<IndexEntry> out;
  std::set<std::uint32_t> seen;
  Walk(file, version, rootPage, seen, out);
  return out;
}

}  // namespace tn::jet
