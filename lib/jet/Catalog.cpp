/*
 * Translates catalog rows in both directions. For reading, CatalogReader looks up the column
 * positions by name once, then decodes each row and yields an entry only for tables. For writing,
 * BuildCatalogRow and BuildCatalogKeys index the given columns by CatalogColumn, so those must
 * stand in that order. Both encode the id, parent and name in the same way, which keeps an
 * object's index keys in agreement with its row.
 */
#include "jet/Catalog.h"

#include <bit>

#include "jet/IndexKey.h"
#include "jet/Row.h"
#include "values/Bytes.h"
#include "values/Errors.h"
#include "values/Values.h"

namespace tn::jet {

namespace {

// An integer column's value, whatever width the file gave it; nothing for Null or another type.
std::optional<std::int64_t> IntegerOf(const Column& c, const std::optional<Bytes>& v) {
  if (!v) return std::nullopt;
  const auto& b = *v;
  switch (c.type) {
    case ColumnType::Byte:
      return b.at(0);
    case ColumnType::Integer:
      // The cast restores the sign: the bytes FF FF are -1, not 65535. Long is treated likewise,
      // while Byte stays unsigned.
      return static_cast<std::int16_t>(U16(b, 0));
    case ColumnType::Long:
      return static_cast<std::int32_t>(U32(b, 0));
    default:
      return std::nullopt;
  }
}

std::optional<std::size_t> ColumnIndex(const TableDef& def, std::uint16_t column) {
  const Column* c = def.FindColumn(kCatalogColumns[column].name);
  if (!c) return std::nullopt;
  // FindColumn points into def.columns, so the difference is the position there, which is also the
  // position in DecodeRow's result.
  return static_cast<std::size_t>(c - def.columns.data());
}

std::size_t RequiredColumn(const TableDef& def, std::uint16_t column) {
  const auto index = ColumnIndex(def, column);
  if (!index) ThrowDamaged("the catalog lacks its columns");
  return *index;
}

}  // namespace

CatalogReader::CatalogReader(const TableDef& catalog, JetVersion version)
    : catalog_(catalog),
      version_(version),
      id_(RequiredColumn(catalog, CatalogColumn::Id)),
      name_(RequiredColumn(catalog, CatalogColumn::Name)),
      type_(RequiredColumn(catalog, CatalogColumn::Type)),
      flags_(ColumnIndex(catalog, CatalogColumn::Flags)) {}

std::optional<CatalogEntry> CatalogReader::Table(std::span<const std::uint8_t> row) const {
  const auto values = DecodeRow(catalog_, version_, row);
  auto integer = [&](std::size_t i) { return IntegerOf(catalog_.columns[i], values[i]); };
  const auto type = integer(type_);
  // Only the kind bits are compared, so other bits set in Type do not hide a table. A Null Type
  // counts as no table.
  if (!type || (*type & ObjectType::KindMask) != ObjectType::Table) return std::nullopt;
  const auto page = integer(id_);
  const auto& name = values[name_];
  if (!page || !name) return std::nullopt;
  CatalogEntry e;
  e.name = DecodeText(version_, *name);
  // A Long id can be negative; it becomes unsigned first so that the mask works on its bit
  // pattern.
  e.page = static_cast<std::uint32_t>(*page) & ObjectId::PageMask;
  // A missing or Null Flags counts as 0, which System() reports as a user's table.
  if (flags_) e.flags = static_cast<std::int32_t>(integer(*flags_).value_or(0));
  return e;
}

Bytes BuildCatalogRow(JetVersion version, const std::vector<Column>& columns,
                      const CatalogObject& object, double date) {
  namespace C = CatalogColumn;
  // A Jet date is a double, so its bit pattern is stored, not a rounded number.
  const Bytes dateBytes = LittleEndian(std::bit_cast<std::uint64_t>(date), 8);
  // Each value starts out as Null; the columns not assigned below stay that way.
  std::vector<RowValue> values(columns.size());
  values[C::Id] = LittleEndian(object.id, 4);
  values[C::ParentId] = LittleEndian(object.parent, 4);
  values[C::Name] = EncodeText(version, object.name, columns[C::Name].compressedUnicode);
  values[C::Type] = LittleEndian(object.type, 2);
  values[C::DateCreate] = dateBytes;
  values[C::DateUpdate] = dateBytes;
  values[C::Flags] = LittleEndian(object.flags, 4);
  return EncodeRow(columns, version, values);
}

std::optional<CatalogKeys> BuildCatalogKeys(JetVersion version, const std::vector<Column>& columns,
                                            const CatalogObject& object) {
  namespace C = CatalogColumn;
  // The values must follow the column order, parent before name, both ascending. The name uses the
  // column's own compression setting, as in the row.
  auto parentName =
      EncodeKey({&columns[C::ParentId], &columns[C::Name]}, {true, true}, version,
                {LittleEndian(object.parent, 4),
                 EncodeText(version, object.name, columns[C::Name].compressedUnicode)});
  auto id = EncodeKeyColumn(columns[C::Id], version, LittleEndian(object.id, 4));
  // One key without the other is no use to the caller, so either failure gives nothing.
  if (!parentName || !id) return std::nullopt;
  return CatalogKeys{std::move(*parentName), std::move(*id)};
}

}  // namespace tn::jet
