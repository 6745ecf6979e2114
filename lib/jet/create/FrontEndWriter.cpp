#include "jet/create/FrontEndWriter.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "jet/Catalog.h"
#include "jet/DataPage.h"
#include "jet/Header.h"
#include "jet/IndexKey.h"
#include "jet/IndexPages.h"
#include "jet/LongValue.h"
#include "jet/PageFile.h"
#include "jet/Row.h"
#include "jet/TableDef.h"
#include "jet/UsageMap.h"
#include "jet/create/Columns.h"
#include "values/Bytes.h"
#include "values/Values.h"

namespace tn::jet::create {

namespace {

constexpr std::uint16_t kBulkTextChars = 200;
// Sys_Reg is the table an update writes to: its maps leave room for the pages an update may add
// at the end of the file (a moved row, long values).
constexpr std::size_t kUpdateRoomPages = 2048;

std::vector<ColumnRequest> CatalogColumns() {
  std::vector<ColumnRequest> columns;
  for (const CatalogColumnDef& c : kCatalogColumns)
    columns.push_back({std::string(c.name), c.type, c.length});
  return columns;
}

// A unique index with a physical index of its own (number: its place in the table's list) on
// these column numbers, ascending; a primary key is required too.
IndexDef KeyIndex(std::string name, std::uint32_t number, const std::vector<std::uint16_t>& columns,
                  bool primaryKey, std::uint32_t usageMap = 0, std::uint32_t firstPage = 0) {
  IndexDef k;
  k.name = std::move(name);
  k.number = k.realNumber = number;
  k.usageMap = usageMap;
  k.firstPage = firstPage;
  for (std::uint16_t c : columns) k.columns.push_back({c, true});
  k.flags = IndexFlag::Unique | (primaryKey ? IndexFlag::Required : 0);
  k.kind = primaryKey ? 1 : 0;
  return k;
}

// A Sys_Reg index as a request spells its columns: "A,B:desc" (ascending unless ":desc").
std::vector<IndexColumn> KeyColumnsOf(const TableDef& def, const std::string& list) {
  std::vector<IndexColumn> columns;
  std::size_t from = 0;
  while (from <= list.size()) {
    std::size_t end = list.find(',', from);
    if (end == std::string::npos) end = list.size();
    std::string name = list.substr(from, end - from);
    bool ascending = true;
    if (name.ends_with(":desc")) {
      name.resize(name.size() - 5);
      ascending = false;
    }
    const Column* c = def.FindColumn(name);
    if (!c || c->name != name) Refuse("No Sys_Reg column is named '" + name + "'.");
    columns.push_back({c->number, ascending});
    from = end + 1;
  }
  return columns;
}

std::vector<ColumnRequest> BulkColumns() {
  return {{"ID", ColumnType::Long},
          {"Payload", ColumnType::Text, kBulkTextChars, /*compressedUnicode=*/false}};
}

Bytes BulkRow(JetVersion version, const std::vector<Column>& columns, std::uint32_t id) {
  std::string text;
  char piece[32];
  std::snprintf(piece, sizeof piece, "Bulk row %08u ", id);
  while (text.size() < kBulkTextChars) text += piece;
  text.resize(kBulkTextChars);
  std::vector<RowValue> f(2);
  f[0] = LittleEndian(id, 4);
  f[1] = EncodeText(version, text, false);
  return EncodeRow(columns, version, f);
}

// A run of bulk data pages, made as they are written so the file never sits in memory.
struct BulkRange {
  std::uint32_t firstPage;
  std::uint32_t pages;
  std::uint32_t owner;
  std::uint32_t firstId;
  std::uint32_t rowsPerPage;
};

struct Layout {
  std::map<std::uint32_t, Bytes> pages;
  std::vector<BulkRange> bulk;
  std::uint32_t pageCount = 0;
  std::uint32_t Take(std::uint32_t n = 1) {
    const std::uint32_t first = pageCount;
    pageCount += n;
    return first;
  }
};

// Usage map rows, packed into page 1 and, when they outgrow it, pages at the end of the file.
class MapRows {
 public:
  explicit MapRows(JetVersion v) : version_(v) {}
  std::size_t Add(Bytes row) {
    rows_.push_back(std::move(row));
    return rows_.size() - 1;
  }
  // Places the rows; returns each row's pointer.
  std::vector<std::uint32_t> Place(Layout& layout) {
    std::vector<std::uint32_t> pointers;
    std::uint32_t page = 1;
    DataPage current(version_, 1);
    for (const Bytes& r : rows_) {
      if (!current.Fits(r.size())) {
        layout.pages[page] = current.Page();
        page = layout.Take();
        current = DataPage(version_, 1);
      }
      pointers.push_back(MakePointer(page, current.Add(r)));
    }
    layout.pages[page] = current.Page();
    return pointers;
  }

