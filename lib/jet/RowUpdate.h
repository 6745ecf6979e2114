// Writing changed values into a row that is already in the file.
//
// The row is encoded again with the new values and put back where its bytes are when the page
// can hold it (the page's rows are packed again towards its end); otherwise it moves the way
// Jet moves a row that outgrows its page: to a new page, with a pointer left in its old slot, so
// that its place (and every index entry pointing at it) stays the same. A memo or OLE value is
// kept inline when the row has room for it, else in a long-value page of its own (a chain of
// them when it is longer than a page). What cannot be done (a usage map that cannot take a new
// page, a row larger than any page) is refused before anything is written.
//
// All page images are prepared first; then every changed page is written whole, the file
// flushed, and the row's new values returned. A write that fails part-way leaves whole pages:
// pages not yet written keep their old bytes. The order of writes puts new pages (long values,
// a moved row, map pages) before the page that points to them, so that the old row stays valid
// until the one page write that switches to the new one.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "jet/Database.h"

namespace tn::jet {

struct RowChange {
  std::size_t column = 0;      // index into def.columns
  std::optional<Bytes> value;  // the stored bytes as TextToValue gives them (for a memo or OLE
                               // value its content); nothing for Null
};

struct RowKeys;  // IndexWriter.h

// One page image to write.
struct PageWrite {
  std::uint32_t page = 0;
  Bytes bytes;
};

// Applies the changes to the row at place (whose stored values are current) and returns the
// row's stored values afterwards; place follows the row's bytes when they move. carried: the keys
// of the row the new values were read from, for the indexes (PlanIndexUpdate). Throws
// tn::Failure with nothing written when the update cannot be done.
std::vector<RowValue> UpdateRow(Database& db, const TableDef& def, RowPlace& place,
                                const std::vector<RowValue>& current,
                                const std::vector<RowChange>& changes,
                                const RowKeys* carried = nullptr);

}  // namespace tn::jet
