// Memo and OLE values. In the row a 12-byte reference: a 32-bit field with the length in the
// low 30 bits and the form in the top two (0x80000000 the value follows inline, 0x40000000 it
// is one row of a long-value page, 0 it is a chain of such rows, each starting with the data
// pointer of the next), then the data pointer, then four unused bytes.
#pragma once

#include <cstdint>
#include <span>

#include "db/jet/PageFile.h"
#include "db/jet/Values.h"

namespace tn::jet {

inline constexpr std::size_t LongValueRefSize = 12;
inline constexpr std::uint32_t LongValueInline = 0x80000000u;
inline constexpr std::uint32_t LongValueSinglePage = 0x40000000u;
inline constexpr std::uint32_t LongValueMaxLength = 0x3FFFFFFFu;

// The value's bytes, wherever they are kept. Throws the damaged-file failure for a reference
// that points outside the file, a chain that loops or ends early, or a length past the file.
Bytes ReadLongValue(const PageFile& file, JetVersion version, std::span<const std::uint8_t> ref);

// The reference of a value kept inline.
Bytes InlineLongValue(std::span<const std::uint8_t> value);

}  // namespace tn::jet