 private:
  JetVersion version_;
  std::vector<Bytes> rows_;
};

// The one leaf page of an index of a new table.
Bytes LeafPage(JetVersion version, std::uint32_t owner, const std::vector<Bytes>& entries) {
  auto page = BuildLeafPage(version, owner, entries);
  if (!page) Refuse("The index entries do not fit one page.");
  return *page;
}

std::size_t MapBits(std::uint32_t pages) {
  return std::max<std::size_t>(8, (pages + 7) / 8 * 8);
}

// Streams the pages through the engine's page store, one page at a time: the file is never
// held in memory. A failing write or flush is reported as the file failure it is.
void WritePages(const Layout& layout, JetVersion version, const std::string& path) {
  PageFile file(CreateFileStore(path, path), PageSize(version));
  auto written = [&path](auto&& write) {
    try {
      write();
    } catch (const Failure&) {
      throw Failure(error::PathFileAccess, "Cannot write '" + path + "'.");
    }
  };
  const std::vector<Column> bulkColumns = LayOutColumns(version, BulkColumns());
  const Bytes blank(PageSize(version), 0);
  auto range = layout.bulk.begin();
  for (std::uint32_t p = 0; p < layout.pageCount; ++p) {
    Bytes made;
    const Bytes* page = &blank;
    if (auto it = layout.pages.find(p); it != layout.pages.end()) {
      page = &it->second;
    } else {
      while (range != layout.bulk.end() && p >= range->firstPage + range->pages) ++range;
      if (range != layout.bulk.end() && p >= range->firstPage) {
        DataPage d(version, range->owner);
        std::uint32_t id = range->firstId + (p - range->firstPage) * range->rowsPerPage;
        for (std::uint32_t i = 0; i < range->rowsPerPage; ++i)
          d.Add(BulkRow(version, bulkColumns, id++));
        made = d.Page();
        page = &made;
      }
    }
    written([&] { file.WritePage(p, *page); });
  }
  written([&] { file.Flush(); });
}

// Rows packed onto data pages of one table in their order, a new page where the next does not
// fit.
struct PackedRows {
  std::vector<Bytes> pages;
  struct Place {
    std::uint32_t page;  // counted from the first of the pages
    std::uint8_t row;
  };
  std::vector<Place> places;  // each row's, in the rows' order
};

PackedRows PackRows(JetVersion v, std::uint32_t owner, const std::vector<Bytes>& rows) {
  PackedRows packed;
  DataPage page(v, owner);
  for (const Bytes& r : rows) {
    if (!page.Fits(r.size())) {
      packed.pages.push_back(page.Page());
      page = DataPage(v, owner);
    }
    packed.places.push_back({static_cast<std::uint32_t>(packed.pages.size()), page.Add(r)});
  }
  packed.pages.push_back(page.Page());
  return packed;
}

// Sys_Reg as the request asks for it, checked before anything is placed: its definition, its
// row's stored values (each Null without a row) and the column of its primary key.
struct SysRegTable {
  TableDef def;
  std::vector<std::optional<Bytes>> stored;
  std::vector<IndexDef> indexes;  // the primary key first, then the plain index
};

SysRegTable CheckSysReg(const FrontEndRequest& request) {
  const JetVersion v = request.version;
  SysRegTable t;
  t.def = NewTableDef("Sys_Reg", UserTable, LayOutColumns(v, request.columns));
  t.stored.resize(t.def.columns.size());
  if (request.row) {
    if (request.row->size() != t.def.columns.size())
      Refuse("The row needs one value for each Sys_Reg column.");
    for (std::size_t i = 0; i < t.stored.size(); ++i)
      if ((*request.row)[i]) t.stored[i] = TextToValue(t.def.columns[i], v, *(*request.row)[i]);
  }
  if (request.primaryKey) {
    IndexDef k = KeyIndex("PrimaryKey", 0, {}, true);
    k.columns = KeyColumnsOf(t.def, *request.primaryKey);
    for (const IndexColumn& ic : k.columns) {
      const ColumnType type = t.def.columns[ic.columnNumber].type;
      if (IsLongValue(type) || type == ColumnType::Boolean)
        Refuse("A primary key cannot be on a Memo, OLE or Yes/No column.");
      if (request.row && !t.stored[ic.columnNumber]) Refuse("A primary key column cannot be Null.");
    }
    t.indexes.push_back(std::move(k));
  }
  if (request.index) {
    IndexDef k = KeyIndex("SettingsIndex", static_cast<std::uint32_t>(t.indexes.size()), {}, false);
    k.flags = 0;  // neither unique nor required
    k.columns = KeyColumnsOf(t.def, *request.index);
    t.indexes.push_back(std::move(k));
  }
  return t;
}

// The bulk tables' shape: their data pages in all, split into tables small enough for a
// table's usage map to sit inline in one row of a quarter page.
struct BulkShape {
  std::vector<Column> columns;
  std::size_t rowsPerPage = 0;
  std::uint64_t pages = 0;
  std::uint64_t pagesPerTable = 0;  // the last table takes what is left
  std::uint64_t tables = 0;
};

BulkShape ShapeBulk(JetVersion v, std::uint64_t bytes) {
  const std::size_t pageSize = PageSize(v);
  BulkShape s;
  s.columns = LayOutColumns(v, BulkColumns());
  const std::size_t rowSize = BulkRow(v, s.columns, 0).size();
  s.rowsPerPage = DataPage::Capacity(v) / (rowSize + sizeof(std::uint16_t));  // and its slot
  s.pages = (bytes + pageSize - 1) / pageSize;
  CheckFileSize(s.pages, pageSize);  // early, so that a huge request is never laid out
  const std::size_t mapRowBytes = pageSize / 4 - FormatOf(v).usageMap.inlineBitsOffset;
  s.pagesPerTable = mapRowBytes * 8;
  s.tables = (s.pages + s.pagesPerTable - 1) / s.pagesPerTable;
  return s;
}

// The catalog of the new file: its objects in row order, its data pages, the leaves of its two
// indexes and the rows of its maps. Its rows' size does not depend on the ids of the tables,
// which are their definition pages, so its pages are counted and taken before theirs.
struct CatalogPlan {
  // The three containers and the catalog itself come first, then the bulk tables, Sys_Reg last.
  static constexpr std::size_t kFirstBulk = 4;

