// The two texts ADO hands the engine's provider: the connection string that names the file and
// its password, and the query that names the table. Part of the provider binding
// (tn_jet_provider), not of the engine: both are OLE DB's notions, and the engine opens a
// store and a table by name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tn::jet {

// The OLE DB connection string: "key=value;key=value", keys without regard to case, values
// optionally in double or single quotes (a doubled quote inside stands for itself).
class ConnectionString {
 public:
  explicit ConnectionString(std::string_view text);
  // The value of the key (the last one when it repeats), or nothing.
  std::optional<std::string> Get(std::string_view key) const;

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;  // keys lower-cased
};

// The table named by the one query the program sends: SELECT * FROM <table>, keywords in any
// case, the name bare or in brackets, spaces around, a ';' at the end. Anything else is
// refused with Jet's number for an invalid statement.
std::string QueryTable(std::string_view query);

}  // namespace tn::jet
