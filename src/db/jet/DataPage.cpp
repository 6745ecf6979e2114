#include "db/jet/DataPage.h"

#include "db/jet/Bytes.h"
#include "db/jet/Errors.h"

namespace tn::jet {

DataPage::DataPage(std::vector<std::uint8_t> bytes, JetVersion version)
    : bytes_(std::move(bytes)), version_(version) {
  if (bytes_.size() != PageSize(version) || bytes_[0] != PageType::Data)
    ThrowDamaged("a row pointer leads to a page that holds no rows");
  rowCount_ = U16(bytes_, RowCountOffset(version));
  if (FirstSlotOffset(version) + std::size_t{rowCount_} * 2 > bytes_.size())
    ThrowDamaged("a data page has more rows than fit");
}

std::uint32_t DataPage::TableDefPage() const {
  return U32(bytes_, 4);
}

std::uint16_t DataPage::FreeSpace() const {
  return U16(bytes_, 2);
}

std::uint16_t DataPage::Slot(std::uint16_t row) const {
  if (row >= rowCount_) ThrowDamaged("a row pointer names a row the page does not have");
  return U16(bytes_, FirstSlotOffset(version_) + std::size_t{row} * 2);
}

std::span<const std::uint8_t> DataPage::Row(std::uint16_t row) const {
  const std::size_t start = Slot(row) & RowSlot::OffsetMask;
  const std::size_t end = row == 0 ? bytes_.size() : (Slot(row - 1) & RowSlot::OffsetMask);
  const std::size_t slotsEnd = FirstSlotOffset(version_) + std::size_t{rowCount_} * 2;
  if (start < slotsEnd || end > bytes_.size() || start > end)
    ThrowDamaged("a row lies outside its page");
  return std::span(bytes_).subspan(start, end - start);
}

}  // namespace tn::jet
