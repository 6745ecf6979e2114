#include "jet/IndexCheck.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "jet/IndexKey.h"
#include "jet/IndexPages.h"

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

using Entry = std::tuple<Bytes, std::uint32_t, std::uint8_t>;

}  // namespace

std::vector<IndexReport> CheckIndexes(const Database& db, const TableDef& def) {
  const JetVersion v = db.Version();
  std::vector<IndexReport> reports;
  std::set<std::uint32_t> realSeen;
  // Rows first, once: every index is compared against the same scan.
  std::vector<std::pair<RowPlace, std::vector<std::optional<Bytes>>>> rows;
  TableScan scan(db, def);
  while (auto found = scan.Next())
    rows.emplace_back(found->place, ReadValues(db, def, DecodeRow(def, v, found->bytes)));

  for (const IndexDef& index : def.indexes) {
    if (!realSeen.insert(index.realNumber).second) continue;  // shared physical index
    IndexReport r;
    r.index = index.name;
    const auto shape = ShapeOf(def, index);
    if (!shape) {
      r.problems.push_back("the index names a column the table does not have");
      reports.push_back(r);
      continue;
    }
    std::vector<Entry> expected;
    bool encodable = true;
    for (const auto& [place, values] : rows) {
      std::vector<std::optional<Bytes>> keyValues;
      bool allNull = true;
      for (std::size_t p : shape->positions) {
        keyValues.push_back(values[p]);
        allNull = allNull && !values[p];
      }
      // An index that ignores Nulls has no entry for a row whose key is all Null.
      if (allNull && (index.flags & IndexFlag::IgnoreNulls)) continue;
      auto key = EncodeKey(shape->columns, shape->ascending, v, keyValues, &r.notChecked);
      if (!key) {
        encodable = false;
        break;
      }
      expected.emplace_back(std::move(*key), place.page, static_cast<std::uint8_t>(place.slot));
    }
    const std::vector<IndexEntry> stored = ReadIndexEntries(db.File(), v, index.firstPage);
    r.entries = stored.size();
    if (!encodable) {
      reports.push_back(r);
      continue;
    }
    r.checked = true;
    std::vector<Entry> actual;
    for (const IndexEntry& e : stored) actual.emplace_back(e.key, e.page, e.row);
    if (!std::is_sorted(actual.begin(), actual.end()))
      r.problems.push_back("the leaf entries are not in key order");
    std::sort(expected.begin(), expected.end());
    std::vector<Entry> sortedActual = actual;
    std::sort(sortedActual.begin(), sortedActual.end());
    std::vector<Entry> missing, extra;
    std::set_difference(expected.begin(), expected.end(), sortedActual.begin(), sortedActual.end(),
                        std::back_inserter(missing));
    std::set_difference(sortedActual.begin(), sortedActual.end(), expected.begin(), expected.end(),
                        std::back_inserter(extra));
    // Each row whose entry is not the engine's is named once: a stored entry that points to
    // the row with another key is shown beside the engine's.
    std::multimap<std::pair<std::uint32_t, std::uint8_t>, const Bytes*> extraAt;
    for (const Entry& e : extra)
      extraAt.emplace(std::pair{std::get<1>(e), std::get<2>(e)}, &std::get<0>(e));
    for (const Entry& e : missing) {
      const std::string row = "row at page " + std::to_string(std::get<1>(e)) + " row " +
                              std::to_string(std::get<2>(e));
      const auto it = extraAt.find({std::get<1>(e), std::get<2>(e)});
      if (it == extraAt.end()) {
        r.problems.push_back(row + ": engine key " + Hex(std::get<0>(e)) + ", no stored entry");
        continue;
      }
      r.problems.push_back(row + ": engine key " + Hex(std::get<0>(e)) + ", stored key " +
                           Hex(*it->second));
      extraAt.erase(it);
    }
    for (const auto& [at, key] : extraAt)
      r.problems.push_back("stored key " + Hex(*key) + " for page " + std::to_string(at.first) +
                           " row " + std::to_string(at.second) + " matches no row");
    reports.push_back(r);
  }
  return reports;
}

}  // namespace tn::jet