  TableDef def;
  std::vector<CatalogObject> objects;
  std::uint32_t firstDataPage = 0, dataPages = 0;
  std::uint32_t parentNameLeaf = 0, idLeaf = 0;
  std::size_t usedMap = 0, parentNameMap = 0, idMap = 0;
  // An empty map of pages with free space, shared by every table nothing writes to.
  std::size_t emptyMap = 0;

  CatalogObject& BulkTable(std::uint64_t t) { return objects[kFirstBulk + t]; }
  CatalogObject& SysReg() { return objects.back(); }
  std::vector<Bytes> Rows(JetVersion v, double date) const {
    std::vector<Bytes> rows;
    for (const CatalogObject& o : objects) rows.push_back(BuildCatalogRow(v, def.columns, o, date));
    return rows;
  }
};

CatalogPlan PlanCatalog(JetVersion v, std::uint64_t bulkTables, double date, Layout& layout,
                        MapRows& maps) {
  namespace Type = ObjectType;
  CatalogPlan c;
  c.def = NewTableDef(std::string(CatalogName), SystemTable, LayOutColumns(v, CatalogColumns()));
  c.objects = {
      {ObjectId::Tables, ObjectId::Root, "Tables", Type::Container, ObjectFlag::System},
      {ObjectId::Databases, ObjectId::Root, "Databases", Type::Container, ObjectFlag::System},
      {ObjectId::Relationships, ObjectId::Root, "Relationships", Type::Container,
       ObjectFlag::System},
      {CatalogPage, ObjectId::Tables, std::string(CatalogName), Type::Table, ObjectFlag::System}};
  for (std::uint64_t t = 0; t < bulkTables; ++t)
    c.objects.push_back({0, ObjectId::Tables, "Bulk" + std::to_string(t + 1), Type::Table, 0});
  c.objects.push_back({0, ObjectId::Tables, "Sys_Reg", Type::Table, 0});

  c.dataPages = static_cast<std::uint32_t>(PackRows(v, CatalogPage, c.Rows(v, date)).pages.size());
  c.firstDataPage = layout.Take(c.dataPages);
  c.parentNameLeaf = layout.Take();
  c.idLeaf = layout.Take();

  std::vector<std::uint32_t> dataPages;
  for (std::uint32_t i = 0; i < c.dataPages; ++i) dataPages.push_back(c.firstDataPage + i);
  c.usedMap = maps.Add(InlineUsageMapRow(v, c.firstDataPage, dataPages, MapBits(c.dataPages)));
  c.emptyMap = maps.Add(InlineUsageMapRow(v, 0, {}, 0));
  c.parentNameMap =
      maps.Add(InlineUsageMapRow(v, c.parentNameLeaf, {c.parentNameLeaf}, MapBits(1)));
  c.idMap = maps.Add(InlineUsageMapRow(v, c.idLeaf, {c.idLeaf}, MapBits(1)));
  return c;
}

// A bulk table: its definition (maps still to come), its definition page and its usage map's
// row.
struct BulkTable {
  TableDef def;
  std::uint32_t tdef;
  std::size_t usedMap;
};

// The bulk tables placed after the catalog, each its definition page and then its data pages,
// whose rows are made as the file is written; their ids go into the catalog.
std::vector<BulkTable> PlaceBulkTables(JetVersion v, const BulkShape& shape, Layout& layout,
                                       MapRows& maps, CatalogPlan& catalog) {
  std::vector<BulkTable> bulk;
  std::uint64_t leftPages = shape.pages;
  std::uint32_t nextId = 1;
  for (std::uint64_t t = 0; t < shape.tables; ++t) {
    const auto n = static_cast<std::uint32_t>(std::min(leftPages, shape.pagesPerTable));
    leftPages -= n;
    BulkTable b;
    b.def = NewTableDef(catalog.BulkTable(t).name, UserTable, shape.columns);
    b.def.rowCount = static_cast<std::uint32_t>(n * shape.rowsPerPage);
    b.tdef = layout.Take();
    const std::uint32_t first = layout.Take(n);
    std::vector<std::uint32_t> pages;
    for (std::uint32_t i = 0; i < n; ++i) pages.push_back(first + i);
    b.usedMap = maps.Add(InlineUsageMapRow(v, first, pages, MapBits(n)));
    layout.bulk.push_back(
        {first, n, b.tdef, nextId, static_cast<std::uint32_t>(shape.rowsPerPage)});
    nextId += b.def.rowCount;
    catalog.BulkTable(t).id = b.tdef;
    bulk.push_back(std::move(b));
  }
  return bulk;
}

// The Sys_Reg row's fields as its data page takes them: long values inline while the row still
// fits, else the largest moved to pages of its own (taken from the layout) until it does.
std::vector<RowValue> FittedRow(JetVersion v, const SysRegTable& t, const DataPage& page,
                                Layout& layout) {
  const std::vector<Column>& columns = t.def.columns;
  std::vector<RowValue> fields(t.stored.begin(), t.stored.end());
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i] && IsLongValue(columns[i].type)) fields[i] = InlineLongValue(v, *fields[i]);
  while (!page.Fits(EncodeRow(columns, v, fields).size())) {
    std::size_t largest = fields.size();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!fields[i] || !IsLongValue(columns[i].type) || t.stored[i]->empty() ||
          !IsInlineLongValue(*fields[i]))
        continue;
      if (largest == fields.size() || fields[i]->size() > fields[largest]->size()) largest = i;
    }
    if (largest == fields.size()) Refuse("The Sys_Reg row does not fit a page.");
    // The pages of the value, placed one after another in the order of its parts.
    const Bytes& data = *t.stored[largest];
    const auto count = static_cast<std::uint32_t>(LongValuePageCount(v, data.size()));
    const std::uint32_t first = layout.Take(count);
    std::uint32_t left = count;
    fields[largest] = StoreLongValue(v, data, [&](Bytes part) {
      const std::uint32_t at = first + --left;  // laid out from the last part
      layout.pages[at] = std::move(part);
      return at;
    });
  }
  return fields;
}

