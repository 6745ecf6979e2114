#include "jet/IndexKey.h"

#include <algorithm>
#include <cstring>

#include "jet/IndexText.h"

namespace tn::jet {

namespace {

constexpr std::uint8_t kAscendingStart = 0x7F;
constexpr std::uint8_t kAscendingNull = 0x00;

void Invert(Bytes& b, std::size_t from) {
  for (std::size_t i = from; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(~b[i]);
}

// Integers big-endian with the sign bit flipped, so that the bytes order as the numbers do.
Bytes IntegerKey(const Bytes& le) {
  Bytes b(le.rbegin(), le.rend());
  b[0] ^= 0x80;
  return b;
}

// IEEE numbers: positive ones with the sign bit flipped, negative ones with every bit flipped.
Bytes FloatKey(const Bytes& le) {
  Bytes b(le.rbegin(), le.rend());
  if (b[0] & 0x80)
    Invert(b, 0);
  else
    b[0] ^= 0x80;
  return b;
}

// Binary values in segments of eight bytes, each followed by 09 when more follow; the last is
// padded with zeros and followed by its length.
std::optional<Bytes> BinaryKey(const Bytes& b) {
  if (b.empty()) return std::nullopt;  // no sample shows the key of an empty value
  Bytes out;
  for (std::size_t at = 0; at < b.size(); at += 8) {
    const std::size_t n = std::min<std::size_t>(8, b.size() - at);
    out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(at),
               b.begin() + static_cast<std::ptrdiff_t>(at + n));
    out.insert(out.end(), 8 - n, 0);
    out.push_back(static_cast<std::uint8_t>(at + 8 < b.size() ? 9 : n));
  }
  return out;
}

// A Replication ID as its text form orders it: the first three fields big-endian.
Bytes GuidOrder(const Bytes& le) {
  Bytes b = le;
  std::reverse(b.begin(), b.begin() + 4);
  std::reverse(b.begin() + 4, b.begin() + 6);
  std::reverse(b.begin() + 6, b.begin() + 8);
  return b;
}

// A Decimal: a sign byte (ff for zero and above, 00 below), then the unscaled magnitude
// big-endian, inverted below zero. Stored: a sign byte (80 negative) and four 32-bit words,
// most significant first, each little-endian.
std::optional<Bytes> DecimalKey(const Bytes& v) {
  if (v.size() != 17) return std::nullopt;
  const bool negative = (v[0] & 0x80) != 0;
  Bytes b = {static_cast<std::uint8_t>(negative ? 0x00 : 0xFF)};
  bool zero = true;
  for (std::size_t word = 0; word < 4; ++word)
    for (std::size_t i = 0; i < 4; ++i) {
      const std::uint8_t byte = v[1 + 4 * word + (3 - i)];
      zero = zero && byte == 0;
      b.push_back(negative ? static_cast<std::uint8_t>(~byte) : byte);
    }
  if (negative && zero) return std::nullopt;  // a negative zero: no file shows its key
  return b;
}

const char* const kShapesSingle = "IndexKeyShapes.EveryRowGetsItsEntry";
const char* const kAccessFiles = "IndexCheckOnAccessFiles.EveryIndexReadsAndAgrees";

}  // namespace

std::string TypeName(ColumnType type) {
  switch (type) {
    case ColumnType::Boolean:
      return "Yes/No";
    case ColumnType::Byte:
      return "Byte";
    case ColumnType::Integer:
      return "Integer";
    case ColumnType::Long:
      return "Long Integer";
    case ColumnType::Currency:
      return "Currency";
    case ColumnType::Single:
      return "Single";
    case ColumnType::Double:
      return "Double";
    case ColumnType::DateTime:
      return "Date/Time";
    case ColumnType::Binary:
      return "Binary";
    case ColumnType::Text:
      return "Text";
    case ColumnType::OLE:
      return "OLE Object";
    case ColumnType::Memo:
      return "Memo";
    case ColumnType::Guid:
      return "Replication ID";
    case ColumnType::Numeric:
      return "Decimal";
  }
  return "type " + std::to_string(static_cast<int>(type));
}

// The table IndexKeyShapes.md explains. Jet 4's shapes are held by files of an independent Jet
// writer, each type in both directions (text with kana, marks and end characters in both);
// Jet 3's by Access 97's own file of every type in both directions. Binary columns only appear,
// ascending, in the system tables of the samples.
const std::vector<ListedShape>& ListedShapes() {
  using T = ColumnType;
  constexpr auto J4 = JetVersion::Jet4, J3 = JetVersion::Jet3;
  static const std::vector<ListedShape> shapes = [&] {
    const std::pair<T, const char*> jet4[] = {
        {T::Text, "text"},       {T::Memo, "memo"},     {T::Byte, "byte"},
        {T::Integer, "integer"}, {T::Long, "long"},     {T::Currency, "currency"},
        {T::Single, "single"},   {T::Double, "double"}, {T::DateTime, "datetime"},
        {T::Boolean, "yesno"},   {T::Guid, "guid"},     {T::Numeric, "decimal-28-6"}};
    std::vector<ListedShape> s;
    for (const auto& [t, file] : jet4)
      for (const bool asc : {true, false})
        s.push_back({{J4, t, asc},
                     kShapesSingle,
                     std::string("index-keys-shapes/single-") + file + ".mdb"});
    s.push_back({{J4, T::Binary, true}, kAccessFiles, "jet-samples/jet4/queryTestV2000.mdb"});
    for (const T t : {T::Text, T::Byte, T::Integer, T::Long, T::Currency, T::Single, T::Double,
                      T::DateTime, T::Boolean, T::Guid})
      for (const bool asc : {true, false})
        s.push_back({{J3, t, asc}, kAccessFiles, "jet-samples/jet3/testIndexCodesV1997.mdb"});
    s.push_back({{J3, T::Binary, true}, kAccessFiles, "jet-samples/jet3/queryTestV1997.mdb"});
    return s;
  }();
  return shapes;
}

const ListedShape* FindListedShape(const KeyShape& shape) {
  for (const ListedShape& s : ListedShapes())
    if (s.shape.version == shape.version && s.shape.type == shape.type &&
        s.shape.ascending == shape.ascending)
      return &s;
  return nullptr;
}

namespace {

// The key of a stored value (not Null, not Yes/No) after its start byte, ascending.
std::optional<Bytes> ValueKey(const Column& column, JetVersion version, const Bytes& v,
                              std::string* why) {
  switch (column.type) {
    case ColumnType::Byte:  // unsigned: its one byte orders as it is
      if (v.size() != 1) return std::nullopt;
      return Bytes{v[0]};
    case ColumnType::Integer:
    case ColumnType::Long:
    case ColumnType::Currency:
      if (v.size() != FixedSize(column.type)) return std::nullopt;
      return IntegerKey(v);
    case ColumnType::Single:
    case ColumnType::Double:
    case ColumnType::DateTime:
      if (v.size() != FixedSize(column.type)) return std::nullopt;
      return FloatKey(v);
    case ColumnType::Binary:
    case ColumnType::Guid: {
      if (column.type == ColumnType::Guid && v.size() != 16) return std::nullopt;
      auto b = BinaryKey(column.type == ColumnType::Guid ? GuidOrder(v) : v);
      if (!b && why)
        *why = "this engine has no key for the empty binary value of '" + column.name + "'";
      return b;
    }
    case ColumnType::Numeric: {
      auto b = DecimalKey(v);
      if (!b && why) *why = "the Decimal value of '" + column.name + "' is a negative zero";
      return b;
    }
    case ColumnType::Memo:
      // Jet 4 keys a memo by its first 255 characters, as a text; no Access 97 file shows
      // the key of a memo.
      if (version == JetVersion::Jet3) {
        if (why)
          *why =
              "this engine has no key encoding for the Access 97 memo column '" + column.name + "'";
        return std::nullopt;
      }
      [[fallthrough]];
    case ColumnType::Text:
      return TextKey(column, version, v, why);
    default:
      if (why)
        *why = "this engine has no key encoding for the type of the column '" + column.name + "'";
      return std::nullopt;
  }
}

// An ascending key of a stored value (start byte and value key) turned descending.
void MakeDescending(Bytes& key, const Column& column, JetVersion version) {
  Invert(key, 0);
  // Descending binary keys keep their "more follows" marks as they are (Access 97's own).
  if (column.type == ColumnType::Binary || column.type == ColumnType::Guid)
    for (std::size_t at = 1 + 8; at + 1 < key.size(); at += 9) key[at] = 9;
  // A descending Decimal keeps its sign byte, so negative values come first here too.
  if (column.type == ColumnType::Numeric) key[1] = static_cast<std::uint8_t>(~key[1]);
  // A descending Jet 4 text ends with one more 00 after its inverted key.
  if (version == JetVersion::Jet4 && IsTextual(column.type)) key.push_back(0x00);
}

}  // namespace

std::optional<Bytes> EncodeKeyColumn(const Column& column, JetVersion version,
                                     const std::optional<Bytes>& stored, bool ascending,
                                     std::string* why) {
  if (!FindListedShape({version, column.type, ascending})) {
    if (why)
      *why = "this engine writes no " + std::string(ascending ? "ascending" : "descending") +
             " index key for the type " + TypeName(column.type) + " in an " +
             (version == JetVersion::Jet4 ? "Access 2000" : "Access 97") + " file (the column '" +
             column.name + "'): no reference file shows what Jet writes for it";
    return std::nullopt;
  }
  Bytes key;
  if (column.type == ColumnType::Boolean) {
    // Yes/No has no Null: True (-1) sorts before False.
    const bool value = stored && !stored->empty() && (*stored)[0] != 0;
    key = {kAscendingStart, static_cast<std::uint8_t>(value ? 0x00 : 0xFF)};
    if (!ascending) Invert(key, 0);
    return key;
  }
  if (!stored) {
    key.push_back(ascending ? kAscendingNull : 0xFF);
    return key;
  }
  const auto value = ValueKey(column, version, *stored, why);
  if (!value) return std::nullopt;
  key.push_back(kAscendingStart);
  key.insert(key.end(), value->begin(), value->end());
  if (!ascending) MakeDescending(key, column, version);
  return key;
}

std::optional<Bytes> EncodeKey(const std::vector<const Column*>& columns,
                               const std::vector<bool>& ascending, JetVersion version,
                               const std::vector<std::optional<Bytes>>& values, std::string* why) {
  Bytes key;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    auto part = EncodeKeyColumn(*columns[i], version, values.at(i), ascending.at(i), why);
    if (!part) return std::nullopt;
    key.insert(key.end(), part->begin(), part->end());
  }
  return key;
}

}  // namespace tn::jet
