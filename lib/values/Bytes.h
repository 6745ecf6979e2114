// The one family of little-endian field helpers of the engine and the writer of new files.
// Reading checks each field against its buffer: an offset that a damaged file pushes outside is
// reported, never read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "values/Errors.h"

namespace tn::jet {

inline void Need(std::span<const std::uint8_t> b, std::size_t offset, std::size_t size,
                 const char* what) {
  if (offset > b.size() || size > b.size() - offset)
    ThrowDamaged(std::string(what) + " is cut off");
}

inline std::uint8_t U8(std::span<const std::uint8_t> b, std::size_t at,
                       const char* what = "a field") {
  Need(b, at, 1, what);
  return b[at];
}
inline std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t at,
                         const char* what = "a field") {
  Need(b, at, 2, what);
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
inline std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at,
                         const char* what = "a field") {
  Need(b, at, 4, what);
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
inline std::uint64_t U64(std::span<const std::uint8_t> b, std::size_t at,
                         const char* what = "a field") {
  Need(b, at, 8, what);
  return std::uint64_t{U32(b, at)} | std::uint64_t{U32(b, at + 4)} << 32;
}
inline std::span<const std::uint8_t> Slice(std::span<const std::uint8_t> b, std::size_t at,
                                           std::size_t size, const char* what = "a field") {
  Need(b, at, size, what);
  return b.subspan(at, size);
}

// Byte strings in unsigned byte order, the order of index keys. Written out rather than taken
// from the vectors' own operator<, whose memcmp GCC 12 at -O3 misreads as an over-long read.
inline bool BytesLess(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

// Stores into a page or row the engine builds. An offset outside the buffer is a programming
// error, never a property of the file, and is reported as the internal failure it is.
inline void Room(std::span<const std::uint8_t> b, std::size_t at, std::size_t size) {
  if (at > b.size() || size > b.size() - at)
    throw Failure(error::Internal, "a value is stored outside its page or row");
}
inline void Put8(std::span<std::uint8_t> b, std::size_t at, std::uint8_t v) {
  Room(b, at, 1);
  b[at] = v;
}
inline void Put16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
  Room(b, at, 2);
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Put32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
  Room(b, at, 4);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void Put64(std::span<std::uint8_t> b, std::size_t at, std::uint64_t v) {
  Room(b, at, 8);
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Growing a row or a definition field by field.
inline void Append(std::vector<std::uint8_t>& b, std::span<const std::uint8_t> more) {
  b.insert(b.end(), more.begin(), more.end());
}
// The low n bytes of v (n up to 8), least significant first: a value of a column's own size.
inline void AppendLE(std::vector<std::uint8_t>& b, std::uint64_t v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline std::vector<std::uint8_t> LittleEndian(std::uint64_t v, std::size_t n) {
  std::vector<std::uint8_t> b;
  AppendLE(b, v, n);
  return b;
}
inline void Append16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  AppendLE(b, v, 2);
}
inline void Append32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  AppendLE(b, v, 4);
}

}  // namespace tn::jet
