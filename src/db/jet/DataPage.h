// A data page (rows of one table, or long values): its row slots and the bytes of each row.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "db/jet/Format.h"

namespace tn::jet {

class DataPage {
 public:
  // Throws the damaged-file failure when the page is not a data page or its slot table does
  // not fit the page.
  DataPage(std::vector<std::uint8_t> bytes, JetVersion version);

  std::uint32_t TableDefPage() const;  // the owning table's definition page ("LVAL" pages too)
  std::uint16_t RowCount() const { return rowCount_; }
  std::uint16_t Slot(std::uint16_t row) const;
  bool Deleted(std::uint16_t row) const { return (Slot(row) & RowSlot::Deleted) != 0; }
  bool Pointer(std::uint16_t row) const { return (Slot(row) & RowSlot::Pointer) != 0; }
  // The row runs from its offset up to the previous slot's offset (the page's end for row 0).
  std::span<const std::uint8_t> Row(std::uint16_t row) const;
  std::uint16_t FreeSpace() const;

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  JetVersion Version() const { return version_; }

 private:
  std::vector<std::uint8_t> bytes_;
  JetVersion version_;
  std::uint16_t rowCount_ = 0;
};

}  // namespace tn::jet
