#include "EngineRows.h"

#include <stdexcept>

#include "jet/RowUpdate.h"
#include "values/Values.h"

namespace tn::test {

namespace fs = std::filesystem;

std::unique_ptr<jet::Database> OpenDatabase(const fs::path& file, const std::string& password) {
  return std::make_unique<jet::Database>(jet::OpenFileStore(file, false, file.string()),
                                         file.string(), password);
}

std::vector<std::vector<db::FieldValue>> EngineRows(const jet::Database& db,
                                                    const std::string& table) {
  const jet::TableDef def = db.OpenTable(table);
  std::vector<std::vector<db::FieldValue>> rows;
  jet::TableScan scan(db, def);
  while (auto found = scan.Next()) {
    const auto values = jet::ReadValues(db, def, jet::DecodeRow(def, db.Version(), found->bytes));
    std::vector<db::FieldValue> row;
    for (std::size_t i = 0; i < values.size(); ++i)
      row.push_back(values[i]
                        ? db::FieldValue{jet::ValueToText(def.columns[i], db.Version(), *values[i])}
                        : db::FieldValue{});
    rows.push_back(row);
  }
  return rows;
}

jet::RowPlace FirstRowPlace(const jet::Database& db, const std::string& table) {
  const jet::TableDef def = db.OpenTable(table);
  jet::TableScan scan(db, def);
  const auto found = scan.Next();
  if (!found) throw std::runtime_error(table + " has no row");
  return found->place;
}

std::optional<std::vector<jet::RowValue>> FirstRowValues(const jet::Database& db,
                                                         const std::string& table) {
  const jet::TableDef def = db.OpenTable(table);
  jet::TableScan scan(db, def);
  const auto found = scan.Next();
  if (!found) return std::nullopt;
  return jet::ReadValues(db, def, jet::DecodeRow(def, db.Version(), found->bytes));
}

jet::RowValue SetFirstRowValue(jet::Database& db, const std::string& table,
                               const std::string& column, const std::string& text) {
  const jet::TableDef def = db.OpenTable(table);
  jet::TableScan scan(db, def);
  auto found = scan.Next();
  const jet::Column* c = def.FindColumn(column);
  if (!found || !c)
    throw std::runtime_error("no first row or no column " + column + " in " + table);
  const auto index = static_cast<std::size_t>(c - def.columns.data());
  const auto row = jet::DecodeRow(def, db.Version(), found->bytes);
  return jet::UpdateRow(db, def, found->place, row,
                        {{index, jet::TextToValue(*c, db.Version(), text)}})[index];
}

}  // namespace tn::test
