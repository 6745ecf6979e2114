#include "jet/RowUpdate.h"

#include <algorithm>
#include <map>

#include "base/Failure.h"
#include "jet/IndexWriter.h"
#include "jet/LongValue.h"
#include "jet/UsageMap.h"
#include "values/Bytes.h"
#include "values/Errors.h"

namespace tn::jet {

namespace {

[[noreturn]] void Refuse(const std::string& why) {
  throw Failure(db::adoerr::Unspecified, "The row cannot be updated: " + why + ".");
}

// Page images being prepared: the file's pages as they will be, read through this.
class PagePlan {
 public:
  PagePlan(const PageFile& file) : file_(file), next_(file.PageCount()) {}

  Bytes& Page(std::uint32_t page) {
    auto it = pages_.find(page);
    if (it == pages_.end()) it = pages_.emplace(page, file_.ReadPage(page)).first;
    return it->second;
  }
  // Refused while the pages are only planned: a file that would outgrow Jet is left untouched.
  std::uint32_t Append(Bytes bytes) {
    CheckFileSize(std::uint64_t{next_} + 1, file_.PageSize());
    const std::uint32_t page = next_++;
    pages_.emplace(page, std::move(bytes));
    return page;
  }
  std::uint32_t FirstNew() const { return file_.PageCount(); }
  const std::map<std::uint32_t, Bytes>& Pages() const { return pages_; }

