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

// Each value's content before and after the change (long values read out): the indexes' keys
// are made of them, and a long value stored outside the row is written from them.
struct Contents {
  std::vector<std::optional<Bytes>> before, after;
};

Contents ReadContents(const Database& db, const TableDef& def, const std::vector<RowValue>& current,
                      const std::vector<RowChange>& changes) {
  Contents contents{ReadValues(db, def, current), {}};
  contents.after = contents.before;
  for (const auto& c : changes) contents.after.at(c.column) = c.value;
  return contents;
}

// The index pages to write: none unless the content of an indexed column changes.
std::vector<PageWrite> PlanKeys(const Database& db, const TableDef& def, const RowPlace& place,
                                const Contents& contents, const std::vector<RowChange>& changes,
                                const RowKeys* carried) {
  const bool keysChange = std::any_of(changes.begin(), changes.end(), [&](const RowChange& c) {
    return def.Indexed(def.columns[c.column]) &&
           contents.before[c.column] != contents.after[c.column];
  });
  if (!keysChange) return {};
  return PlanIndexUpdate(db, def, MakePointer(place.page, place.slot), contents.before,
                         contents.after, carried);
}

// The row while it is laid out: its stored values, the changed long values in the order they
// leave the row, and its encoding.
struct RowLayout {
  std::vector<RowValue> values;
  std::vector<std::size_t> longValues;  // columns of the changed long values, largest first
  std::size_t storedOutside = 0;        // how many of those have left the row
  Bytes encoded;
};

// The row's stored values with the changes in, each changed long value inline to begin with.
RowLayout ChangedRow(JetVersion v, const TableDef& def, const std::vector<RowValue>& current,
                     const std::vector<RowChange>& changes, const Contents& contents) {
  RowLayout layout{current, {}, 0, {}};
  for (const auto& c : changes) {
    const Column& col = def.columns[c.column];
    if (c.value && IsLongValue(col.type)) {
      if (c.value->size() > LongValueMaxLength) ThrowMultipleStep();
      layout.values[c.column] = InlineLongValue(v, *c.value);
      layout.longValues.push_back(c.column);
    } else {
      layout.values[c.column] = c.value;
    }
  }
  std::sort(layout.longValues.begin(), layout.longValues.end(), [&](std::size_t a, std::size_t b) {
    return contents.after[a]->size() > contents.after[b]->size();
  });
  return layout;
}

// The rows of the page the row's bytes are on, and the row's slot among them.
struct RowPage {
  std::vector<SlotRow> rows;
  std::size_t slot = 0;

  // True when the page holds its rows with these bytes for the row.
  bool Fits(const Bytes& bytes, JetVersion v) const {
    auto trial = rows;
    trial[slot].bytes = bytes;
    return DataPage::Used(trial, v) <= PageSize(v);
  }
};

RowPage ReadRowPage(PagePlan& plan, JetVersion v, const RowPlace& place) {
  RowPage page{RowsOf(plan.Page(place.dataPage), v), place.dataSlot};
  if (page.slot >= page.rows.size()) ThrowDamaged("the row's slot is gone");
  return page;
}

// While the encoded row is too large and a changed long value is still inline, stores the
// largest one still inline outside the row and encodes the row again.
template <typename TooLarge>
void StoreOutsideWhile(PagePlan& plan, JetVersion v, const TableDef& def, const Contents& contents,
                       RowLayout& layout, TooLarge tooLarge) {
  while (tooLarge(layout.encoded) && layout.storedOutside < layout.longValues.size()) {
    const std::size_t col = layout.longValues[layout.storedOutside++];
    layout.values[col] = StoreOutside(plan, v, def, def.columns[col], *contents.after[col]);
    layout.encoded = EncodeRow(def, v, layout.values);
  }
}

