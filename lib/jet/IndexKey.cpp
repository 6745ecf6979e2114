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

}  // namespace

std::optional<Bytes> EncodeKeyColumn(const Column& column, JetVersion version,
                                     const std::optional<Bytes>& stored, bool ascending,
                                     std::string* why) {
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
  key.push_back(kAscendingStart);
  const Bytes& v = *stored;
  switch (column.type) {
    case ColumnType::Byte:  // unsigned: its one byte orders as it is
      if (v.size() != 1) return std::nullopt;
      key.push_back(v[0]);
      break;
    case ColumnType::Integer:
    case ColumnType::Long:
    case ColumnType::Currency: {
      if (v.size() != FixedSize(column.type)) return std::nullopt;
      const Bytes b = IntegerKey(v);
      key.insert(key.end(), b.begin(), b.end());
      break;
    }
    case ColumnType::Single:
    case ColumnType::Double:
    case ColumnType::DateTime: {
      if (v.size() != FixedSize(column.type)) return std::nullopt;
      const Bytes b = FloatKey(v);
      key.insert(key.end(), b.begin(), b.end());
      break;
    }
    case ColumnType::Binary:
    case ColumnType::Guid: {
      if (column.type == ColumnType::Guid && v.size() != 16) return std::nullopt;
      const auto b = BinaryKey(column.type == ColumnType::Guid ? GuidOrder(v) : v);
      if (!b) {
        if (why)
          *why = "this engine has no key for the empty binary value of '" + column.name + "'";
        return std::nullopt;
      }
      key.insert(key.end(), b->begin(), b->end());
      break;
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
    case ColumnType::Text: {
      const auto text = TextKey(column, version, v, why);
      if (!text) return std::nullopt;
      key.insert(key.end(), text->begin(), text->end());
      break;
    }
    default:
      if (why)
        *why = "this engine has no key encoding for the type of the column '" + column.name + "'";
      return std::nullopt;
  }
  if (!ascending) {
    Invert(key, 0);
    // Descending binary keys keep their "more follows" marks as they are (Access 97's own).
    if (column.type == ColumnType::Binary || column.type == ColumnType::Guid)
      for (std::size_t at = 1 + 8; at + 1 < key.size(); at += 9) key[at] = 9;
  }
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