// Where Sys_Reg went: its definition page and its maps' rows.
struct PlacedSysReg {
  std::uint32_t tdef = 0;
  std::size_t usedMap = 0, freeMap = 0;
  std::vector<std::size_t> keyMaps;  // one an index
};

// Sys_Reg placed after the bulk tables: its definition page, its data page with the row and the
// row's long values, the primary key's leaf. Its definition gets the row count and the key.
PlacedSysReg PlaceSysReg(JetVersion v, SysRegTable& t, bool hasRow, Layout& layout, MapRows& maps) {
  PlacedSysReg placed;
  placed.tdef = layout.Take();
  const std::uint32_t dataPageNumber = layout.Take();
  DataPage dataPage(v, placed.tdef);
  std::optional<std::uint8_t> rowNumber;
  if (hasRow) {
    rowNumber = dataPage.Add(EncodeRow(t.def.columns, v, FittedRow(v, t, dataPage, layout)));
    t.def.rowCount = 1;
  }
  layout.pages[dataPageNumber] = dataPage.Page();
  placed.usedMap =
      maps.Add(InlineUsageMapRow(v, dataPageNumber, {dataPageNumber}, kUpdateRoomPages));
  placed.freeMap = maps.Add(InlineUsageMapRow(v, dataPageNumber, {}, kUpdateRoomPages));
  for (IndexDef k : t.indexes) {
    k.firstPage = layout.Take();
    std::vector<Bytes> leafEntries;
    if (rowNumber) {
      std::vector<const Column*> columns;
      std::vector<bool> ascending;
      std::vector<std::optional<Bytes>> values;
      for (const IndexColumn& ic : k.columns) {
        columns.push_back(&t.def.columns[ic.columnNumber]);
        ascending.push_back(ic.ascending);
        values.push_back(t.stored[ic.columnNumber]);
      }
      std::string why;
      auto key = EncodeKey(columns, ascending, v, values, &why);
      if (!key) Refuse("The " + k.name + " value cannot be encoded in an index: " + why + ".");
      leafEntries.push_back(LeafEntry(*key, dataPageNumber, *rowNumber));
    }
    layout.pages[k.firstPage] = LeafPage(v, placed.tdef, leafEntries);
    placed.keyMaps.push_back(
        maps.Add(InlineUsageMapRow(v, k.firstPage, {k.firstPage}, MapBits(1))));
    t.def.indexes.push_back(k);
  }
  return placed;
}

