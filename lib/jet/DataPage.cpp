/*
 * Reads and writes a data page, in which two-byte slots grow up from the header while row bytes
 * grow down from the page's end, with the free space between. A page is either taken from file
 * bytes and checked, or started empty for an owner. Add puts one row into the gap; Repack lays out
 * a whole list anew, typically the one Rows returned after changes. Both keep rowCount_, the
 * stored count and the stored free space in step, and the reading methods rely on that count.
 */
#include "jet/DataPage.h"

#include <algorithm>

#include "values/Bytes.h"
#include "values/Errors.h"

namespace tn::jet {

namespace {

// The second byte of every data page Jet writes.
constexpr std::uint8_t kDataPageMark = 0x01;
// Row numbers are one byte of a data pointer.
constexpr std::size_t kMaxRows = 255;

const FormatDescription::DataPageLayout& Layout(JetVersion v) {
  return FormatOf(v).dataPage;
}

}  // namespace

DataPage::DataPage(std::vector<std::uint8_t> bytes, JetVersion version)
    : bytes_(std::move(bytes)), version_(version) {
  // The size is tested first, so the type byte and the header fields read below are known to
  // exist.
  if (bytes_.size() != PageSize(version) || bytes_[0] != PageType::Data)
    ThrowDamaged("a row pointer leads to a page that holds no rows");
  rowCount_ = U16(bytes_, Layout(version).rowCountOffset);
  // Checked once here so that Slot only has to compare a row number with rowCount_ to stay inside
  // the page.
  if (Layout(version).firstSlotOffset + std::size_t{rowCount_} * 2 > bytes_.size())
    ThrowDamaged("a data page has more rows than fit");
}

DataPage::DataPage(JetVersion version, std::uint32_t owner)
    : bytes_(PageSize(version), 0), version_(version) {
  bytes_[0] = PageType::Data;
  bytes_[1] = kDataPageMark;
  Put32(bytes_, Layout(version).ownerOffset, owner);
  // The zero fill already gives a row count of 0, so all the bytes after the header are free.
  Put16(bytes_, Layout(version).freeSpaceOffset,
        static_cast<std::uint16_t>(bytes_.size() - Layout(version).firstSlotOffset));
}

std::uint32_t DataPage::TableDefPage() const {
  return U32(bytes_, Layout(version_).ownerOffset);
}

std::uint16_t DataPage::FreeSpace() const {
  return U16(bytes_, Layout(version_).freeSpaceOffset);
}

std::uint16_t DataPage::Slot(std::uint16_t row) const {
  if (row >= rowCount_) ThrowDamaged("a row pointer names a row the page does not have");
  // The flag bits are still in the result; callers mask with RowSlot::OffsetMask to get the
  // offset.
  return U16(bytes_, Layout(version_).firstSlotOffset + std::size_t{row} * 2);
}

std::span<const std::uint8_t> DataPage::Row(std::uint16_t row) const {
  const std::size_t start = Slot(row) & RowSlot::OffsetMask;
  // No length is stored: a row ends where the previous one starts, and row 0 ends with the page.
  // With starts 4000 and 3900, row 1 is the 100 bytes from 3900 to 3999.
  const std::size_t end = row == 0 ? bytes_.size() : (Slot(row - 1) & RowSlot::OffsetMask);
  const std::size_t slotsEnd = Layout(version_).firstSlotOffset + std::size_t{rowCount_} * 2;
  // The offsets come from the file. A start beyond the end would make the length below wrap
  // around; an equal start and end is an empty row and passes.
  if (start < slotsEnd || end > bytes_.size() || start > end)
    ThrowDamaged("a row lies outside its page");
  // The span views the page's own bytes, so Add or Repack can change what it shows. Rows copies
  // instead, which lets its list be fed back to Repack.
  return std::span(bytes_).subspan(start, end - start);
}

std::vector<SlotRow> DataPage::Rows() const {
  std::vector<SlotRow> rows;
  rows.reserve(rowCount_);
  for (std::uint16_t i = 0; i < rowCount_; ++i) {
    const auto row = Row(i);
    rows.push_back({static_cast<std::uint16_t>(Slot(i) & ~RowSlot::OffsetMask),
                    std::vector<std::uint8_t>(row.begin(), row.end())});
  }
  return rows;
}

std::size_t DataPage::Used(const std::vector<SlotRow>& rows, JetVersion version) {
  std::size_t used = Layout(version).firstSlotOffset + rows.size() * 2;
  for (const auto& r : rows) used += r.bytes.size();
  return used;
}

std::size_t DataPage::Capacity(JetVersion version) {
  // The 2 is the row's own slot, so this is the longest row an empty page takes.
  return PageSize(version) - Layout(version).firstSlotOffset - 2;
}

std::size_t DataPage::LowestRow() const {
  // Rows are packed downwards in slot order, so the last one starts lowest.
  return rowCount_ == 0 ? bytes_.size() : (Slot(rowCount_ - 1) & RowSlot::OffsetMask);
}

bool DataPage::Fits(std::size_t rowSize) const {
  const std::size_t top = LowestRow();
  // The extra 1 counts the slot that the new row itself needs.
  const std::size_t slotsEnd = Layout(version_).firstSlotOffset + (std::size_t{rowCount_} + 1) * 2;
  // The slots are compared with top before the subtraction, which would otherwise wrap around. The
  // row limit keeps the highest number at 254, so Add can return it as one byte.
  return rowCount_ < kMaxRows && slotsEnd <= top && rowSize <= top - slotsEnd;
}

std::uint8_t DataPage::Add(std::span<const std::uint8_t> row) {
  if (!Fits(row.size())) throw Failure(error::Internal, "a row is added to a page it does not fit");
  const auto& layout = Layout(version_);
  const std::size_t top = LowestRow();
  const std::size_t start = top - row.size();
  std::copy(row.begin(), row.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(start));
  Put16(bytes_, layout.firstSlotOffset + std::size_t{rowCount_} * 2,
        static_cast<std::uint16_t>(start));
  ++rowCount_;
  Put16(bytes_, layout.rowCountOffset, rowCount_);
  // Uses the raised count, so the new slot is no longer free. If slots began at byte 14, a first
  // row of 100 bytes in a 4096-byte page would start at 3996 and leave 3980.
  Put16(bytes_, layout.freeSpaceOffset,
        static_cast<std::uint16_t>(start - layout.firstSlotOffset - std::size_t{rowCount_} * 2));
  return static_cast<std::uint8_t>(rowCount_ - 1);
}

bool DataPage::Repack(const std::vector<SlotRow>& rows) {
  const auto& layout = Layout(version_);
  const std::size_t size = bytes_.size();
  const std::size_t used = Used(rows, version_);
  // Refused before anything is touched, so the page is unchanged when this returns false.
  if (used > size) return false;
  // Clears everything from the row count on, so no old row bytes linger in the gap; the header
  // before it is kept.
  std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(layout.rowCountOffset), bytes_.end(), 0);
  rowCount_ = static_cast<std::uint16_t>(rows.size());
  Put16(bytes_, layout.rowCountOffset, rowCount_);
  std::size_t end = size;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t start = end - rows[i].bytes.size();
    std::copy(rows[i].bytes.begin(), rows[i].bytes.end(),
              bytes_.begin() + static_cast<std::ptrdiff_t>(start));
    // The flags must lie outside the offset bits, as those from Rows do, or they would alter the
    // start.
    Put16(bytes_, layout.firstSlotOffset + i * 2,
          static_cast<std::uint16_t>(start | rows[i].flags));
    // The next row ends where this one starts, which is how Row finds its length.
    end = start;
  }
  Put16(bytes_, layout.freeSpaceOffset, static_cast<std::uint16_t>(size - used));
  return true;
}

}  // namespace tn::jet
