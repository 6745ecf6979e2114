// A stand-in database for tests of the update's logic: one settings table kept in a small text
// file, reached through the same Connection and Recordset interfaces as the Jet engine, with
// the behaviour the update relies on (password check, missing file, a closed connection, a
// column name that does not exist, a text the column's type refuses, Null kept as Null).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/provider/Provider.h"

namespace tn::test {

// One column of a settings table. type: "text:N" (at most N characters), "memo", "integer",
// "long", "double", "currency", "bool", "date"; the Jet backend also takes "single".
struct Column {
  std::string name;
  std::string type;
  db::FieldValue value;
  bool operator==(const Column&) const = default;
};

struct Table {
  Table() = default;
  Table(std::vector<Column> c, bool row = true, std::string pw = {})
      : columns(std::move(c)), hasRow(row), password(std::move(pw)) {}
  std::vector<Column> columns;
  bool hasRow = true;
  std::string password;
  std::uint64_t bulkBytes = 0;  // bulk tables before the settings table (Jet backend only)
};

namespace textdb {

void Write(const std::filesystem::path& file, const Table& table);
// The file's table; throws std::runtime_error when it is no such file.
Table Read(const std::filesystem::path& file);

// The column's stored form of text, or nullopt when the type refuses it.
std::optional<std::string> Convert(const std::string& type, const std::string& text);

}  // namespace textdb

// Opens files through the installed path mapping (HostPaths.h), like the Jet engine.
class TextDbProvider : public db::Provider {
 public:
  std::unique_ptr<db::Connection> CreateConnection() override;
  std::unique_ptr<db::Recordset> CreateRecordset() override;
};

}  // namespace tn::test