// The catalog's pages, once every table has its id and every map row its place: its data
// pages, the leaves of its two indexes and its definition.
void BuildCatalogPages(JetVersion v, CatalogPlan& c, const std::vector<std::uint32_t>& mapPointers,
                       double date, Layout& layout) {
  const PackedRows packed = PackRows(v, CatalogPage, c.Rows(v, date));
  if (packed.pages.size() != c.dataPages) Refuse("internal: the catalog's pages");
  for (std::uint32_t i = 0; i < c.dataPages; ++i)
    layout.pages[c.firstDataPage + i] = packed.pages[i];
  std::vector<Bytes> byParentName, byId;
  for (std::size_t i = 0; i < c.objects.size(); ++i) {
    const auto keys = BuildCatalogKeys(v, c.def.columns, c.objects[i]);
    if (!keys) Refuse("The table name '" + c.objects[i].name + "' cannot be indexed.");
    const PackedRows::Place& at = packed.places[i];
    byParentName.push_back(LeafEntry(keys->parentName, c.firstDataPage + at.page, at.row));
    byId.push_back(LeafEntry(keys->id, c.firstDataPage + at.page, at.row));
  }
  std::sort(byParentName.begin(), byParentName.end(), BytesLess);
  std::sort(byId.begin(), byId.end(), BytesLess);
  layout.pages[c.parentNameLeaf] = LeafPage(v, CatalogPage, byParentName);
  layout.pages[c.idLeaf] = LeafPage(v, CatalogPage, byId);

  namespace C = CatalogColumn;
  c.def.usageMap = mapPointers[c.usedMap];
  c.def.freeMap = mapPointers[c.emptyMap];
  c.def.rowCount = static_cast<std::uint32_t>(c.objects.size());
  c.def.indexes = {KeyIndex("ParentIdName", 0, {C::ParentId, C::Name}, false,
                            mapPointers[c.parentNameMap], c.parentNameLeaf),
                   KeyIndex("Id", 1, {C::Id}, true, mapPointers[c.idMap], c.idLeaf)};
  layout.pages[CatalogPage] = BuildTableDefPage(v, c.def);
}

}  // namespace

