// The engine's own check that every index of a table agrees with the table's rows: each live
// row has exactly one entry, with the key Jet would give it, and the leaves are in key order.
#pragma once

#include <string>
#include <vector>

#include "jet/Database.h"

namespace tn::jet {

struct IndexReport {
  std::string index;
  // false: some key cannot be encoded here, so no key was compared; the rows the entries point
  // to and their order still were.
  bool checked = false;
  std::string notChecked;  // then why
  // Empty when the index agrees; else one a disagreeing entry: the row, the engine's key and
  // the stored key in hex (a row without its one entry, where keys were not compared).
  std::vector<std::string> problems;
  std::size_t entries = 0;
};

// One report per physical index of the table. carried: keys a row of the file took from another
// file's entries for the same values (the installed front-end's, as Access wrote them; see
// IndexWriter.h): such an entry stands for its row also where the engine's key differs, the
// writer of that file being right where this engine would encode otherwise.
std::vector<IndexReport> CheckIndexes(const Database& db, const TableDef& def,
                                      const std::vector<Bytes>& carried = {});

// Throws the damaged-file failure naming the first index of the table (the catalog when def is
// its definition, which has no name) that disagrees with its rows, and its first problem. An
// index whose keys cannot be encoded here passes when its entries point to each live row once,
// in order.
void RequireIndexesAgree(const Database& db, const TableDef& def,
                         const std::vector<Bytes>& carried = {});

}  // namespace tn::jet
