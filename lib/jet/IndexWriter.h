// Index maintenance when a row's values change: the row's old entry leaves each index whose
// key changed and its new entry goes in, in key order. Everything is planned in memory first
// (PlanIndexUpdate returns the whole pages to write, for the row rewrite of RowUpdate.cpp);
// anything that cannot be done safely is refused there, before a byte is written:
//   - a key the engine cannot encode (IndexKey.h) and no other file's key can stand for;
//   - an index that has no entry pointing at the row, or more than one (it disagrees with its
//     table already);
//   - a unique index that already holds the new key for another row;
//   - an index of more than one page (a node page's keys would have to change), or a leaf
//     the new entry does not fit (a page split).
// The row's old entry is found by the row it points to, never by a key computed here, so a value
// this engine would encode differently from the file's writer leaves no stale entry behind.
// The caller writes the pages with the row's own, all or nothing as far as a page allows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/AdoNumbers.h"
#include "jet/RowUpdate.h"

namespace tn::jet {

// The failure every refusal above carries, so callers and tests can tell it apart.
inline constexpr std::int32_t IndexRefused = db::adoerr::Unspecified;

// A row's entries in the indexes of its table, as the file it was read from holds them, with
// what each key was made of. Jet's key is a function of the key columns' values, types,
// directions and sort orders (and of the format) alone, so an index of another file with the
// same definition holds the same key for the same values. Such a key is carried over as it is:
// the file's writer (Access) is right also where this engine would encode the value otherwise,
// or could not encode it at all. Where the key's shape is one the engine encodes (IndexKey.h),
// the carried key is first checked against the engine's own: a key that differs is damaged, and
// the write is refused (a Refusal whose fault is the file the key was read from).
struct RowKeys {
  struct Part {
    std::string column;
    ColumnType type = ColumnType::Text;
    bool ascending = true;
    std::uint16_t sortOrder = 0;  // text and memo
    std::uint8_t sortVersion = 0;
    std::optional<Bytes> value;  // as KeyValue gives it
  };
  struct Key {
    std::string index;        // its name there
    std::vector<Part> parts;  // the key columns in key order
    Bytes key;                // the entry's key bytes
  };
  std::string table;
  JetVersion version = JetVersion::Jet4;
  std::vector<Key> keys;  // one for each index holding exactly one entry for the row
};

// The row's entries in every index of def (rowPointer: the row's home place, as entries point
// to it; values: the row's contents, long values read out). An index that cannot be read, or
// holds no single entry for the row, is left out: its key is then the encoder's.
RowKeys ReadRowKeys(const Database& db, const TableDef& def, std::uint32_t rowPointer,
                    const std::vector<std::optional<Bytes>>& values);

// The index pages that change when the row at rowPointer changes its values from oldValues to
// newValues (content bytes, long values read out; one per column of def). An index whose
// definition matches one of carried's and whose key columns take carried's values gets carried's
// key; any other is encoded here. Throws tn::Failure, before anything is written, for any refusal
// above. The pages it returns are written together with the row's own.
std::vector<PageWrite> PlanIndexUpdate(const Database& db, const TableDef& def,
                                       std::uint32_t rowPointer,
                                       const std::vector<std::optional<Bytes>>& oldValues,
                                       const std::vector<std::optional<Bytes>>& newValues,
                                       const RowKeys* carried = nullptr);

}  // namespace tn::jet
