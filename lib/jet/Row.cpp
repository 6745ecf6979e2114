/*
 * Finds a row's parts from its two ends: the column count and fixed values from the front, the
 * null mask and the table of variable offsets from the back. Decoding needs the mask's size before
 * it can locate that table, and checks the offsets before it cuts values out by them. Encoding
 * appends in the opposite direction, so the mask goes on last, and both encoders share one routine
 * that differs only in the counts it is given.
 */
#include "jet/Row.h"

#include <algorithm>

#include "values/Bytes.h"
#include "values/Errors.h"

namespace tn::jet {

namespace {

bool IsVariable(const Column& c) {
  return !c.IsFixed();
}

// Fixed area: from after the column count to the end of the furthest fixed value.
std::size_t FixedAreaEnd(std::span<const Column> columns, std::size_t countSize) {
  // The furthest end is taken, not a sum of sizes, so gaps between columns are kept. With a
  // two-byte count, a 4-byte value at offset 0 and an 8-byte one at offset 4 give 2 + 4 + 8 = 14.
  std::size_t end = countSize;
  for (const auto& c : columns)
    if (!IsVariable(c) && c.type != ColumnType::Boolean)
      end = std::max(end, countSize + c.fixedOffset + StoredFixedSize(c));
  return end;
}

}  // namespace

std::vector<RowValue> DecodeRow(const TableDef& def, JetVersion v,
                                std::span<const std::uint8_t> row) {
  const auto& layout = FormatOf(v).row;
  const std::size_t countSize = layout.fieldSize;
  const std::size_t numCols = countSize == 2 ? U16(row, 0, "a row") : U8(row, 0, "a row");
  const std::size_t maskSize = (numCols + 7) / 8;
  if (row.size() < countSize + maskSize) ThrowDamaged("a row is shorter than its null mask");
  const std::size_t maskAt = row.size() - maskSize;
  // Column 10 is bit 2 of mask byte 1. A number past the row's own count has no bit, so such a
  // column reads as Null, or as 0 if Boolean.
  auto present = [&](std::size_t number) {
    return number < numCols && (row[maskAt + number / 8] & (1u << (number % 8))) != 0;
  };

  // Offsets of the variable values, relative to the row's start; entry n is the data's end.
  std::vector<std::size_t> offsets;
  std::size_t varCount = 0;
  if (def.varColumns > 0) {
    if (!layout.jumpTable) {
      Need(row, 0, maskAt, "a row");
      if (maskAt < 2) ThrowDamaged("a row has no variable count");
      varCount = U16(row, maskAt - 2, "a row");
      // Two values need three offsets and the count, 8 bytes, besides the leading column count.
      if (maskAt < 2 + (varCount + 1) * 2 + countSize)
        ThrowDamaged("a row's offset table is cut off");
      for (std::size_t i = 0; i <= varCount; ++i)
        offsets.push_back(U16(row, maskAt - 2 - (i + 1) * 2, "a row"));
    } else {
      if (maskAt < 1) ThrowDamaged("a row has no variable count");
      varCount = row[maskAt - 1];
      std::size_t jumps = (row.size() - 1) / 256;
      const std::size_t varTableEnd = maskAt - 1 - jumps;  // one past entry 0
      if (varTableEnd < varCount + 1 + countSize || maskAt < 1 + jumps)
        ThrowDamaged("a row's offset table is cut off");
      // Position of the end-of-data entry, the lowest byte of the offset table. In a 257-byte row
      // with 252 bytes before the table, one jump byte is present but 252 / 256 is 0, so it is
      // ignored; varTableEnd still allows for its place.
      const std::size_t eodAt = varTableEnd - 1 - varCount;
      // The jump table's size comes from the row's length, so its last entry may be a dummy.
      if (eodAt / 256 < jumps) --jumps;
      std::vector<std::size_t> jump(jumps);
      for (std::size_t j = 0; j < jumps; ++j) jump[j] = row[maskAt - 2 - j];
      // The number of jump entries at or below i is the offset's high byte: with a single jump
      // entry of 2, value 2 with low byte 16 starts at 272, while value 1 gets nothing added.
      for (std::size_t i = 0; i <= varCount; ++i) {
        std::size_t steps = 0;
        for (std::size_t j = 0; j < jumps; ++j)
          if (jump[j] <= i) ++steps;
        offsets.push_back(row[varTableEnd - 1 - i] + 256 * steps);
      }
    }
    for (std::size_t i = 0; i <= varCount; ++i)
      if (offsets[i] > row.size() || offsets[i] < countSize)
        ThrowDamaged("a row's value lies outside the row");
  }

  std::vector<RowValue> values;
  values.reserve(def.columns.size());
  for (const auto& c : def.columns) {
    if (c.type == ColumnType::Boolean) {
      values.push_back(Bytes{static_cast<std::uint8_t>(present(c.number) ? 1 : 0)});
      continue;
    }
    if (!present(c.number)) {
      values.emplace_back(std::nullopt);
      continue;
    }
    if (!IsVariable(c)) {
      const std::size_t size = StoredFixedSize(c);
      if (size == 0 && !IsTextual(c.type)) ThrowDamaged("a fixed-length column without a size");
      const auto bytes = Slice(row, countSize + c.fixedOffset, size, "a fixed value");
      values.emplace_back(Bytes(bytes.begin(), bytes.end()));
      continue;
    }
    // Passing this check also guarantees entry varIndex + 1, because the table holds varCount + 1
    // offsets.
    if (c.varIndex >= varCount) {  // the row is older than the column
      values.emplace_back(std::nullopt);
      continue;
    }
    const std::size_t start = offsets[c.varIndex], end = offsets[c.varIndex + 1];
    if (end < start) ThrowDamaged("a row's variable values overlap");
    const auto bytes = row.subspan(start, end - start);
    values.emplace_back(Bytes(bytes.begin(), bytes.end()));
  }
  return values;
}

namespace {

// maxColumns and varColumns: the counts the table's definition gives, deleted columns included.
Bytes Encode(std::span<const Column> columns, std::size_t maxColumns, std::size_t varColumns,
             JetVersion v, const std::vector<RowValue>& values) {
  const auto& layout = FormatOf(v).row;
  const std::size_t countSize = layout.fieldSize;
  if (values.size() != columns.size())
    throw Failure(error::Internal, "a row is given a value count that is not its column count");
  // Raised to cover the highest column number, so every mask access below stays in range: a column
  // numbered 9 makes the count at least 10 and the mask two bytes.
  std::size_t numCols = maxColumns;
  for (const auto& c : columns) numCols = std::max<std::size_t>(numCols, c.number + 1u);
  const std::size_t maskSize = (numCols + 7) / 8;
  std::vector<std::uint8_t> mask(maskSize, 0);

  Bytes row(FixedAreaEnd(columns, countSize), 0);
  if (countSize == 2)
    Put16(row, 0, static_cast<std::uint16_t>(numCols));
  else
    Put8(row, 0, static_cast<std::uint8_t>(numCols));

  // Variable values by slot; slots of deleted columns stay empty.
  std::size_t slots = 0;
  for (const auto& c : columns)
    if (IsVariable(c)) slots = std::max<std::size_t>(slots, c.varIndex + 1u);
  std::vector<const Bytes*> bySlot(slots, nullptr);

  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Column& c = columns[i];
    const RowValue& value = values[i];
    if (c.type == ColumnType::Boolean) {
      // Null and false both leave the bit clear, so a Null Boolean reads back as 0.
      if (value && !value->empty() && (*value)[0]) mask[c.number / 8] |= 1u << (c.number % 8);
      continue;
    }
    if (!value) continue;
    mask[c.number / 8] |= 1u << (c.number % 8);
    if (!IsVariable(c)) {
      if (value->size() != StoredFixedSize(c)) ThrowMultipleStep();
      std::copy(value->begin(), value->end(), row.begin() + countSize + c.fixedOffset);
    } else {
      // Only a pointer into the caller's values; the bytes are appended later because slot order
      // may differ from column order.
      bySlot[c.varIndex] = &*value;
    }
  }

