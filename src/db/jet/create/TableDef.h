// A table as the writer lays it out: its columns placed in the row, its one optional index,
// and the table definition page that describes them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/jet/Format.h"
#include "db/jet/create/PageBytes.h"

namespace tn::jet::create {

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
// fixed area, variable-length ones numbered among themselves; refuses duplicate names and
// types the writer does not know.
std::vector<Column> LayOutColumns(JetVersion version, const std::vector<ColumnRequest>& requests);
// Bytes of the fixed area of a row of these columns.
std::uint16_t FixedAreaSize(const std::vector<Column>& columns);

// An index of the table: one physical index and the logical index that names it.
struct IndexDef {
  std::string name = "PrimaryKey";
  std::vector<std::uint16_t> columns;  // positions in the column list, all ascending
  bool primaryKey = true;
  std::uint32_t mapRow = 0;  // row pointer of the usage map of the index pages
  std::uint32_t rootPage = 0;
};

struct TableDef {
  std::string name;
  bool system = false;
  std::vector<Column> columns;
  std::uint32_t rowCount = 0;
  std::uint32_t usedMapRow = 0;   // row pointer of the usage map of the data pages
  std::uint32_t freeMapRow = 0;   // row pointer of the map of pages with free space
  std::vector<IndexDef> indexes;  // index i is both physical and logical index number i
};

// The definition page; refuses a definition that needs more than one page.
Bytes BuildTableDefPage(JetVersion version, const TableDef& table);

}  // namespace tn::jet::create
