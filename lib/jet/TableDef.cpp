#include "jet/TableDef.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "values/Bytes.h"
#include "values/Errors.h"
#include "values/Values.h"

namespace tn::jet {

namespace {

// What both formats keep at the same place: the page type and a constant byte, the definition's
// length, a physical index's row count within its statistics.
constexpr std::uint8_t kPageMark = 0x01;
constexpr std::size_t kLengthAt = 8, kChainHeaderSize = 8;
constexpr std::size_t kStatRowsAt = 4;
constexpr std::size_t kKeyColumns = 10, kKeyColumnSize = 3;
constexpr std::uint16_t kNoColumn = 0xFFFF;
constexpr std::uint8_t kAscending = 0x01;
constexpr std::uint32_t kNoRelation = 0xFFFFFFFF;
constexpr std::size_t kMaxNameChars = 64;
// A long-value column's maps: its number, then the usage map and the free-space map.
constexpr std::size_t kColumnMapSize = 10;
// Values Access writes into the fields only one format has.
constexpr char kTag[] = "VC";
constexpr std::uint32_t kEntryWord = 1625;
constexpr std::uint16_t kSortLead = 1;
constexpr std::uint16_t kCodePage = 1252;

// Names: a length of the format's size, then the format's text (Jet 3 code-page text, Jet 4
// UCS-2).
std::string ReadName(std::span<const std::uint8_t> b, std::size_t& at, JetVersion v) {
  const auto& L = FormatOf(v).tableDef;
  const std::size_t length = L.nameLengthSize == 1 ? U8(b, at, "a name") : U16(b, at, "a name");
  at += L.nameLengthSize;
  const auto bytes = Slice(b, at, length, "a name");
  at += length;
  return DecodeText(v, bytes);
}

[[noreturn]] void CannotBuild(const std::string& what) {
  throw Failure(db::adoerr::Unspecified, what);
}

void AppendName(Bytes& out, JetVersion v, const std::string& name) {
  const Bytes stored = EncodeText(v, name, false);
  if (Utf16Length(name) > kMaxNameChars) CannotBuild("The name '" + name + "' is too long.");
  if (FormatOf(v).tableDef.nameLengthSize == 1)
    out.push_back(static_cast<std::uint8_t>(stored.size()));
  else
    Append16(out, static_cast<std::uint16_t>(stored.size()));
  Append(out, stored);
}

Bytes ColumnDescriptor(const FormatDescription::TableDefinition& L, const Column& c) {
  Bytes e(L.columnSize, 0);
  e[0] = static_cast<std::uint8_t>(c.type);
  if (L.columnWordAt) Put32(e, L.columnWordAt, kEntryWord);
  Put16(e, L.columnNumberAt, c.number);
  Put16(e, L.varIndexAt, c.varIndex);
  Put16(e, L.columnIdAt, c.number);
  // Jet 4 keeps the sort order in the word a Decimal uses for precision and scale; Jet 3 has
  // a word of its own for it and the code page where the Decimal's two bytes go.
  const bool decimal = c.type == ColumnType::Numeric;
  if (L.sortLeadAt) Put16(e, L.sortLeadAt, kSortLead);
  if (decimal) {
    Put8(e, L.precisionAt, c.precision);
    Put8(e, L.scaleAt, c.scale);
  } else if (L.codePageAt) {
    Put16(e, L.codePageAt, kCodePage);
  }
  if (!decimal || L.sortOrderAt != L.precisionAt) Put16(e, L.sortOrderAt, c.sortOrder);
  if (!decimal && L.sortVersionAt) Put8(e, L.sortVersionAt, c.sortVersion);
  Put8(e, L.flagsAt, c.flags);
  if (L.compressionAt && c.compressedUnicode) Put8(e, L.compressionAt, 0x01);
  Put16(e, L.fixedOffsetAt, c.IsFixed() ? c.fixedOffset : 0);
  Put16(e, L.lengthAt, c.length);
  return e;
}

Bytes RealIndexEntry(const FormatDescription::TableDefinition& L, const TableDef& def,
                     const IndexDef& k) {
  if (k.columns.empty() || k.columns.size() > kKeyColumns)
    CannotBuild("An index has 1 to 10 columns.");
  Bytes e(L.realIndexSize, 0);
  if (L.indexWordSize) Put32(e, 0, kEntryWord);
  for (std::size_t i = 0; i < kKeyColumns; ++i) {
    const std::size_t at = L.realIndexKeysAt + i * kKeyColumnSize;
    if (i >= k.columns.size()) {
      Put16(e, at, kNoColumn);
      continue;
    }
    const IndexColumn& key = k.columns[i];
    const bool known = std::any_of(def.columns.begin(), def.columns.end(),
                                   [&](const Column& c) { return c.number == key.columnNumber; });
    if (!known) CannotBuild("The index '" + k.name + "' names a missing column.");
    Put16(e, at, key.columnNumber);
    Put8(e, at + 2, key.ascending ? kAscending : 0);
  }
  Put32(e, L.realIndexUsageMapAt, k.usageMap);
  Put32(e, L.realIndexFirstPageAt, k.firstPage);
  Put8(e, L.realIndexFlagsAt, static_cast<std::uint8_t>(k.flags | L.realIndexFlagsSet));
  return e;
}

Bytes LogicalIndexEntry(const FormatDescription::TableDefinition& L, const IndexDef& k) {
  Bytes e(L.logicalIndexSize, 0);
  if (L.indexWordSize) Put32(e, 0, kEntryWord);
  Put32(e, L.logicalIndexNumberAt, k.number);
  Put32(e, L.logicalIndexRealAt, k.realNumber);
  Put32(e, L.logicalIndexRelatedAt, kNoRelation);
  Put8(e, L.logicalIndexKindAt, k.kind);
  return e;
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
  const auto& L = FormatOf(v).tableDef;
  TableDef def;
  def.page = first;

  // The definition's bytes: the first page whole, each further page after its header.
  std::vector<std::uint8_t> b;
  std::set<std::uint32_t> seen;
  for (std::uint32_t page = first; page != 0;) {
    if (!seen.insert(page).second) ThrowDamaged("a table definition's page chain loops");
    if (seen.size() > MaxDefinitionPages) ThrowDamaged("a table definition is too long");
    const auto bytes = file.ReadPage(page);
    if (bytes[0] != PageType::TableDef) ThrowDamaged("a table definition page has another type");
    b.insert(b.end(), bytes.begin() + (b.empty() ? 0 : kChainHeaderSize), bytes.end());
    def.pages.push_back(page);
    page = U32(bytes, DefinitionNextPageAt);
  }

  def.rowCount = U32(b, L.rowCountAt);
  def.tableType = U8(b, L.tableTypeAt);
  def.maxColumns = U16(b, L.maxColumnsAt);
  def.varColumns = U16(b, L.varColumnsAt);
  const std::size_t numCols = U16(b, L.columnCountAt);
  const std::size_t numIdx = U32(b, L.indexCountAt);
  const std::size_t numRealIdx = U32(b, L.realIndexCountAt);
  def.usageMap = U32(b, L.usageMapAt);
  def.freeMap = U32(b, L.freeMapAt);
  if (numCols > MaxColumns || numIdx > MaxIndexes || numRealIdx > MaxIndexes)
    ThrowDamaged("a table definition has absurd counts");

  std::size_t at = L.firstBlockSize + numRealIdx * L.realIndexStatSize;
  const std::size_t columnsAt = at;
  Need(b, columnsAt, numCols * L.columnSize, "a column descriptor");
  for (std::size_t i = 0; i < numCols; ++i) {
    const std::size_t c = columnsAt + i * L.columnSize;
    Column col;
    col.type = static_cast<ColumnType>(b[c]);
    col.number = U16(b, c + L.columnNumberAt);
    col.varIndex = U16(b, c + L.varIndexAt);
    col.precision = b[c + L.precisionAt];
    col.scale = b[c + L.scaleAt];
    col.flags = b[c + L.flagsAt];
    if (L.compressionAt) col.compressedUnicode = (b[c + L.compressionAt] & 0x01) != 0;
    col.fixedOffset = U16(b, c + L.fixedOffsetAt);
    col.length = U16(b, c + L.lengthAt);
    if (col.type == ColumnType::Text || col.type == ColumnType::Memo) {
      col.sortOrder = U16(b, c + L.sortOrderAt);
      if (L.sortVersionAt) col.sortVersion = b[c + L.sortVersionAt];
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
    for (std::size_t k = 0; k < kKeyColumns; ++k) {
      const std::size_t p = at + L.realIndexKeysAt + k * kKeyColumnSize;
      const std::uint16_t number = U16(b, p, "an index");
      if (number == kNoColumn) continue;
      r.columns.push_back({number, U8(b, p + 2, "an index") != 0});
    }
    r.usageMap = U32(b, at + L.realIndexUsageMapAt, "an index");
    r.firstPage = U32(b, at + L.realIndexFirstPageAt, "an index");
    r.flags = U8(b, at + L.realIndexFlagsAt, "an index");
    at += L.realIndexSize;
  }
  // Logical indexes, then their names.
  for (std::size_t i = 0; i < numIdx; ++i) {
    IndexDef index;
    index.number = U32(b, at + L.logicalIndexNumberAt, "an index");
    index.realNumber = U32(b, at + L.logicalIndexRealAt, "an index");
    index.kind = U8(b, at + L.logicalIndexKindAt, "an index");
    if (index.realNumber >= reals.size()) ThrowDamaged("an index names a missing index");
    const Real& r = reals[index.realNumber];
    index.columns = r.columns;
    index.usageMap = r.usageMap;
    index.firstPage = r.firstPage;
    index.flags = r.flags;
    def.indexes.push_back(index);
    at += L.logicalIndexSize;
  }
  for (auto& index : def.indexes) index.name = ReadName(b, at, v);
  // The long-value columns' own maps, to a column number of FFFF; older files may end before.
  while (at + 2 <= b.size() && def.columnMaps.size() < MaxColumns) {
    const std::uint16_t number = U16(b, at);
    if (number == kNoColumn || at + kColumnMapSize > b.size()) break;
    def.columnMaps.push_back({number, U32(b, at + 2), U32(b, at + 6)});
    at += kColumnMapSize;
  }
  return def;
}

std::vector<std::uint8_t> BuildTableDefPage(JetVersion v, const TableDef& def) {
  const FormatDescription& f = FormatOf(v);
  const auto& L = f.tableDef;
  const auto indexes = static_cast<std::uint32_t>(def.indexes.size());

  Bytes d(L.firstBlockSize, 0);
  Put8(d, 0, PageType::TableDef);
  Put8(d, 1, kPageMark);
  if (L.tagAt) std::memcpy(&d[L.tagAt], kTag, sizeof kTag - 1);
  if (L.definitionWordAt) Put32(d, L.definitionWordAt, kEntryWord);
  Put32(d, L.rowCountAt, def.rowCount);
  Put8(d, L.tableTypeAt, def.tableType);
  Put16(d, L.maxColumnsAt, def.maxColumns);
  Put16(d, L.varColumnsAt, def.varColumns);
  Put16(d, L.columnCountAt, static_cast<std::uint16_t>(def.columns.size()));
  Put32(d, L.indexCountAt, indexes);  // logical indexes: one for each physical one here
  Put32(d, L.realIndexCountAt, indexes);
  Put32(d, L.usageMapAt, def.usageMap);
  Put32(d, L.freeMapAt, def.freeMap);

  for (std::uint32_t i = 0; i < indexes; ++i) {
    Bytes stat(L.realIndexStatSize, 0);
    Put32(stat, kStatRowsAt, def.rowCount);
    Append(d, stat);
  }
  for (const Column& c : def.columns) Append(d, ColumnDescriptor(L, c));
  for (const Column& c : def.columns) AppendName(d, v, c.name);
  // Physical index definitions, then the logical indexes, then their names.
  for (std::uint32_t i = 0; i < indexes; ++i) {
    if (def.indexes[i].realNumber != i)
      CannotBuild("The index '" + def.indexes[i].name + "' shares a physical index.");
    Append(d, RealIndexEntry(L, def, def.indexes[i]));
  }
  for (const IndexDef& k : def.indexes) Append(d, LogicalIndexEntry(L, k));
  for (const IndexDef& k : def.indexes) AppendName(d, v, k.name);
  Append16(d, kNoColumn);  // no long-value column maps
  if (d.size() > f.pageSize) CannotBuild("The table '" + def.name + "' has too many columns.");
  Put32(d, kLengthAt, static_cast<std::uint32_t>(d.size() - kChainHeaderSize));
  if (L.freeSpaceAt) Put16(d, L.freeSpaceAt, static_cast<std::uint16_t>(f.pageSize - d.size()));
  d.resize(f.pageSize, 0);
  return d;
}

}  // namespace tn::jet
