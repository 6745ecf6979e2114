// The catalog (MSysObjects), the table of every object a file holds: its rows read into the
// tables a reader opens by name, and built for the objects of a new file. Its definition starts
// at CatalogPage; its Type, Flags and Id values are in Format.h (ObjectType, ObjectFlag,
// ObjectId). Database.h lists a file's tables with it; the writer of new files builds its rows
// and index keys with it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jet/TableDef.h"
#include "values/Format.h"
#include "values/Values.h"

namespace tn::jet {

inline constexpr std::string_view CatalogName = "MSysObjects";

// The catalog's columns in the order the writer of new files defines them, which is Access's. A
// reader finds the ones it needs by name: another writer's catalog may number them otherwise.
namespace CatalogColumn {
enum : std::uint16_t {
  Id,
  ParentId,
  Name,
  Type,
  DateCreate,
  DateUpdate,
  Owner,
  Flags,
  Database,
  Connect,
  ForeignName,
  RmtInfoShort,
  RmtInfoLong,
  Lv,
  LvProp,
  LvModule,
  LvExtra,
  Count
};
}  // namespace CatalogColumn

struct CatalogColumnDef {
  std::string_view name;
  ColumnType type;
  std::uint16_t length = 0;  // Text: characters; Binary: bytes
};
inline constexpr std::array<CatalogColumnDef, CatalogColumn::Count> kCatalogColumns = {{
    {"Id", ColumnType::Long},
    {"ParentId", ColumnType::Long},
    {"Name", ColumnType::Text, 128},
    {"Type", ColumnType::Integer},
    {"DateCreate", ColumnType::DateTime},
    {"DateUpdate", ColumnType::DateTime},
    {"Owner", ColumnType::Binary, 255},
    {"Flags", ColumnType::Long},
    {"Database", ColumnType::Memo},
    {"Connect", ColumnType::Memo},
    {"ForeignName", ColumnType::Text, 128},
    {"RmtInfoShort", ColumnType::Binary, 255},
    {"RmtInfoLong", ColumnType::OLE},
    {"Lv", ColumnType::OLE},
    {"LvProp", ColumnType::OLE},
    {"LvModule", ColumnType::OLE},
    {"LvExtra", ColumnType::OLE},
}};

// A table the catalog names.
struct CatalogEntry {
  std::string name;
  std::uint32_t page = 0;  // the table's definition page
  std::int32_t flags = 0;
  bool System() const { return (static_cast<std::uint32_t>(flags) & ObjectFlag::SystemBits) != 0; }
};

// Reads the tables out of a file's catalog rows, one row at a time.
class CatalogReader {
 public:
  // Finds the columns in the file's catalog definition (kept by reference). Throws the
  // damaged-file failure when it lacks Id, Name or Type.
  CatalogReader(const TableDef& catalog, JetVersion version);
  // The table the row names; nothing for another kind of object or a row without its id or
  // name. Throws the damaged-file failure when the row contradicts the definition.
  std::optional<CatalogEntry> Table(std::span<const std::uint8_t> row) const;

 private:
  const TableDef& catalog_;
  JetVersion version_;
  std::size_t id_, name_, type_;
  std::optional<std::size_t> flags_;  // a catalog without it lists every table as the user's
};

// One object of a new file's catalog.
struct CatalogObject {
  std::uint32_t id = 0;  // a table's definition page, a container's ObjectId
  std::uint32_t parent = 0;
  std::string name;
  std::uint16_t type = 0;   // ObjectType
  std::uint32_t flags = 0;  // ObjectFlag
};

// The object's row in a catalog of these columns (laid out from kCatalogColumns): its id,
// parent, name, type and flags, made and changed at date (a Jet date value); every other
// column Null.
Bytes BuildCatalogRow(JetVersion version, const std::vector<Column>& columns,
                      const CatalogObject& object, double date);

// The object's keys in the two indexes Access keeps on its catalog: by parent and name (unique),
// and by id (the primary key). Nothing when the name cannot be encoded in a key.
struct CatalogKeys {
  Bytes parentName, id;
};
std::optional<CatalogKeys> BuildCatalogKeys(JetVersion version, const std::vector<Column>& columns,
                                            const CatalogObject& object);

}  // namespace tn::jet
