#include "db/jet/IndexKey.h"

#include <cstring>

#include "db/jet/IndexText.h"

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

}  // namespace

std::optional<Bytes> EncodeKeyColumn(const Column& column, JetVersion version,
                                     const std::optional<Bytes>& stored, bool ascending) {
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
    case ColumnType::Text: {
      const auto text = TextKey(version, DecodeText(version, v));
      if (!text) return std::nullopt;
      key.insert(key.end(), text->begin(), text->end());
      break;
    }
    default:
      return std::nullopt;
  }
  if (!ascending) Invert(key, 0);
  return key;
}

std::optional<Bytes> EncodeKey(const std::vector<const Column*>& columns,
                               const std::vector<bool>& ascending, JetVersion version,
                               const std::vector<std::optional<Bytes>>& values) {
  Bytes key;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    auto part = EncodeKeyColumn(*columns[i], version, values.at(i), ascending.at(i));
    if (!part) return std::nullopt;
    key.insert(key.end(), part->begin(), part->end());
  }
  return key;
}

}  // namespace tn::jet
