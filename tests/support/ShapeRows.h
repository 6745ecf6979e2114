// The rows of ../shared/index-keys-shapes: each CSV line's fields by name, and a column's value
// as the engine stores it.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ReferenceText.h"
#include "values/Values.h"

namespace tn::test {

inline std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t at; (at = line.find(',', from)) != std::string::npos; from = at + 1)
    out.push_back(line.substr(from, at - from));
  out.push_back(line.substr(from));
  return out;
}

using ShapeRow = std::map<std::string, std::string>;  // field name: field

// Every row of one CSV.
inline std::vector<ShapeRow> ReadShapeRows(const std::filesystem::path& csv) {
  std::ifstream in(csv);
  std::string line;
  std::vector<ShapeRow> rows;
  if (!std::getline(in, line)) return rows;
  const std::vector<std::string> header = CsvFields(line);
  while (std::getline(in, line)) {
    const std::vector<std::string> f = CsvFields(line);
    ShapeRow row;
    for (std::size_t i = 0; i < f.size() && i < header.size(); ++i) row[header[i]] = f[i];
    rows.push_back(std::move(row));
  }
  return rows;
}

// The field the column's value is read from: its bits where the CSV gives them.
inline const std::string& ValueField(const jet::Column& c, const ShapeRow& row) {
  const auto bits = row.find(c.name + "_bits");
  return bits != row.end() ? bits->second : row.at(c.name);
}

// The stored bytes of the column's value in the row (Jet 4); nullopt for Null.
inline std::optional<jet::Bytes> CsvValue(const jet::Column& c, const ShapeRow& row) {
  const std::string& text = ValueField(c, row);
  if (text == "NULL") return std::nullopt;
  switch (c.type) {
    case jet::ColumnType::Text:
    case jet::ColumnType::Memo:
      return TextOfCodePoints(text).first;
    case jet::ColumnType::Single:
    case jet::ColumnType::Double:
    case jet::ColumnType::DateTime: {
      jet::Bytes b = FromHex(text);  // most significant first: stored little-endian
      std::reverse(b.begin(), b.end());
      return b;
    }
    case jet::ColumnType::Boolean:
      return jet::Bytes{static_cast<std::uint8_t>(text == "true" ? 1 : 0)};
    default:
      return jet::TextToValue(c, jet::JetVersion::Jet4, text);
  }
}

}  // namespace tn::test
