// Rows and the pages that hold them: data pages, long-value pages, usage maps and index leaves.
#pragma once

#include <optional>
#include <vector>

#include "db/jet/Format.h"
#include "db/jet/create/PageBytes.h"

namespace tn::jet::create {

// One row's fields in column order: the fixed value's bytes, the variable field's bytes
// (a Memo or OLE field already with its 12-byte long-value head), or nullopt for Null.
// A Boolean field is one byte, 0 or 1: it lives in the null mask.
using RowFields = std::vector<std::optional<Bytes>>;
Bytes EncodeRow(JetVersion version, const std::vector<Column>& columns, const RowFields& fields);

// The field of a Memo or OLE value kept in the row itself.
Bytes InlineLongValue(const Bytes& data);
// The field of a value kept as one row elsewhere (singlePage) or as a chain starting there.
Bytes LongValueReference(std::size_t length, std::uint32_t rowPointer, bool singlePage);

// A data page filling from its end, as Jet fills it.
class DataPage {
 public:
  // owner: the table definition page; a long-value page carries "LVAL" instead.
  DataPage(JetVersion version, std::uint32_t owner, bool longValues = false);
  bool Fits(std::size_t rowSize) const;
  // The row's number on the page; refuses a row that does not fit.
  std::uint8_t Add(const Bytes& row);
  std::size_t RowCount() const { return rows_; }
  const Bytes& Page() const { return page_; }
  // Bytes a row can have on an empty page.
  static std::size_t Capacity(JetVersion version);

 private:
  JetVersion version_;
  Bytes page_;
  std::size_t rows_ = 0;
  std::size_t top_;  // where the last row added starts
};

// A usage map kept in a row: a start page and one bit for each page from there.
Bytes UsageMapRow(std::uint32_t firstPage, const std::vector<std::uint32_t>& pages,
                  std::size_t bitCount);

// An index leaf page holding these entries (each the key bytes and the row's pointer), in the
// order given; refuses entries that do not fit.
Bytes BuildLeafPage(JetVersion version, std::uint32_t owner, const std::vector<Bytes>& entries);
// The row pointer ending an index entry: page in three bytes, most significant first, then row.
void AppendEntryPointer(Bytes& entry, std::uint32_t page, std::uint8_t row);

}  // namespace tn::jet::create
