// Writes a new front-end file: a Jet 4 or Jet 3 database with a Sys_Reg table of the given
// columns and at most one row, optional bulk tables placed before it, an optional primary key
// and plain index on Sys_Reg columns and a database password. Tests, the demo and the benchmark
// build their files with it; the Trellan requests they start from are in
// tools/mkfrontend/Presets.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jet/create/Columns.h"
#include "values/Format.h"

namespace tn::jet::create {

struct FrontEndRequest {
  JetVersion version = JetVersion::Jet4;
  std::string password;  // empty: none; at most 20 characters
  std::vector<ColumnRequest> columns;
  // One value a column in the engine's text form (Values.h), nullopt for Null; no row at all
  // when the optional is empty.
  std::optional<std::vector<std::optional<std::string>>> row;
  // Sys_Reg's primary key and a plain index ("SettingsIndex"): their column names in key
  // order, each ascending unless followed by ":desc" ("SiteCode:desc", "A,B:desc").
  std::optional<std::string> primaryKey;
  std::optional<std::string> index;
  std::uint64_t bulkBytes = 0;    // total size of the bulk tables' data pages
  double creationDate = 45276.5;  // 2023-12-16 12:00, a Jet date value
};

// Writes the file at path (a host path), replacing it. Throws tn::Failure when the request cannot
// be stored (a value that does not convert, a primary key the engine cannot encode...).
void WriteFrontEnd(const FrontEndRequest& request, const std::string& path);

}  // namespace tn::jet::create
