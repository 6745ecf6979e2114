#include "db/jet/LongValue.h"

#include <set>

#include "db/jet/Bytes.h"
#include "db/jet/DataPage.h"
#include "db/jet/Errors.h"

namespace tn::jet {

Bytes ReadLongValue(const PageFile& file, JetVersion version, std::span<const std::uint8_t> ref) {
  if (ref.empty()) return {};  // a zero-length value
  const std::uint32_t head = U32(ref, 0, "a long value");
  const std::uint32_t length = head & LongValueMaxLength;
  if (head & LongValueInline) {
    const auto data = Slice(ref, LongValueRefSize, length, "an inline long value");
    return Bytes(data.begin(), data.end());
  }
  if (std::uint64_t{length} > std::uint64_t{file.PageCount()} * file.PageSize())
    ThrowDamaged("a long value is longer than the file");
  std::uint32_t pointer = U32(ref, 4, "a long value");
  auto rowAt = [&](std::uint32_t p) { return DataPage(file.ReadPage(PointerPage(p)), version); };
  if (head & LongValueSinglePage) {
    const DataPage page = rowAt(pointer);
    const auto row = page.Row(static_cast<std::uint16_t>(PointerRow(pointer)));
    const auto data = Slice(row, 0, length, "a long value");
    return Bytes(data.begin(), data.end());
  }
  Bytes value;
  value.reserve(length);
  std::set<std::uint32_t> seen;
  while (value.size() < length) {
    if (pointer == 0) ThrowDamaged("a long value's chain ends early");
    if (!seen.insert(pointer).second) ThrowDamaged("a long value's chain loops");
    const DataPage page = rowAt(pointer);
    const auto row = page.Row(static_cast<std::uint16_t>(PointerRow(pointer)));
    pointer = U32(row, 0, "a long value");
    // Every part carries data, which bounds the walk by the value's length.
    if (row.size() == 4) ThrowDamaged("a long value's chain has an empty part");
    const std::size_t take = std::min<std::size_t>(row.size() - 4, length - value.size());
    value.insert(value.end(), row.begin() + 4, row.begin() + 4 + static_cast<std::ptrdiff_t>(take));
  }
  return value;
}

Bytes InlineLongValue(std::span<const std::uint8_t> value) {
  // Sized once and copied into, not grown by insert: GCC 12 at -O3 warns (-Warray-bounds) on
  // the insert after the fixed-size constructor.
  Bytes ref(LongValueRefSize + value.size(), 0);
  Put32(ref, 0, static_cast<std::uint32_t>(value.size()) | LongValueInline);
  std::copy(value.begin(), value.end(), ref.begin() + LongValueRefSize);
  return ref;
}

}  // namespace tn::jet
