#include "db/jet/TableDef.h"

#include <algorithm>
#include <set>

#include "db/jet/Bytes.h"
#include "db/jet/Errors.h"
#include "db/jet/Values.h"

namespace tn::jet {

namespace {

// Field positions that differ between the formats.
struct Layout {
  std::size_t rowCount, tableType, maxCols, varCols, numCols, numIdx, numRealIdx, usageMap, freeMap,
      firstBlock;
  std::size_t realIdxStat;  // per physical index statistics before the columns
  std::size_t columnSize;
  std::size_t realIdxSize, logicalIdxSize;
};

constexpr Layout kJet3{12, 20, 21, 23, 25, 27, 31, 35, 39, 43, 8, 18, 39, 20};
constexpr Layout kJet4{16, 40, 41, 43, 45, 47, 51, 55, 59, 63, 12, 25, 52, 28};

// Names: Jet 3 one length byte and code-page text; Jet 4 two length bytes and UCS-2.
std::string ReadName(std::span<const std::uint8_t> b, std::size_t& at, JetVersion v) {
  std::size_t length;
  if (v == JetVersion::Jet3) {
    length = U8(b, at, "a name");
    at += 1;
  } else {
    length = U16(b, at, "a name");
    at += 2;
  }
  const auto bytes = Slice(b, at, length, "a name");
  at += length;
  return DecodeText(v, bytes);
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

const Column* TableDef::FindColumn(std::string_view columnName) const {
  for (const auto& c : columns)
    if (SameName(c.name, columnName)) return &c;
  return nullptr;
}

bool TableDef::Indexed(const Column& column) const {
  for (const auto& index : indexes)
    for (const auto& key : index.columns)
      if (key.columnNumber == column.number) return true;
  return false;
}

TableDef ReadTableDef(const PageFile& file, JetVersion v, std::uint32_t first) {
  const Layout& L = v == JetVersion::Jet3 ? kJet3 : kJet4;
  TableDef def;
  def.page = first;

  // The definition's bytes: the first page whole, each further page after its 8-byte header.
  std::vector<std::uint8_t> b;
  std::set<std::uint32_t> seen;
  for (std::uint32_t page = first; page != 0;) {
    if (!seen.insert(page).second) ThrowDamaged("a table definition's page chain loops");
    if (seen.size() > MaxDefinitionPages) ThrowDamaged("a table definition is too long");
    const auto bytes = file.ReadPage(page);
    if (bytes[0] != PageType::TableDef) ThrowDamaged("a table definition page has another type");
    b.insert(b.end(), bytes.begin() + (b.empty() ? 0 : 8), bytes.end());
    def.pages.push_back(page);
    page = U32(bytes, 4);
  }

  def.rowCount = U32(b, L.rowCount);
  def.tableType = U8(b, L.tableType);
  def.maxColumns = U16(b, L.maxCols);
  def.varColumns = U16(b, L.varCols);
  const std::size_t numCols = U16(b, L.numCols);
  const std::size_t numIdx = U32(b, L.numIdx);
  const std::size_t numRealIdx = U32(b, L.numRealIdx);
  def.usageMap = U32(b, L.usageMap);
  def.freeMap = U32(b, L.freeMap);
  if (numCols > MaxColumns || numIdx > MaxIndexes || numRealIdx > MaxIndexes)
    ThrowDamaged("a table definition has absurd counts");

  std::size_t at = L.firstBlock + numRealIdx * L.realIdxStat;
  const std::size_t columnsAt = at;
  Need(b, columnsAt, numCols * L.columnSize, "a column descriptor");
  for (std::size_t i = 0; i < numCols; ++i) {
    const std::size_t c = columnsAt + i * L.columnSize;
    Column col;
    col.type = static_cast<ColumnType>(b[c]);
    if (v == JetVersion::Jet3) {
      col.number = U16(b, c + 1);
      col.varIndex = U16(b, c + 3);
      const std::uint16_t misc = U16(b, c + 11);
      col.precision = static_cast<std::uint8_t>(misc);
      col.scale = static_cast<std::uint8_t>(misc >> 8);
      col.flags = b[c + 13];
      col.fixedOffset = U16(b, c + 14);
      col.length = U16(b, c + 16);
      if (col.type == ColumnType::Text || col.type == ColumnType::Memo)
        col.sortOrder = U16(b, c + 9);
    } else {
      col.number = U16(b, c + 5);
      col.varIndex = U16(b, c + 7);
      col.precision = b[c + 11];
      col.scale = b[c + 12];
      col.flags = b[c + 15];
      col.compressedUnicode = (b[c + 16] & 0x01) != 0;
      col.fixedOffset = U16(b, c + 21);
      col.length = U16(b, c + 23);
      if (col.type == ColumnType::Text || col.type == ColumnType::Memo) {
        col.sortOrder = U16(b, c + 11);
        col.sortVersion = b[c + 14];
      }
    }
    if (col.type != ColumnType::Numeric) col.precision = col.scale = 0;
    def.columns.push_back(col);
  }
  at = columnsAt + numCols * L.columnSize;
  for (auto& col : def.columns) col.name = ReadName(b, at, v);
  std::stable_sort(def.columns.begin(), def.columns.end(),
                   [](const Column& x, const Column& y) { return x.number < y.number; });

  // Physical indexes: up to ten key columns each, the tree's first page, the flags.
  struct Real {
    std::vector<IndexColumn> columns;
    std::uint32_t usageMap = 0, firstPage = 0;
    std::uint8_t flags = 0;
  };
  std::vector<Real> reals(numRealIdx);
  for (auto& r : reals) {
    std::size_t p = at + (v == JetVersion::Jet4 ? 4 : 0);
    for (int k = 0; k < 10; ++k, p += 3) {
      const std::uint16_t number = U16(b, p, "an index");
      if (number == 0xFFFF) continue;
      r.columns.push_back({number, U8(b, p + 2, "an index") != 0});
    }
    r.usageMap = U32(b, p, "an index");
    r.firstPage = U32(b, p + 4, "an index");
    r.flags = U8(b, p + (v == JetVersion::Jet4 ? 12 : 8), "an index");
    at += L.realIdxSize;
  }
  // Logical indexes, then their names.
  for (std::size_t i = 0; i < numIdx; ++i) {
    const std::size_t p = at + (v == JetVersion::Jet4 ? 4 : 0);
    IndexDef index;
    index.number = U32(b, p, "an index");
    index.realNumber = U32(b, p + 4, "an index");
    index.kind = U8(b, p + 19, "an index");
    if (index.realNumber >= reals.size()) ThrowDamaged("an index names a missing index");
    const Real& r = reals[index.realNumber];
    index.columns = r.columns;
    index.usageMap = r.usageMap;
    index.firstPage = r.firstPage;
    index.flags = r.flags;
    def.indexes.push_back(index);
    at += L.logicalIdxSize;
  }
  for (auto& index : def.indexes) index.name = ReadName(b, at, v);
  // The long-value columns' own maps, to a column number of FFFF; older files may end before.
  while (at + 2 <= b.size() && def.columnMaps.size() < MaxColumns) {
    const std::uint16_t number = U16(b, at);
    if (number == 0xFFFF || at + 10 > b.size()) break;
    def.columnMaps.push_back({number, U32(b, at + 2), U32(b, at + 6)});
    at += 10;
  }
  return def;
}

}  // namespace tn::jet
