#include "jet/create/Columns.h"

#include <algorithm>
#include <set>

#include "values/Values.h"

namespace tn::jet::create {

namespace {

bool IsVariable(ColumnType t) {
  return t == ColumnType::Text || t == ColumnType::Memo || t == ColumnType::OLE ||
         t == ColumnType::Binary;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::vector<Column> LayOutColumns(JetVersion version, const std::vector<ColumnRequest>& requests) {
  std::vector<Column> out;
  std::set<std::string> names;
  std::uint16_t fixedAt = 0;
  std::uint16_t varCount = 0;
  for (const ColumnRequest& s : requests) {
    if (s.name.empty() || s.name.size() > 64) Refuse("A column name must have 1 to 64 characters.");
    if (!names.insert(Lower(s.name)).second) Refuse("The column '" + s.name + "' is given twice.");
    Column c;
    c.name = s.name;
    c.type = s.type;
    c.sortOrder = s.sortOrder;
    c.number = static_cast<std::uint16_t>(out.size());
    c.compressedUnicode = version == JetVersion::Jet4 && s.compressedUnicode &&
                          (s.type == ColumnType::Text || s.type == ColumnType::Memo);
    if (s.type != ColumnType::Boolean) c.flags = NullableColumn;
    if (IsVariable(s.type)) {
      c.varIndex = varCount++;
      if (s.type == ColumnType::Text) {
        if (s.length == 0 || s.length > 255) Refuse("A Text column holds 1 to 255 characters.");
        c.length =
            static_cast<std::uint16_t>(version == JetVersion::Jet4 ? 2 * s.length : s.length);
      } else if (s.type == ColumnType::Binary) {
        c.length = s.length == 0 ? 255 : s.length;
      }
    } else {
      const std::size_t size = FixedSize(s.type);
      if (size == 0 && s.type != ColumnType::Boolean) Refuse("Unknown column type.");
      c.flags |= FixedColumn;
      c.fixedOffset = fixedAt;
      c.length = static_cast<std::uint16_t>(s.type == ColumnType::Boolean ? 1 : size);
      fixedAt = static_cast<std::uint16_t>(fixedAt + size);
      if (s.type == ColumnType::Numeric) {
        if (version == JetVersion::Jet3) Refuse("Jet 3 files have no Decimal columns.");
        if (s.precision < 1 || s.precision > 28 || s.scale > s.precision)
          Refuse("A Decimal column needs a precision of 1 to 28 and a scale no larger.");
        c.precision = s.precision;
        c.scale = s.scale;
      }
    }
    out.push_back(c);
  }
  if (out.empty()) Refuse("A table needs at least one column.");
  return out;
}

TableDef NewTableDef(std::string name, std::uint8_t tableType, std::vector<Column> columns) {
  TableDef def;
  def.name = std::move(name);
  def.tableType = tableType;
  def.maxColumns = static_cast<std::uint16_t>(columns.size());
  def.varColumns = static_cast<std::uint16_t>(
      std::count_if(columns.begin(), columns.end(), [](const Column& c) { return !c.IsFixed(); }));
  def.columns = std::move(columns);
  return def;
}

}  // namespace tn::jet::create
