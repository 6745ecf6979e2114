// The OLE DB connection string: "key=value;key=value", keys without regard to case, values
// optionally in double or single quotes (a doubled quote inside stands for itself).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tn::jet {

class ConnectionString {
 public:
  explicit ConnectionString(std::string_view text);
  // The value of the key (the last one when it repeats), or nothing.
  std::optional<std::string> Get(std::string_view key) const;

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;  // keys lower-cased
};

}  // namespace tn::jet
