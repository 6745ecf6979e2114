// A row's bytes taken apart into its columns' stored values, and put together again.
//
// Row layout (both formats): the column count, the fixed-length values at their offsets, the
// variable-length values one after another, then, read backwards from the end: the null mask
// (one bit a column, set: has a value; Yes/No columns keep their value there), the count of
// variable values, their offsets (and in Jet 3, whose offsets are one byte, a jump table
// that counts the 256-byte steps) and the end of the variable data. Jet 4 fields are two bytes,
// Jet 3 fields one (FormatDescription::row). One codec for the reader, the update of a row in
// place and the writer of new files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "jet/TableDef.h"
#include "values/Values.h"

namespace tn::jet {

// A column's value as the row stores it: nothing for Null; Boolean one byte (0/1); a memo or
// OLE value its 12-byte reference with any inline part (see LongValue.h); others their bytes.
using RowValue = std::optional<Bytes>;

// One value per column of def.columns, in the same order. Throws the damaged-file failure when
// the row contradicts itself or the definition.
std::vector<RowValue> DecodeRow(const TableDef& def, JetVersion version,
                                std::span<const std::uint8_t> row);

// The row bytes of these values (one per column of def.columns). The column count is the
// definition's, fixed values sit at their columns' offsets, variable ones in slot order.
// Throws the multiple-step failure when a value does not fit its column's stored size.
Bytes EncodeRow(const TableDef& def, JetVersion version, const std::vector<RowValue>& values);

// The row bytes of a new table's row, whose columns are all live: the column count and the
// variable slots are those of the columns themselves.
Bytes EncodeRow(std::span<const Column> columns, JetVersion version,
                const std::vector<RowValue>& values);

}  // namespace tn::jet
