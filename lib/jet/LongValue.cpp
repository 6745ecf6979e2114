/*
 * Turns the reference in a row's field into the value's bytes and back. Reading takes the form and
 * the length from the field's first word, then copies from the field itself, from one row, or from
 * a chain of rows until the length is reached. Storing leaves the placing of pages to the caller's
 * function and only needs the page number it returns to build the next link or the reference. Page
 * count and layout share one capacity test and one part size, so they agree.
 */
#include "jet/LongValue.h"

#include <set>

#include "jet/DataPage.h"
#include "values/Bytes.h"
#include "values/Errors.h"

namespace tn::jet {

Bytes ReadLongValue(const PageFile& file, JetVersion version, std::span<const std::uint8_t> ref) {
  const auto& layout = FormatOf(version).longValue;
  if (ref.empty()) return {};  // a zero-length value
  const std::uint32_t head = U32(ref, 0, "a long value");
  const std::uint32_t length = head & LongValueMaxLength;
  if (head & LongValueInline) {
    const auto data = Slice(ref, layout.referenceSize, length, "an inline long value");
    return Bytes(data.begin(), data.end());
  }
  // Tested before the reserve below, so that a damaged length cannot claim up to 1 GiB of memory.
  // The product is taken in 64 bits because 2^20 pages of 4096 bytes would already wrap to 0 in
  // 32.
  if (std::uint64_t{length} > std::uint64_t{file.PageCount()} * file.PageSize())
    ThrowDamaged("a long value is longer than the file");
  std::uint32_t pointer = U32(ref, layout.pointerOffset, "a long value");
  auto rowAt = [&](std::uint32_t p) { return DataPage(file.ReadPage(PointerPage(p)), version); };
  if (head & LongValueSinglePage) {
    const DataPage page = rowAt(pointer);
    const auto row = page.Row(static_cast<std::uint16_t>(PointerRow(pointer)));
    const auto data = Slice(row, 0, length, "a long value");
    return Bytes(data.begin(), data.end());
  }
  const std::size_t link = layout.chainLinkSize;
  Bytes value;
  value.reserve(length);
  std::set<std::uint32_t> seen;
  while (value.size() < length) {
    // A zero link marks the last part, so meeting one here means bytes are still owed. Once the
    // length is reached the loop ends without looking at the link.
    if (pointer == 0) ThrowDamaged("a long value's chain ends early");
    if (!seen.insert(pointer).second) ThrowDamaged("a long value's chain loops");
    const DataPage page = rowAt(pointer);
    const auto row = page.Row(static_cast<std::uint16_t>(PointerRow(pointer)));
    pointer = U32(row, 0, "a long value");
    // Every part carries data, which bounds the walk by the value's length.
    if (row.size() == link) ThrowDamaged("a long value's chain has an empty part");
    // The length in the reference decides where the value ends: with 10 bytes still owed and 50 in
    // the row, 10 are taken.
    const std::size_t take = std::min<std::size_t>(row.size() - link, length - value.size());
    const auto data = row.subspan(link, take);
    value.insert(value.end(), data.begin(), data.end());
  }
  return value;
}

Bytes InlineLongValue(JetVersion version, std::span<const std::uint8_t> value) {
  const std::size_t head = FormatOf(version).longValue.referenceSize;
  // Sized once and copied into, not grown by insert: GCC 12 at -O3 warns (-Warray-bounds) on
  // the insert after the fixed-size constructor.
  Bytes ref(head + value.size(), 0);
  Put32(ref, 0, static_cast<std::uint32_t>(value.size()) | LongValueInline);
  std::copy(value.begin(), value.end(), ref.begin() + static_cast<std::ptrdiff_t>(head));
  return ref;
}

// A field under four bytes, an empty one included, gives false instead of a failure.
bool IsInlineLongValue(std::span<const std::uint8_t> field) {
  return field.size() >= 4 && (U32(field, 0) & LongValueInline) != 0;
}

Bytes LongValueReference(JetVersion version, std::size_t length, std::uint32_t rowPointer,
                         bool singlePage) {
  const auto& layout = FormatOf(version).longValue;
  Bytes ref(layout.referenceSize, 0);
  Put32(ref, 0, static_cast<std::uint32_t>(length) | (singlePage ? LongValueSinglePage : 0));
  Put32(ref, layout.pointerOffset, rowPointer);
  return ref;
}

namespace {

// Bytes of the value one part of a chain holds.
std::size_t ChainPart(JetVersion version) {
  return DataPage::Capacity(version) - FormatOf(version).longValue.chainLinkSize;
}

}  // namespace

std::size_t LongValuePageCount(JetVersion version, std::size_t length) {
  if (length <= DataPage::Capacity(version)) return 1;
  // Rounds up: with parts of 100 bytes, 250 bytes give 349 / 100 = 3 pages. A single row has no
  // link, so a value slightly longer than one part can still fit one page.
  return (length + ChainPart(version) - 1) / ChainPart(version);
}

Bytes StoreLongValue(JetVersion version, std::span<const std::uint8_t> value,
                     const PlaceLongValuePage& place) {
  auto onePage = [&](std::span<const std::uint8_t> row) {
    DataPage page(version, LongValuePageOwner);
    page.Add(row);
    return place(page.Page());
  };
  if (value.size() <= DataPage::Capacity(version))
    return LongValueReference(version, value.size(), MakePointer(onePage(value), 0), true);
  const std::size_t part = ChainPart(version);
  const std::size_t link = FormatOf(version).longValue.chainLinkSize;
  const std::size_t parts = LongValuePageCount(version, value.size());
  std::uint32_t next = 0;
  // Counts down without the unsigned index wrapping: three parts give k = 2, 1, 0. The first row
  // built is the value's tail, and its link is the initial 0 that ends the chain.
  for (std::size_t k = parts; k-- > 0;) {
    const std::size_t from = k * part, to = std::min(value.size(), from + part);
    Bytes row(link + (to - from), 0);
    Put32(row, 0, next);
    std::copy(value.begin() + static_cast<std::ptrdiff_t>(from),
              value.begin() + static_cast<std::ptrdiff_t>(to),
              row.begin() + static_cast<std::ptrdiff_t>(link));
    next = MakePointer(onePage(row), 0);
  }
  return LongValueReference(version, value.size(), next, false);
}

}  // namespace tn::jet
