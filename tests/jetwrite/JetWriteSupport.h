// Helpers of the writer's tests: temporary files, mdbtools as the outside reader, the engine's
// reader over a written file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/Provider.h"
#include "db/jet/Database.h"

namespace tn::jetwrite_test {

// A file path in a fresh temporary folder, removed with the object.
class TempFile {
 public:
  explicit TempFile(const std::string& name);
  ~TempFile();
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path dir_, path_;
};

bool HaveMdbTools();
std::string SharedDir();

// mdb-export's rows of a table (no header), fields split; Null as nullopt. Binary as hex,
// dates as YYYY-MM-DD HH:MM:SS.
std::vector<std::vector<db::FieldValue>> MdbExport(const std::filesystem::path& file,
                                                   const std::string& table);
std::vector<std::string> MdbTables(const std::filesystem::path& file);

// The engine's reader over the file.
std::unique_ptr<jet::Database> OpenDatabase(const std::filesystem::path& file,
                                            const std::string& password = "");
// The table's rows as the engine's text forms (Values.h), Null as nullopt.
std::vector<std::vector<db::FieldValue>> EngineRows(const jet::Database& db,
                                                    const std::string& table);

}  // namespace tn::jetwrite_test
