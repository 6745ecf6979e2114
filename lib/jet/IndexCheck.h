// The engine's own check that every index of a table agrees with the table's rows: each live
// row has exactly one entry, with the key Jet would give it, and the leaves are in key order.
#pragma once

#include <string>
#include <vector>

#include "jet/Database.h"

namespace tn::jet {

struct IndexReport {
  std::string index;
  bool checked = false;    // false: some key cannot be encoded here, so nothing was compared
  std::string notChecked;  // then why
  // Empty when the index agrees (or was not checked); else one a disagreeing entry: the row,
  // the engine's key and the stored key in hex.
  std::vector<std::string> problems;
  std::size_t entries = 0;
};

// One report per physical index of the table.
std::vector<IndexReport> CheckIndexes(const Database& db, const TableDef& def);

}  // namespace tn::jet