// Encodes the row so that it fits: long values leave it, largest first, while it does not fit
// on its page, then while it is larger than a row of an empty page (memo values that stay inline
// must leave room for that too). Refuses a row that is larger still.
void FitRow(PagePlan& plan, JetVersion v, const TableDef& def, const Contents& contents,
            const RowPage& page, RowLayout& layout) {
  const std::size_t maxRow = DataPage::Capacity(v);
  layout.encoded = EncodeRow(def, v, layout.values);
  StoreOutsideWhile(plan, v, def, contents, layout,
                    [&](const Bytes& row) { return !page.Fits(row, v); });
  StoreOutsideWhile(plan, v, def, contents, layout,
                    [&](const Bytes& row) { return row.size() > maxRow; });
  if (layout.encoded.size() > maxRow) Refuse("the row is larger than a page");
  // A damaged definition (columns that overlap, a null mask that does not cover them) can make
  // the encoded row read back as other values; such a row is never written.
  if (DecodeRow(def, v, layout.encoded) != layout.values)
    ThrowDamaged("the table's columns do not fit together");
}

// Moves the row to a new page of the table and gives that page; the row's first slot keeps a
// pointer to it, and an earlier new place is given up (the first slot points to the newest).
std::uint32_t MoveRow(PagePlan& plan, JetVersion v, const TableDef& def, const RowPlace& place,
                      RowPage& page, const Bytes& encoded) {
  DataPage moved(v, def.page);
  moved.Repack({{RowSlot::Deleted, encoded}});
  const std::uint32_t newPage = NewPage(plan, v, def, moved.Page());
  Bytes pointer(4, 0);
  Put32(pointer, 0, MakePointer(newPage, 0));
  if (place.Moved()) {
    page.rows[page.slot].bytes.clear();
    Repack(plan.Page(place.dataPage), v, page.rows);
  }
  auto home = RowsOf(plan.Page(place.page), v);
  home[place.slot] = {RowSlot::Pointer, pointer};
  if (!Repack(plan.Page(place.page), v, home)) Refuse("the row's page is full");
  return newPage;
}

// Puts the encoded row into the plan: back into its slot where its page holds it, else on a new
// page, whose number it gives.
std::optional<std::uint32_t> PlaceRow(PagePlan& plan, JetVersion v, const TableDef& def,
                                      const RowPlace& place, RowPage& page, const Bytes& encoded) {
  if (!page.Fits(encoded, v)) return MoveRow(plan, v, def, place, page, encoded);
  page.rows[page.slot].bytes = encoded;
  Repack(plan.Page(place.dataPage), v, page.rows);
  return std::nullopt;
}

// Writes the plan: new pages first (in file order), then changed pages, the page the row's bytes
// were on, the row's page last, then the indexes; then flushes.
void WritePlan(PageFile& file, const PagePlan& plan, const RowPlace& place,
               const std::vector<PageWrite>& indexWrites) {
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
}

}  // namespace

std::vector<RowValue> UpdateRow(Database& db, const TableDef& def, RowPlace& place,
                                const std::vector<RowValue>& current,
                                const std::vector<RowChange>& changes, const RowKeys* carried) {
  const JetVersion v = db.Version();
  if (current.size() != def.columns.size()) Refuse("the row does not match its table");
  const Contents contents = ReadContents(db, def, current, changes);
  PagePlan plan(db.File());
  const std::vector<PageWrite> indexWrites = PlanKeys(db, def, place, contents, changes, carried);
  RowLayout layout = ChangedRow(v, def, current, changes, contents);
  RowPage page = ReadRowPage(plan, v, place);
  FitRow(plan, v, def, contents, page, layout);
  const std::optional<std::uint32_t> newDataPage =
      PlaceRow(plan, v, def, place, page, layout.encoded);
  WritePlan(db.File(), plan, place, indexWrites);
  if (newDataPage) {
    place.dataPage = *newDataPage;
    place.dataSlot = 0;
  }
  return layout.values;
}

}  // namespace tn::jet
