// An open Jet file: header checked, password checked, catalog at hand, tables found by name
// and their rows walked in the order a table scan returns them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/Catalog.h"
#include "jet/DataPage.h"
#include "jet/Header.h"
#include "jet/PageFile.h"
#include "jet/Row.h"
#include "jet/TableDef.h"
#include "jet/UsageMap.h"

namespace tn::jet {

// Where a row lives: the slot a scan finds it by, and the slot holding its bytes (another page
// when the row was moved and the first slot points to it).
struct RowPlace {
  std::uint32_t page = 0;
  std::uint16_t slot = 0;
  std::uint32_t dataPage = 0;
  std::uint16_t dataSlot = 0;
  bool Moved() const { return page != dataPage || slot != dataSlot; }
};

class Database {
 public:
  // Reads the header and checks the password. windowsPath names the file in messages.
  // Wrong password: -2147217843 "Not a valid password.".
  Database(std::unique_ptr<PageStore> store, const std::string& windowsPath,
           std::string_view password);

  JetVersion Version() const { return header_.version; }
  // The file as the caller named it, for messages.
  const std::string& Path() const { return path_; }
  const Header& FileHeader() const { return header_; }
  PageFile& File() { return file_; }
  const PageFile& File() const { return file_; }

  // The tables the catalog names, in catalog order.
  std::vector<CatalogEntry> Tables() const;
  // The table of that name, without regard to case; Jet's "cannot find the input table"
  // failure when there is none.
  TableDef OpenTable(std::string_view name) const;

 private:
  std::string path_;
  PageFile file_;
  Header header_;
};

// The live rows of a table in scan order: pages in usage-map order, slots in page order,
// deleted rows skipped, moved rows followed to their bytes.
class TableScan {
 public:
  TableScan(const Database& db, const TableDef& def);
  // The next row's place and bytes, or nothing at the end.
  struct Found {
    RowPlace place;
    Bytes bytes;
  };
  std::optional<Found> Next();

 private:
  const Database& db_;
  const TableDef& def_;
  UsageMapWalk pages_;
  std::optional<DataPage> page_;
  std::uint32_t pageNumber_ = 0;
  std::uint16_t slot_ = 0;
};

// A user table's definition counts its live rows; found is how many a scan of its pages gave
// (deleted rows not counted). Where they disagree a page lost its rows (its row count cleared, its
// bit gone from the table's map) while the rest looks whole, and a scan alone would take the table
// for one without them: that is the damaged-file failure. System tables are left alone: Access
// leaves some of their counts behind (MSysACEs and MSysQueries of files it wrote count fewer).
void CheckRowCount(const TableDef& def, std::uint64_t found);

// The row's values in column order, long values read out in full (the convenience readers use).
std::vector<std::optional<Bytes>> ReadValues(const Database& db, const TableDef& def,
                                             const std::vector<RowValue>& row);

}  // namespace tn::jet
