// The engine's reader over a file as tests see it: the database opened, a table's rows as the
// engine's text forms, its first row's place and stored values, and one value of that row changed
// with the engine's row update. Part of tn_test_jet, for the test programs that link the engine.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/provider/Provider.h"
#include "jet/Database.h"

namespace tn::test {

// "Jet3" or "Jet4", for the names of cases.
inline std::string FormatName(jet::JetVersion version) {
  return version == jet::JetVersion::Jet4 ? "Jet4" : "Jet3";
}
// The name of a case that is a format.
struct FormatCaseName {
  template <class Info>
  std::string operator()(const Info& info) const {
    return FormatName(info.param);
  }
};

// The engine's reader over the file.
std::unique_ptr<jet::Database> OpenDatabase(const std::filesystem::path& file,
                                            const std::string& password = "");
// The table's rows as the engine's text forms (Values.h), Null as nullopt.
std::vector<std::vector<db::FieldValue>> EngineRows(const jet::Database& db,
                                                    const std::string& table);
// Where the table's first row lies. Throws std::runtime_error when the table has no row.
jet::RowPlace FirstRowPlace(const jet::Database& db, const std::string& table);
// The stored bytes of the table's first row, a value a column (long values read whole, Null as
// nullopt); nothing when the table has no row.
std::optional<std::vector<jet::RowValue>> FirstRowValues(const jet::Database& db,
                                                         const std::string& table);
// Sets one column of the table's first row to text with the engine's row update (the provider's
// road without the provider) and returns what the row stores for it after (for a long value, its
// reference). Throws std::runtime_error when the table has no row or no such column.
jet::RowValue SetFirstRowValue(jet::Database& db, const std::string& table,
                               const std::string& column, const std::string& text);

}  // namespace tn::test