 private:
  const PageFile& file_;
  std::uint32_t next_;
  std::map<std::uint32_t, Bytes> pages_;
};

// The page's rows, read from its image in the plan.
std::vector<SlotRow> RowsOf(const Bytes& page, JetVersion v) {
  return DataPage(page, v).Rows();
}

// Lays the rows out again on the page's image; false when they do not fit.
bool Repack(Bytes& page, JetVersion v, const std::vector<SlotRow>& rows) {
  DataPage dp(page, v);
  const bool fits = dp.Repack(rows);
  page = dp.Page();
  return fits;
}

bool MarkInMap(PagePlan& plan, JetVersion v, std::uint32_t mapPointer, std::uint32_t page,
               bool set) {
  return MarkInUsageMap(v, mapPointer, page, set,
                        [&](std::uint32_t at) -> Bytes& { return plan.Page(at); });
}

// A new page, taken from the file's end and marked used in the file's map (page 1, row 0: set
// bits are free pages, so a page the map does not reach is in use already). A data page is owned by
// the table (its usage map); a long-value page by its column's map, where the definition has one
// and it has room.
std::uint32_t NewPage(PagePlan& plan, JetVersion v, const TableDef& def, Bytes bytes,
                      std::optional<std::uint16_t> longValueColumn = std::nullopt) {
  const std::uint32_t page = plan.Append(std::move(bytes));
  MarkInMap(plan, v, MakePointer(1, 0), page, false);
  if (!longValueColumn) {
    if (!MarkInMap(plan, v, def.usageMap, page, true))
      Refuse("the table's page map cannot take another page");
    return page;
  }
  for (const auto& maps : def.columnMaps)
    if (maps.columnNumber == *longValueColumn && maps.usageMap != 0)
      MarkInMap(plan, v, maps.usageMap, page, true);
  return page;
}

// Stores a long value outside the row on pages appended to the file, and gives the row's
// reference to it.
Bytes StoreOutside(PagePlan& plan, JetVersion v, const TableDef& def, const Column& column,
                   const Bytes& value) {
  return StoreLongValue(
      v, value, [&](Bytes page) { return NewPage(plan, v, def, std::move(page), column.number); });
}

bool SameValue(const std::optional<Bytes>& a, const std::optional<Bytes>& b) {
  return a == b;
}

}  // namespace

std::vector<RowValue> UpdateRow(Database& db, const TableDef& def, RowPlace& place,
                                const std::vector<RowValue>& current,
                                const std::vector<RowChange>& changes, const RowKeys* carried) {
  const JetVersion v = db.Version();
  if (current.size() != def.columns.size()) Refuse("the row does not match its table");

  // The values' contents before and after (long values read out), for the indexes.
  std::vector<std::optional<Bytes>> before = ReadValues(db, def, current);
  std::vector<std::optional<Bytes>> after = before;
  for (const auto& c : changes) after.at(c.column) = c.value;

  bool keysChange = false;
  for (const auto& c : changes)
    if (def.Indexed(def.columns[c.column]) && !SameValue(before[c.column], after[c.column]))
      keysChange = true;

  PagePlan plan(db.File());
  std::vector<PageWrite> indexWrites;
  if (keysChange)
    indexWrites =
        PlanIndexUpdate(db, def, MakePointer(place.page, place.slot), before, after, carried);

  // The row's stored values: changed long values inline to begin with.
  std::vector<RowValue> row = current;
  std::vector<std::size_t> longChanged;
  for (const auto& c : changes) {
    const Column& col = def.columns[c.column];
    if (c.value && IsLongValue(col.type)) {
      if (c.value->size() > LongValueMaxLength) ThrowMultipleStep();
      row[c.column] = InlineLongValue(v, *c.value);
      longChanged.push_back(c.column);
    } else {
      row[c.column] = c.value;
    }
  }

  // Put the row back on its page, moving long values out, largest first, while it does not fit.
  std::sort(longChanged.begin(), longChanged.end(),
            [&](std::size_t a, std::size_t b) { return after[a]->size() > after[b]->size(); });
  std::vector<SlotRow> rows = RowsOf(plan.Page(place.dataPage), v);
  if (place.dataSlot >= rows.size()) ThrowDamaged("the row's slot is gone");
  const std::size_t maxRow = DataPage::Capacity(v);
  auto encoded = EncodeRow(def, v, row);
  auto fitsHere = [&](const Bytes& bytes) {
    auto trial = rows;
    trial[place.dataSlot].bytes = bytes;
    return DataPage::Used(trial, v) <= PageSize(v);
  };
  std::size_t moved = 0;
  while (!fitsHere(encoded) && moved < longChanged.size()) {
    const std::size_t col = longChanged[moved++];
    row[col] = StoreOutside(plan, v, def, def.columns[col], *after[col]);
    encoded = EncodeRow(def, v, row);
  }
  // Memo values that stay inline must also leave room for a row of an empty page.
  while (encoded.size() > maxRow && moved < longChanged.size()) {
    const std::size_t col = longChanged[moved++];
    row[col] = StoreOutside(plan, v, def, def.columns[col], *after[col]);
    encoded = EncodeRow(def, v, row);
  }
  if (encoded.size() > maxRow) Refuse("the row is larger than a page");
  // A damaged definition (columns that overlap, a null mask that does not cover them) can make
  // the encoded row read back as other values; such a row is never written.
  if (DecodeRow(def, v, encoded) != row) ThrowDamaged("the table's columns do not fit together");

  std::optional<std::uint32_t> newDataPage;
  if (fitsHere(encoded)) {
    rows[place.dataSlot].bytes = encoded;
    Repack(plan.Page(place.dataPage), v, rows);
  } else {
    // Move the row to a new page of the table; its old slot keeps a pointer to it.
    DataPage page(v, def.page);
    page.Repack({{RowSlot::Deleted, encoded}});
    const std::uint32_t newPage = NewPage(plan, v, def, page.Page());
    newDataPage = newPage;
    Bytes pointer(4, 0);
    Put32(pointer, 0, MakePointer(newPage, 0));
    if (place.Moved()) {
      // The earlier new place is given up; the first slot points to the newest.
      rows[place.dataSlot].bytes.clear();
      Repack(plan.Page(place.dataPage), v, rows);
    }
    auto home = RowsOf(plan.Page(place.page), v);
    home[place.slot] = {RowSlot::Pointer, pointer};
    if (!Repack(plan.Page(place.page), v, home)) Refuse("the row's page is full");
  }

  // Write: new pages first (in file order), then changed pages, the row's page last, then
  // the indexes; then flush.
  PageFile& file = db.File();
  const std::uint32_t firstNew = plan.FirstNew();
  const std::uint32_t rowPage = place.page;
  for (const auto& [page, bytes] : plan.Pages())
    if (page >= firstNew) file.WritePage(page, bytes);
  for (const auto& [page, bytes] : plan.Pages())
    if (page < firstNew && page != rowPage && page != place.dataPage) file.WritePage(page, bytes);
  if (place.dataPage != rowPage && plan.Pages().count(place.dataPage))
    file.WritePage(place.dataPage, plan.Pages().at(place.dataPage));
  if (plan.Pages().count(rowPage)) file.WritePage(rowPage, plan.Pages().at(rowPage));
  for (const auto& w : indexWrites) file.WritePage(w.page, w.bytes);
  file.Flush();
  if (newDataPage) {
    place.dataPage = *newDataPage;
    place.dataSlot = 0;
  }
  return row;
}

}  // namespace tn::jet
