#include "jet/IndexCheck.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "jet/IndexKey.h"
#include "jet/IndexPages.h"
#include "jet/LongValue.h"
#include "values/Errors.h"

namespace tn::jet {

namespace {

std::string Hex(const Bytes& b) {
  std::ostringstream s;
  s << std::hex;
  for (auto c : b) s << (c < 16 ? "0" : "") << static_cast<int>(c);
  return s.str();
}

// The key columns of an index and their directions.
struct KeyShape {
  std::vector<const Column*> columns;
  std::vector<std::size_t> positions;  // in def.columns, where the row's values are
  std::vector<bool> ascending;
};

std::optional<KeyShape> ShapeOf(const TableDef& def, const IndexDef& index) {
  KeyShape k;
  for (const IndexColumn& ic : index.columns) {
    std::size_t at = 0;
    while (at < def.columns.size() && def.columns[at].number != ic.columnNumber) ++at;
    if (at == def.columns.size()) return std::nullopt;
    k.columns.push_back(&def.columns[at]);
    k.positions.push_back(at);
    k.ascending.push_back(ic.ascending);
  }
  return k;
}

using Entry = std::tuple<Bytes, std::uint32_t, std::uint8_t>;  // key, page, row
using Row = std::pair<RowPlace, std::vector<std::optional<Bytes>>>;

std::string Place(std::uint32_t page, unsigned row) {
  return "page " + std::to_string(page) + " row " + std::to_string(row);
}

// The table's rows, read once so that every index is compared against the same scan. Only the
// key columns' values are kept, their long values read out: the catalog's rows carry properties
// no key is made of.
std::vector<Row> KeyValuesOfRows(const Database& db, const TableDef& def) {
  const JetVersion v = db.Version();
  std::vector<bool> keyColumn(def.columns.size(), false);
  for (const IndexDef& index : def.indexes)
    if (const auto shape = ShapeOf(def, index))
      for (std::size_t p : shape->positions) keyColumn[p] = true;
  std::vector<Row> rows;
  TableScan scan(db, def);
  while (auto found = scan.Next()) {
    std::vector<std::optional<Bytes>> values = DecodeRow(def, v, found->bytes);
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (!values[i]) continue;
      if (!keyColumn[i])
        values[i].reset();
      else if (IsLongValue(def.columns[i].type))
        values[i] = ReadLongValue(db.File(), v, *values[i]);
    }
    rows.emplace_back(found->place, std::move(values));
  }
  return rows;
}

// The entries the rows call for in the index. From the first key the engine cannot encode on
// (encodable false, why in notChecked) the entries carry no key: they stand only for their rows.
std::vector<Entry> ExpectedEntries(const IndexDef& index, const KeyShape& shape, JetVersion v,
                                   const std::vector<Row>& rows, bool& encodable,
                                   std::string* notChecked) {
  std::vector<Entry> expected;
  for (const auto& [place, values] : rows) {
    std::vector<std::optional<Bytes>> keyValues;
    bool allNull = true;
    for (std::size_t p : shape.positions) {
      keyValues.push_back(values[p]);
      allNull = allNull && !values[p];
    }
    // An index that ignores Nulls has no entry for a row whose key is all Null.
    if (allNull && (index.flags & IndexFlag::IgnoreNulls)) continue;
    std::optional<Bytes> key;
    if (encodable) {
      key = EncodeKey(shape.columns, shape.ascending, v, keyValues, notChecked);
      encodable = key.has_value();
    }
    expected.emplace_back(key.value_or(Bytes{}), place.page, static_cast<std::uint8_t>(place.slot));
  }
  return expected;
}

struct Difference {
  std::vector<Entry> missing;  // expected, not stored
  std::vector<Entry> extra;    // stored, not expected
};

Difference Compare(std::vector<Entry> expected, std::vector<Entry> actual) {
  std::sort(expected.begin(), expected.end());
  std::sort(actual.begin(), actual.end());
  Difference d;
  std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(),
                      std::back_inserter(d.missing));
  std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(),
                      std::back_inserter(d.extra));
  return d;
}

