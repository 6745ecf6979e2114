// Facts of the Jet file format shared by the reader and the writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tn::jet {

enum class JetVersion { Jet3, Jet4 };

inline constexpr std::size_t PageSize(JetVersion v) { return v == JetVersion::Jet3 ? 2048 : 4096; }

// Column type codes as stored in a table definition.
enum class ColumnType : std::uint8_t {
  Boolean = 0x01,   // Yes/No: the value lives in the null mask
  Byte = 0x02,
  Integer = 0x03,   // 16-bit
  Long = 0x04,      // 32-bit
  Currency = 0x05,  // 64-bit, scaled by 10000
  Single = 0x06,
  Double = 0x07,
  DateTime = 0x08,  // double: days since 1899-12-30
  Binary = 0x09,
  Text = 0x0A,
  OLE = 0x0B,
  Memo = 0x0C,
  Guid = 0x0F,      // Replication ID
  Numeric = 0x10,   // Decimal
};

struct Column {
  std::string name;
  ColumnType type = ColumnType::Text;
  std::uint16_t number = 0;       // position in the row's null mask
  std::uint16_t varIndex = 0;     // index among the variable-length columns
  std::uint16_t fixedOffset = 0;  // offset of a fixed-length value in the fixed area
  std::uint16_t length = 0;       // declared length in bytes
  std::uint8_t flags = 0;         // the descriptor's bit mask (0x01: fixed length)
  std::uint8_t precision = 0;     // Decimal
  std::uint8_t scale = 0;         // Decimal
  bool compressedUnicode = false; // Jet 4 text and memo with Unicode compression
  bool IsFixed() const { return (flags & 0x01) != 0; }
};

}  // namespace tn::jet
