// A data page (rows of one table, or long values): its row slots and the bytes of each row,
// read from a page of the file or built: an empty page filled from its end as Jet fills it,
// or a page's rows laid out again.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "values/Format.h"

namespace tn::jet {

// The owner field of a long-value page: "LVAL" where a table's page has its definition page.
inline constexpr std::uint32_t LongValuePageOwner =
    'L' | 'V' << 8 | 'A' << 16 | static_cast<std::uint32_t>('L') << 24;

// A row as a page holds it: its slot's flags (RowSlot::Pointer, RowSlot::Deleted) and bytes.
struct SlotRow {
  std::uint16_t flags = 0;
  std::vector<std::uint8_t> bytes;
};

class DataPage {
 public:
  // A page of the file. Throws the damaged-file failure when the page is not a data page or
  // its slot table does not fit the page.
  DataPage(std::vector<std::uint8_t> bytes, JetVersion version);
  // An empty page of the table whose definition starts at owner (LongValuePageOwner for long
  // values).
  DataPage(JetVersion version, std::uint32_t owner);

  std::uint32_t TableDefPage() const;  // the owning table's definition page ("LVAL" pages too)
  std::uint16_t RowCount() const { return rowCount_; }
  std::uint16_t Slot(std::uint16_t row) const;
  bool Deleted(std::uint16_t row) const { return (Slot(row) & RowSlot::Deleted) != 0; }
  bool Pointer(std::uint16_t row) const { return (Slot(row) & RowSlot::Pointer) != 0; }
  // The row runs from its offset up to the previous slot's offset (the page's end for row 0).
  std::span<const std::uint8_t> Row(std::uint16_t row) const;
  // Every row with its slot's flags, in slot order.
  std::vector<SlotRow> Rows() const;
  std::uint16_t FreeSpace() const;

  // True when a row of that size fits below the rows the page has, with a slot of its own and
  // a row number a data pointer can hold.
  bool Fits(std::size_t rowSize) const;
  // Adds the row below the page's lowest row and returns its row number. A row that does not
  // fit is the caller's mistake (it asks Fits first) and is reported as internal.
  std::uint8_t Add(std::span<const std::uint8_t> row);
  // Lays these rows out afresh from the page's end, in slot order, keeping the page's header;
  // false, with the page unchanged, when they do not fit.
  bool Repack(const std::vector<SlotRow>& rows);

  const std::vector<std::uint8_t>& Page() const { return bytes_; }
  JetVersion Version() const { return version_; }

  // Bytes these rows take on a page, header and slots included.
  static std::size_t Used(const std::vector<SlotRow>& rows, JetVersion version);
  // The largest row an empty page holds.
  static std::size_t Capacity(JetVersion version);

 private:
  std::size_t LowestRow() const;  // where the last row added starts

  std::vector<std::uint8_t> bytes_;
  JetVersion version_;
  std::uint16_t rowCount_ = 0;
};

}  // namespace tn::jet
