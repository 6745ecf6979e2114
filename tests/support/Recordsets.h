// A table's first row read and written through a provider's Connection and Recordset, as the
// program reads and writes Sys_Reg, and the table opened for writing as the program opens it.
// Header-only: it needs only the provider interface.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Connections.h"
#include "db/provider/Provider.h"

namespace tn::test {

// Column names and values in column order.
using Fields = std::vector<std::pair<std::string, db::FieldValue>>;

// The table's first row; nothing when the table has none.
inline std::optional<Fields> ReadFirstRow(db::Provider& provider, const std::string& connection,
                                          const std::string& table) {
  auto cn = provider.CreateConnection();
  cn->Open(connection, "", "", -1);
  auto rs = provider.CreateRecordset();
  rs->Open(SelectAll(table), *cn, 2, 2, -1);
  std::optional<Fields> row;
  if (!rs->Eof()) {
    row.emplace();
    for (int i = 0; i < rs->FieldCount(); ++i) row->emplace_back(rs->FieldName(i), rs->GetValue(i));
  }
  rs->Close();
  cn->Close();
  return row;
}

// A recordset on the whole table over a connection of its own opened for writing (mode 3, a
// dynamic cursor, pessimistic locks), as the program opens Sys_Reg. Left alone, the recordset
// goes before its connection.
struct OpenTable {
  std::unique_ptr<db::Connection> cn;
  std::unique_ptr<db::Recordset> rs;
  void Close() {
    rs->Close();
    cn->Close();
  }
};

inline OpenTable OpenForWriting(db::Provider& provider, const std::string& connection,
                                const std::string& table) {
  OpenTable t{provider.CreateConnection(), provider.CreateRecordset()};
  t.cn->SetMode(3);
  t.cn->Open(connection, "", "", -1);
  t.rs->Open(SelectAll(table), *t.cn, 2, 2, -1);
  return t;
}

// Sets the values in the table's first row on a connection opened for writing, then updates.
inline void WriteFirstRow(db::Provider& provider, const std::string& connection,
                          const std::string& table, const Fields& values) {
  OpenTable t = OpenForWriting(provider, connection, table);
  for (const auto& [name, value] : values) t.rs->SetValue(name, value);
  t.rs->Update();
  t.Close();
}

}  // namespace tn::test
