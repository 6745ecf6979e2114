#include "jet/Database.h"

#include <set>
#include <string>

#include "base/AdoNumbers.h"
#include "base/Failure.h"
#include "jet/LongValue.h"
#include "values/Bytes.h"
#include "values/Errors.h"

namespace tn::jet {

namespace {

// A moved row may be moved again; a longer trail is a damaged file.
constexpr int kMaxMoves = 8;

}  // namespace

Database::Database(std::unique_ptr<PageStore> store, const std::string& windowsPath,
                   std::string_view password)
    : path_(windowsPath), file_(std::move(store)) {
  const auto prefix = file_.ReadPrefix(HeaderBytes);
  header_ = ParseHeader(prefix, windowsPath);
  file_.SetPageSize(PageSize(header_.version));
  if (file_.PageCount() <= CatalogPage) ThrowUnrecognized(windowsPath);
  // Jet files grow by whole pages: a part page at the end is a file cut short.
  if (file_.Store().Size() % file_.PageSize() != 0) {
    throw Failure(db::adoerr::Unspecified, "The database file '" + windowsPath +
                                               "' is damaged: its size is not a whole number "
                                               "of pages.");
  }
  // Encrypted pages need the database key; such files are not used as front-ends.
  if (header_.databaseKey != 0) ThrowUnrecognized(windowsPath);
  if (!PasswordMatches(header_, password))
    throw Failure(db::adoerr::NotValidPassword, "Not a valid password.");
}

std::vector<CatalogEntry> Database::Tables() const {
  const TableDef catalog = ReadTableDef(file_, Version(), CatalogPage);
  const CatalogReader reader(catalog, Version());
  std::vector<CatalogEntry> tables;
  TableScan scan(*this, catalog);
  while (auto row = scan.Next())
    if (auto table = reader.Table(row->bytes)) tables.push_back(std::move(*table));
  return tables;
}

TableDef Database::OpenTable(std::string_view name) const {
  for (const auto& entry : Tables()) {
    if (!SameName(entry.name, name)) continue;
    TableDef def = ReadTableDef(file_, Version(), entry.page);
    def.name = entry.name;
    return def;
  }
  throw Failure(-2147217865,
                "The Microsoft Jet database engine cannot find the input table or "
                "query '" +
                    std::string(name) +
                    "'.  Make sure it exists and that its name is spelled correctly.");
}

TableScan::TableScan(const Database& db, const TableDef& def)
    : db_(db), def_(def), pages_(db.File(), db.Version(), def.usageMap) {}

std::optional<TableScan::Found> TableScan::Next() {
  for (;;) {
    while (page_ && slot_ < page_->RowCount()) {
      const std::uint16_t slot = slot_++;
      if (page_->Deleted(slot)) continue;
      RowPlace place{pageNumber_, slot, pageNumber_, slot};
      if (!page_->Pointer(slot)) {
        const auto row = page_->Row(slot);
        return Found{place, Bytes(row.begin(), row.end())};
      }
      // Follow the row to where it was moved.
      std::uint32_t pointer = U32(page_->Row(slot), 0, "a moved row's pointer");
      for (int hop = 0;; ++hop) {
        if (hop == kMaxMoves) ThrowDamaged("a moved row's pointers loop");
        const DataPage target(db_.File().ReadPage(PointerPage(pointer)), db_.Version());
        const auto row = static_cast<std::uint16_t>(PointerRow(pointer));
        place.dataPage = PointerPage(pointer);
        place.dataSlot = row;
        if (!target.Pointer(row)) {
          const auto bytes = target.Row(row);
          return Found{place, Bytes(bytes.begin(), bytes.end())};
        }
        pointer = U32(target.Row(row), 0, "a moved row's pointer");
      }
    }
    // The next page of this table.
    page_.reset();
    for (;;) {
      const auto next = pages_.Next();
      if (!next) return std::nullopt;
      auto bytes = db_.File().ReadPage(*next);
      // Every page a table's map names holds rows of that table, also when all of them are
      // deleted: one that is not (zeroed, overwritten, another table's) lost its rows, and
      // reading on would take the table for one without them.
      if (bytes[0] != PageType::Data || U32(bytes, 4) != def_.page) {
        const std::string table = def_.name.empty() ? "the catalog" : "table '" + def_.name + "'";
        ThrowDamaged("the usage map of " + table + " names page " + std::to_string(*next) +
                     ", which is not one of its data pages");
      }
      page_.emplace(std::move(bytes), db_.Version());
      pageNumber_ = *next;
      slot_ = 0;
      break;
    }
  }
}

void CheckRowCount(const TableDef& def, std::uint64_t found) {
  if (def.tableType != UserTable || found == def.rowCount) return;
  const auto rows = [](std::uint64_t n) { return std::to_string(n) + (n == 1 ? " row" : " rows"); };
  ThrowDamaged("the definition of table '" + def.name + "' counts " + rows(def.rowCount) +
               ", but its data pages hold " + rows(found));
}

std::vector<std::optional<Bytes>> ReadValues(const Database& db, const TableDef& def,
                                             const std::vector<RowValue>& row) {
  std::vector<std::optional<Bytes>> out;
  out.reserve(row.size());
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row[i] && IsLongValue(def.columns[i].type))
      out.emplace_back(ReadLongValue(db.File(), db.Version(), *row[i]));
    else
      out.push_back(row[i]);
  }
  return out;
}

}  // namespace tn::jet