// The keys cannot be compared, the rows the entries point to can: each live row once.
void CompareRows(std::vector<Entry> expected, std::vector<Entry> actual,
                 std::vector<std::string>& problems) {
  for (Entry& e : expected) std::get<0>(e).clear();
  for (Entry& e : actual) std::get<0>(e).clear();
  const Difference d = Compare(std::move(expected), std::move(actual));
  for (const Entry& e : d.missing)
    problems.push_back("row at " + Place(std::get<1>(e), std::get<2>(e)) + ": no stored entry");
  for (const Entry& e : d.extra)
    problems.push_back("an entry for " + Place(std::get<1>(e), std::get<2>(e)) + " matches no row");
}

// Each row whose entry is not the engine's is named once: a stored entry that points to the row
// with another key is shown beside the engine's, unless it is carried's key for the row.
void CompareKeys(const Difference& d, const std::vector<Bytes>& carried,
                 std::vector<std::string>& problems) {
  std::multimap<std::pair<std::uint32_t, std::uint8_t>, const Bytes*> extraAt;
  for (const Entry& e : d.extra)
    extraAt.emplace(std::pair{std::get<1>(e), std::get<2>(e)}, &std::get<0>(e));
  for (const Entry& e : d.missing) {
    const std::string row = "row at " + Place(std::get<1>(e), std::get<2>(e));
    const auto it = extraAt.find({std::get<1>(e), std::get<2>(e)});
    if (it != extraAt.end() &&
        std::find(carried.begin(), carried.end(), *it->second) != carried.end()) {
      extraAt.erase(it);  // the other writer's key for the row's values
      continue;
    }
    if (it == extraAt.end()) {
      problems.push_back(row + ": engine key " + Hex(std::get<0>(e)) + ", no stored entry");
      continue;
    }
    problems.push_back(row + ": engine key " + Hex(std::get<0>(e)) + ", stored key " +
                       Hex(*it->second));
    extraAt.erase(it);
  }
  for (const auto& [at, key] : extraAt)
    problems.push_back("stored key " + Hex(*key) + " for " + Place(at.first, at.second) +
                       " matches no row");
}

IndexReport CheckIndex(const Database& db, const TableDef& def, const IndexDef& index,
                       const std::vector<Row>& rows, const std::vector<Bytes>& carried) {
  const JetVersion v = db.Version();
  IndexReport r;
  r.index = index.name;
  const auto shape = ShapeOf(def, index);
  if (!shape) {
    r.problems.push_back("the index names a column the table does not have");
    return r;
  }
  bool encodable = true;
  std::vector<Entry> expected = ExpectedEntries(index, *shape, v, rows, encodable, &r.notChecked);
  const std::vector<IndexEntry> stored = ReadIndexEntries(db.File(), v, index.firstPage);
  r.entries = stored.size();
  std::vector<Entry> actual;
  for (const IndexEntry& e : stored) actual.emplace_back(e.key, e.page, e.row);
  if (!std::is_sorted(actual.begin(), actual.end()))
    r.problems.push_back("the leaf entries are not in key order");
  if (!encodable) {
    CompareRows(std::move(expected), std::move(actual), r.problems);
    return r;
  }
  r.checked = true;
  CompareKeys(Compare(std::move(expected), std::move(actual)), carried, r.problems);
  return r;
}

}  // namespace

std::vector<IndexReport> CheckIndexes(const Database& db, const TableDef& def,
                                      const std::vector<Bytes>& carried) {
  const std::vector<Row> rows = KeyValuesOfRows(db, def);
  std::vector<IndexReport> reports;
  std::set<std::uint32_t> realSeen;
  for (const IndexDef& index : def.indexes)
    if (realSeen.insert(index.realNumber).second)  // else a shared physical index, checked once
      reports.push_back(CheckIndex(db, def, index, rows, carried));
  return reports;
}

void RequireIndexesAgree(const Database& db, const TableDef& def,
                         const std::vector<Bytes>& carried) {
  const std::string table = def.name.empty() ? "the catalog" : "table '" + def.name + "'";
  for (const IndexReport& r : CheckIndexes(db, def, carried)) {
    if (r.problems.empty()) continue;
    std::string what = "the index '" + r.index + "' of " + table +
                       " disagrees with its rows: " + r.problems.front();
    if (r.problems.size() > 1) what += " (and " + std::to_string(r.problems.size() - 1) + " more)";
    ThrowDamaged(what);
  }
}

}  // namespace tn::jet
