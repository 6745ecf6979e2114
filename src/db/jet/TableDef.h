// A table definition: the chain of definition pages read into columns and indexes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/jet/Format.h"
#include "db/jet/PageFile.h"

namespace tn::jet {

struct TableDef {
  std::string name;
  std::uint32_t page = 0;        // first definition page
  std::uint32_t rowCount = 0;    // as the definition records it
  std::uint16_t maxColumns = 0;  // columns a row may have, deleted ones included
  std::uint16_t varColumns = 0;  // variable-length column slots, deleted ones included
  std::uint8_t tableType = 0;    // 0x4E user, 0x53 system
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

// Limits that keep a damaged definition from making the reader loop or allocate without end.
inline constexpr std::size_t MaxDefinitionPages = 256;
inline constexpr std::size_t MaxColumns = 4096;
inline constexpr std::size_t MaxIndexes = 1024;

// Reads the definition that starts at the page. Throws the damaged-file failure when the page
// is not a definition or the definition contradicts itself.
TableDef ReadTableDef(const PageFile& file, JetVersion version, std::uint32_t page);

// Compares two names as Jet does for object names: ASCII letters without regard to case.
bool SameName(std::string_view a, std::string_view b);

}  // namespace tn::jet