  // DecodeRow tests the same condition, so the table is written even with no live variable column:
  // a zero count and one end offset.
  if (varColumns > 0) {
    std::vector<std::size_t> offsets;
    // An empty slot repeats the next offset: from 10, lengths 5, none and 3 give 10, 15, 15, 18.
    // The mask bit tells Null from an empty value.
    for (const Bytes* data : bySlot) {
      offsets.push_back(row.size());
      if (data) row.insert(row.end(), data->begin(), data->end());
    }
    offsets.push_back(row.size());  // the end of the variable data
    if (!layout.jumpTable) {
      const std::size_t tail = offsets.size() * 2 + 2 + maskSize;
      // Limiting the whole row to 65535 bytes keeps every offset within two bytes.
      if (row.size() + tail > 0xFFFF) ThrowMultipleStep();
      for (std::size_t i = offsets.size(); i-- > 0;) {
        row.push_back(static_cast<std::uint8_t>(offsets[i]));
        row.push_back(static_cast<std::uint8_t>(offsets[i] >> 8));
      }
      row.push_back(static_cast<std::uint8_t>(slots));
      row.push_back(static_cast<std::uint8_t>(slots >> 8));
    } else {
      if (slots > 255) ThrowMultipleStep();
      // One jump entry per whole 256 bytes of the row, which itself depends on the count.
      std::size_t jumps = 0;
      // Repeats until the jump bytes are counted in the length they depend on, matching
      // DecodeRow's (size - 1) / 256. With 252 bytes so far, 3 offsets and a one-byte mask, the
      // total is 257, so one jump is needed; at 258 it is still one.
      for (;;) {
        const std::size_t total = row.size() + offsets.size() + jumps + 1 + maskSize;
        const std::size_t need = (total - 1) / 256;
        if (need == jumps) break;
        jumps = need;
      }
      for (std::size_t i = offsets.size(); i-- > 0;)
        row.push_back(static_cast<std::uint8_t>(offsets[i] & 0xFF));
      // Entry j: the first value whose offset reaches (j + 1) * 256; 0xFF past the data.
      for (std::size_t j = jumps; j-- > 0;) {
        std::size_t first = 0xFF;
        for (std::size_t i = 0; i < offsets.size(); ++i)
          if (offsets[i] >= (j + 1) * 256) {
            first = i;
            break;
          }
        row.push_back(static_cast<std::uint8_t>(first));
      }
      row.push_back(static_cast<std::uint8_t>(slots));
    }
  }
  row.insert(row.end(), mask.begin(), mask.end());
  return row;
}

}  // namespace

Bytes EncodeRow(const TableDef& def, JetVersion v, const std::vector<RowValue>& values) {
  return Encode(def.columns, def.maxColumns, def.varColumns, v, values);
}

Bytes EncodeRow(std::span<const Column> columns, JetVersion v,
                const std::vector<RowValue>& values) {
  // Encode only asks whether this is above zero; the number of slots comes from the highest
  // varIndex.
  const auto variable = std::count_if(columns.begin(), columns.end(), IsVariable);
  return Encode(columns, columns.size(), static_cast<std::size_t>(variable), v, values);
}

}  // namespace tn::jet
