// Little-endian stores into a page or row buffer, and the bounds they must respect.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "db/jet/Values.h"
#include "platform/Failure.h"

namespace tn::jet::create {

using tn::jet::Bytes;

inline void Put8(Bytes& b, std::size_t at, std::uint8_t v) {
  b.at(at) = v;
}
inline void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b.at(at + 1);
  b[at] = v & 0xFF;
  b[at + 1] = v >> 8;
}
inline void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  b.at(at + 3);
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}
inline void Append(Bytes& b, const Bytes& more) {
  b.insert(b.end(), more.begin(), more.end());
}
inline void Append16(Bytes& b, std::uint16_t v) {
  b.push_back(v & 0xFF);
  b.push_back(v >> 8);
}
inline void Append32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}

// A row pointer as Jet stores it in a table definition: page number above, row number below.
inline std::uint32_t RowPointer(std::uint32_t page, std::uint8_t row) {
  return page << 8 | row;
}

// The writer refuses a layout it cannot store with this number; the message says what.
inline constexpr std::int32_t CannotWrite = -2147467259;
[[noreturn]] inline void Refuse(const std::string& what) {
  throw Failure(CannotWrite, what);
}

}  // namespace tn::jet::create
