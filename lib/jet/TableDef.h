// A table definition: the chain of definition pages read into columns and indexes, and the
// definition page of a new table built from them. The per-format offsets are in Format.h
// (FormatDescription's tableDef); create/Columns.h lays out the columns of a new table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/PageFile.h"
#include "values/Format.h"

namespace tn::jet {

struct TableDef {
  std::string name;
  std::uint32_t page = 0;        // first definition page
  std::uint32_t rowCount = 0;    // as the definition records it
  std::uint16_t maxColumns = 0;  // columns a row may have, deleted ones included
  std::uint16_t varColumns = 0;  // variable-length column slots, deleted ones included
  std::uint8_t tableType = 0;    // UserTable or SystemTable
  std::uint32_t usageMap = 0;    // data pointer to the map of the table's pages
  std::uint32_t freeMap = 0;     // data pointer to the map of its pages with free space
  std::vector<Column> columns;   // live columns in table order
  std::vector<IndexDef> indexes;
  std::vector<std::uint32_t> pages;  // the definition's pages, in chain order
  // Maps of the long-value pages of a memo or OLE column, where the definition has them.
  struct ColumnMaps {
    std::uint16_t columnNumber = 0;
    std::uint32_t usageMap = 0, freeMap = 0;
  };
  std::vector<ColumnMaps> columnMaps;

  // The column of that name, compared without regard to case (ASCII letters), or nullptr.
  const Column* FindColumn(std::string_view columnName) const;
  // True when some index has the column among its keys.
  bool Indexed(const Column& column) const;
};

// Where both formats keep the next page of a definition's chain (0: the last) on each of its
// pages.
inline constexpr std::size_t DefinitionNextPageAt = 4;

// Table types (TableDef::tableType) and bits of a column descriptor's flags (Column::flags).
inline constexpr std::uint8_t UserTable = 0x4E, SystemTable = 0x53;
inline constexpr std::uint8_t FixedColumn = 0x01, NullableColumn = 0x02;

// Limits that keep a damaged definition from making the reader loop or allocate without end.
inline constexpr std::size_t MaxDefinitionPages = 256;
inline constexpr std::size_t MaxColumns = 4096;
inline constexpr std::size_t MaxIndexes = 1024;

// Reads the definition that starts at the page. Throws the damaged-file failure when the page
// is not a definition or the definition contradicts itself.
TableDef ReadTableDef(const PageFile& file, JetVersion version, std::uint32_t page);

// The one definition page of a new table: its row count, type, column counts, maps, columns and
// indexes as the definition gives them, and no long-value column maps. Each index is a physical
// index of its own: its realNumber is its place in the list. Refuses a definition that does not
// fit one page or an index this layout cannot hold.
std::vector<std::uint8_t> BuildTableDefPage(JetVersion version, const TableDef& def);

// Compares two names as Jet does for object names: ASCII letters without regard to case.
bool SameName(std::string_view a, std::string_view b);

}  // namespace tn::jet
