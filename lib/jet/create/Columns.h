// The columns of a new table: a caller's requests laid out in the row (numbers, the fixed
// area, the variable slots) and the definition of a new table that holds them. The definition
// page itself is built by the engine's table-definition codec (jet/TableDef.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Failure.h"
#include "jet/TableDef.h"
#include "values/Format.h"

namespace tn::jet::create {

// The writer refuses a request it cannot store with this number; the message says what.
inline constexpr std::int32_t CannotWrite = -2147467259;
[[noreturn]] inline void Refuse(const std::string& what) {
  throw Failure(CannotWrite, what);
}

// A column as a caller asks for it. length: characters for Text (bytes for Binary); ignored
// for the other types.
struct ColumnRequest {
  std::string name;
  ColumnType type = ColumnType::Text;
  std::uint16_t length = 0;
  bool compressedUnicode = true;  // Jet 4 Text and Memo
  std::uint8_t precision = 18;    // Decimal
  std::uint8_t scale = 0;         // Decimal
  // Text and Memo: the sort order's locale.
  std::uint16_t sortOrder = GeneralSortOrder;
};

// Columns numbered in the order given, fixed-length ones placed one after another in the
// fixed area, variable-length ones numbered among themselves, every one but a Yes/No nullable;
// refuses duplicate names and types the writer does not know.
std::vector<Column> LayOutColumns(JetVersion version, const std::vector<ColumnRequest>& requests);

// The definition of a new table of these columns (tableType: UserTable or SystemTable), with the
// column counts a table without deleted columns has; no rows, maps or indexes yet.
TableDef NewTableDef(std::string name, std::uint8_t tableType, std::vector<Column> columns);

}  // namespace tn::jet::create