// The pages are taken in file order: the header, the first page of map rows, the catalog (its
// definition, data pages and index leaves), each bulk table, Sys_Reg (its definition, data page,
// long values and key leaf), then any pages the map rows outgrow. A page's bytes are made once
// what it points to has its place.
void WriteFrontEnd(const FrontEndRequest& request, const std::string& path) {
  const JetVersion v = request.version;
  Layout layout;
  layout.Take();  // header
  layout.Take();  // first map page
  if (layout.Take() != CatalogPage) Refuse("internal: catalog page");

  SysRegTable sysReg = CheckSysReg(request);
  const BulkShape bulkShape = ShapeBulk(v, request.bulkBytes);
  MapRows maps(v);
  CatalogPlan catalog = PlanCatalog(v, bulkShape.tables, request.creationDate, layout, maps);
  std::vector<BulkTable> bulk = PlaceBulkTables(v, bulkShape, layout, maps, catalog);
  const PlacedSysReg placed = PlaceSysReg(v, sysReg, request.row.has_value(), layout, maps);
  catalog.SysReg().id = placed.tdef;

  // Every map row placed, the definitions can point to their maps.
  const std::vector<std::uint32_t> pointers = maps.Place(layout);
  BuildCatalogPages(v, catalog, pointers, request.creationDate, layout);
  for (BulkTable& b : bulk) {
    b.def.usageMap = pointers[b.usedMap];
    b.def.freeMap = pointers[catalog.emptyMap];
    layout.pages[b.tdef] = BuildTableDefPage(v, b.def);
  }
  sysReg.def.usageMap = pointers[placed.usedMap];
  sysReg.def.freeMap = pointers[placed.freeMap];
  for (std::size_t i = 0; i < placed.keyMaps.size(); ++i)
    sysReg.def.indexes[i].usageMap = pointers[placed.keyMaps[i]];
  layout.pages[placed.tdef] = BuildTableDefPage(v, sysReg.def);
  layout.pages[0] = BuildHeaderPage(v, request.password, request.creationDate);
  CheckFileSize(layout.pageCount, PageSize(v));  // before the file is made: none is left behind
  WritePages(layout, v, path);
}

}  // namespace tn::jet::create
