#include "jet/IndexWriter.h"

#include <algorithm>
#include <set>

#include "base/Failure.h"
#include "jet/IndexKey.h"
#include "jet/IndexPages.h"
#include "values/Bytes.h"
#include "values/TextCodec.h"

namespace tn::jet {

namespace {

// What an administrator can do about a refusal.
constexpr const char* kRemedyShape =
    "Have the release built with that index ascending and in the General sort order, or "
    "without it, and run the update again.";
constexpr const char* kRemedyRelease =
    "Have the release's front-end repaired (in Access: Compact and Repair Database) or built "
    "again, and run the update again.";
constexpr const char* kRemedyNull =
    "Have the release built without that key, or give the column a value in the installed "
    "front-end, and run the update again.";
constexpr const char* kRemedyInstalled =
    "Have the installed front-end repaired (in Access: Compact and Repair Database), then run "
    "the update again.";

std::string Quoted(const std::string& s) {
  return "'" + s + "'";
}

std::string ColumnsOf(const TableDef& def, const IndexDef& index) {
  std::string names;
  for (const IndexColumn& ic : index.columns)
    for (const Column& c : def.columns)
      if (c.number == ic.columnNumber) names += (names.empty() ? "" : ", ") + Quoted(c.name);
  return (index.columns.size() == 1 ? "the column " : "the columns ") + names;
}

[[noreturn]] void Refuse(const TableDef& def, const IndexDef& index, const std::string& why,
                         const char* remedy = kRemedyRelease,
                         RefusalDetail::Fault fault = RefusalDetail::Fault::Written) {
  throw Refusal(IndexRefused,
                "The index '" + index.name + "' cannot be brought up to date: " + why +
                    "; nothing was written.",
                {fault, def.name, index.name, ColumnsOf(def, index), why, remedy});
}

// A value as keys tell values apart: Jet 4 text as its characters, whether stored compressed or
// not; anything else as stored.
std::optional<Bytes> KeyValue(const Column& column, JetVersion v,
                              const std::optional<Bytes>& value) {
  if (!value || v != JetVersion::Jet4 || !IsTextual(column.type)) return value;
  Bytes units;
  for (const char16_t u : DecodeTextUnits(*value)) {
    units.push_back(static_cast<std::uint8_t>(u & 0xFF));
    units.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return units;
}

// The index's key columns, each with its place in def.columns.
std::vector<std::size_t> KeyColumns(const TableDef& def, const IndexDef& index) {
  std::vector<std::size_t> at;
  for (const IndexColumn& ic : index.columns) {
    std::size_t i = 0;
    while (i < def.columns.size() && def.columns[i].number != ic.columnNumber) ++i;
    if (i == def.columns.size()) Refuse(def, index, "it names a column the table does not have");
    at.push_back(i);
  }
  return at;
}

bool AllNull(const std::vector<std::size_t>& columns,
             const std::vector<std::optional<Bytes>>& values) {
  return std::all_of(columns.begin(), columns.end(),
                     [&](std::size_t at) { return !values.at(at); });
}

std::string HexOf(const Bytes& b) {
  std::string out;
  for (std::uint8_t c : b) {
    out += "0123456789abcdef"[c >> 4];
    out += "0123456789abcdef"[c & 15];
  }
  return out;
}

// The engine's own key of a row in the index (columns: the key columns' places in
// def.columns), or nothing where it encodes none, with why not where why is given.
std::optional<Bytes> EngineKey(const TableDef& def, const IndexDef& index, JetVersion v,
                               const std::vector<std::size_t>& columns,
                               const std::vector<std::optional<Bytes>>& values,
                               std::string* why = nullptr) {
  std::vector<const Column*> keyColumns;
  std::vector<bool> ascending;
  std::vector<std::optional<Bytes>> keyValues;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    keyColumns.push_back(&def.columns[columns[i]]);
    ascending.push_back(index.columns[i].ascending);
    keyValues.push_back(values.at(columns[i]));
  }
  return EncodeKey(keyColumns, ascending, v, keyValues, why);
}

// A carried key of a shape the engine encodes must be the engine's key of the same values: the
// engine's keys of such shapes are held against reference data, so a key that differs was
// damaged in the file it comes from, and is not carried into another.
void CheckCarried(const TableDef& def, const IndexDef& index, JetVersion v,
                  const std::vector<std::size_t>& columns,
                  const std::vector<std::optional<Bytes>>& values, const RowKeys::Key& carried) {
  const auto own = EngineKey(def, index, v, columns, values);
  if (!own || *own == carried.key) return;  // a shape the engine does not encode: carried as is
  Refuse(def, index,
         "the entry of the index '" + carried.index + "' on " + ColumnsOf(def, index) +
             " for the settings row holds the key " + HexOf(carried.key) +
             ", which is not the key of the row's values (" + HexOf(*own) +
             "): that index is damaged, and its key is not carried into the new front-end",
         kRemedyInstalled, RefusalDetail::Fault::Read);
}

// carried's key for the index and the values, or nothing, with why not in notCarried.
std::optional<Bytes> CarriedKey(const TableDef& def, const IndexDef& index, JetVersion v,
                                const std::vector<std::size_t>& columns,
                                const std::vector<std::optional<Bytes>>& values,
                                const RowKeys& carried, std::string& notCarried) {
  notCarried.clear();
  for (const RowKeys::Key& k : carried.keys) {
    if (k.parts.size() != columns.size()) continue;
    bool sameColumns = true;
    for (std::size_t i = 0; i < columns.size(); ++i)
      sameColumns = sameColumns && SameName(k.parts[i].column, def.columns[columns[i]].name);
    if (!sameColumns) continue;
    std::string why;
    if (carried.version != v) why = "that file is in the other format";
    for (std::size_t i = 0; i < columns.size() && why.empty(); ++i) {
      const RowKeys::Part& p = k.parts[i];
      const Column& c = def.columns[columns[i]];
      const std::string name = "its column '" + c.name + "' ";
      if (p.type != c.type)
        why = name + "has another type there";
      else if (p.ascending != index.columns[i].ascending)
        why = name + (p.ascending ? "is ascending there" : "is descending there");
      else if (IsTextual(c.type) && (p.sortOrder != c.sortOrder || p.sortVersion != c.sortVersion))
        why = name + "is in the sort order " + std::to_string(p.sortOrder) + " version " +
              std::to_string(p.sortVersion) + " there";
      else if (p.value != KeyValue(c, v, values.at(columns[i])))
        why = "the column '" + c.name + "' does not take the value read there";
    }
    if (why.empty()) {
      CheckCarried(def, index, v, columns, values, k);
      return k.key;
    }
    if (notCarried.empty()) notCarried = why;
  }
  if (notCarried.empty()) notCarried = "that file's table has no index on the same columns";
  return std::nullopt;
}

// The key of a row in an index, or nothing when the index keeps no entry for it (all key
// columns Null in an index that ignores Nulls): carried's where it stands for it, else the
// engine's own.
std::optional<Bytes> RowKey(const TableDef& def, const IndexDef& index, JetVersion v,
                            const std::vector<std::optional<Bytes>>& values,
                            const RowKeys* carried) {
  const std::vector<std::size_t> at = KeyColumns(def, index);
  if (AllNull(at, values) && (index.flags & IndexFlag::IgnoreNulls)) return std::nullopt;
  std::string notCarried;
  if (carried) {
    if (!SameName(carried->table, def.name))
      notCarried = "they were read from the table '" + carried->table + "'";
    else if (auto key = CarriedKey(def, index, v, at, values, *carried, notCarried))
      return key;
  }
  std::string why;
  auto key = EngineKey(def, index, v, at, values, &why);
  if (!key)
    Refuse(def, index,
           "this engine cannot write its key for the installation's values" +
               (why.empty() ? std::string() : " (" + why + ")") +
               (notCarried.empty() ? std::string()
                                   : ", and the installed front-end's own key cannot stand in "
                                     "for it (" +
                                         notCarried + ")"),
           kRemedyShape);
  return key;
}

bool KeyColumnsChange(const TableDef& def, const IndexDef& index,
                      const std::vector<std::optional<Bytes>>& before,
                      const std::vector<std::optional<Bytes>>& after) {
  for (const IndexColumn& ic : index.columns)
    for (std::size_t i = 0; i < def.columns.size(); ++i)
      if (def.columns[i].number == ic.columnNumber && before.at(i) != after.at(i)) return true;
  return false;
}

// Whether a leaf entry ends with the row pointer bytes, as one that points at the row does.
bool PointsAt(const Bytes& entry, const Bytes& pointer) {
  return entry.size() >= pointer.size() &&
         std::equal(pointer.begin(), pointer.end(), entry.end() - pointer.size());
}

// The keys of the index's entries that point at the row: one in an index that agrees with its
// table, none for a row it leaves out.
std::vector<Bytes> KeysOfRow(const Database& db, const IndexDef& index, std::uint32_t rowPointer) {
  std::vector<Bytes> keys;
  for (IndexEntry& e : ReadIndexEntries(db.File(), db.Version(), index.firstPage))
    if (e.page == PointerPage(rowPointer) && e.row == PointerRow(rowPointer))
      keys.push_back(std::move(e.key));
  return keys;
}

}  // namespace

RowKeys ReadRowKeys(const Database& db, const TableDef& def, std::uint32_t rowPointer,
                    const std::vector<std::optional<Bytes>>& values) {
  const JetVersion v = db.Version();
  RowKeys out;
  out.table = def.name;
  out.version = v;
  for (const IndexDef& index : def.indexes) {
    try {
      RowKeys::Key k;
      k.index = index.name;
      for (std::size_t at : KeyColumns(def, index)) {
        const Column& c = def.columns[at];
        const bool ascending = index.columns[k.parts.size()].ascending;
        k.parts.push_back(
            {c.name, c.type, ascending, c.sortOrder, c.sortVersion, KeyValue(c, v, values.at(at))});
      }
      std::vector<Bytes> keys = KeysOfRow(db, index, rowPointer);
      if (keys.size() != 1) continue;
      k.key = std::move(keys.front());
      out.keys.push_back(std::move(k));
    } catch (const Failure&) {
      // A damaged index gives no key; the encoder's stands in, or the write is refused.
    }
  }
  return out;
}

std::vector<PageWrite> PlanIndexUpdate(const Database& db, const TableDef& def,
                                       std::uint32_t rowPointer,
                                       const std::vector<std::optional<Bytes>>& oldValues,
                                       const std::vector<std::optional<Bytes>>& newValues,
                                       const RowKeys* carried) {
  const JetVersion v = db.Version();
  const std::uint32_t rowPage = PointerPage(rowPointer);
  const auto rowSlot = static_cast<std::uint8_t>(PointerRow(rowPointer));
  const Bytes pointer = LeafEntry({}, rowPage, rowSlot);
  std::vector<PageWrite> writes;
  std::set<std::uint32_t> done;
  for (const IndexDef& index : def.indexes) {
    if (!done.insert(index.realNumber).second) continue;  // logical indexes sharing one
    if (!KeyColumnsChange(def, index, oldValues, newValues)) continue;
    // Access refuses a Null in any column of a primary key or of an index that requires its
    // values; a file holding one is not a file Access would have written.
    if (index.PrimaryKey() || (index.flags & IndexFlag::Required)) {
      for (std::size_t at : KeyColumns(def, index))
        if (!newValues.at(at))
          Refuse(def, index, "its column '" + def.columns[at].name + "' cannot be Null",
                 kRemedyNull);
    }
    const std::optional<Bytes> newKey = RowKey(def, index, v, newValues, carried);

    // The row's entry as the index holds it, whatever key its writer gave it.
    std::vector<Bytes> keys = KeysOfRow(db, index, rowPointer);
    if (keys.size() > 1) Refuse(def, index, "it has more than one entry for the row");
    if (keys.empty() &&
        !(AllNull(KeyColumns(def, index), oldValues) && (index.flags & IndexFlag::IgnoreNulls)))
      Refuse(def, index, "it has no entry for the row");
    std::optional<Bytes> oldKey;
    if (!keys.empty()) oldKey = std::move(keys.front());
    if (oldKey == newKey) continue;  // e.g. only the case of a text changed

    Bytes root = db.File().ReadPage(index.firstPage);
    if (root[0] != PageType::IndexLeaf)
      Refuse(def, index, "it spans more than one page, which this engine does not rewrite");
    std::vector<Bytes> entries = PageEntries(root, v);
    std::erase_if(entries, [&](const Bytes& e) { return PointsAt(e, pointer); });
    if (newKey) {
      if (index.Unique()) {
        for (const Bytes& e : entries)
          if (e.size() == newKey->size() + 4 &&
              std::equal(newKey->begin(), newKey->end(), e.begin()))
            Refuse(def, index, "another row already has that key");
      }
      const Bytes fresh = LeafEntry(*newKey, rowPage, rowSlot);
      entries.insert(std::upper_bound(entries.begin(), entries.end(), fresh, BytesLess), fresh);
    }
    auto page = LayOutEntries(std::move(root), v, entries);
    if (!page) Refuse(def, index, "its page is full and would have to be split");
    writes.push_back({index.firstPage, std::move(*page)});
  }
  return writes;
}

}  // namespace tn::jet
