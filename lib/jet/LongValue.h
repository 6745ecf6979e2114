// Memo and OLE values. In the row a reference (FormatDescription::longValue): a 32-bit field
// with the length in the low 30 bits and the form in the top two (0x80000000 the value follows
// inline, 0x40000000 it is one row of a long-value page, 0 it is a chain of such rows, each
// starting with the data pointer of the next), then the data pointer, then four unused bytes.
// Read here, and laid out here for the update of a row and for the writer of new files, which
// differ only in where the pages go.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "jet/PageFile.h"
#include "values/Values.h"

namespace tn::jet {

inline constexpr std::uint32_t LongValueInline = 0x80000000u;
inline constexpr std::uint32_t LongValueSinglePage = 0x40000000u;
inline constexpr std::uint32_t LongValueMaxLength = 0x3FFFFFFFu;

// The value's bytes, wherever they are kept. Throws the damaged-file failure for a reference
// that points outside the file, a chain that loops or ends early, or a length past the file.
Bytes ReadLongValue(const PageFile& file, JetVersion version, std::span<const std::uint8_t> ref);

// The reference of a value kept inline.
Bytes InlineLongValue(JetVersion version, std::span<const std::uint8_t> value);
// True when the field holds a value inline (and not a reference to long-value pages).
bool IsInlineLongValue(std::span<const std::uint8_t> field);
// The reference of a value of that length kept as the one row rowPointer points to
// (singlePage), or as a chain whose first row it points to.
Bytes LongValueReference(JetVersion version, std::size_t length, std::uint32_t rowPointer,
                         bool singlePage);

// The long-value pages a value of that length takes: one when it fits one page, else one for
// each part of its chain.
std::size_t LongValuePageCount(JetVersion version, std::size_t length);

// Puts a long-value page where the caller keeps new pages and returns its number; the row on
// it is row 0.
using PlaceLongValuePage = std::function<std::uint32_t(std::vector<std::uint8_t> page)>;

// Lays the value out over LongValuePageCount long-value pages, each handed to place, and
// returns the row's reference to them. A chain is laid out from its last part to its first,
// so that each part knows where the next one went.
Bytes StoreLongValue(JetVersion version, std::span<const std::uint8_t> value,
                     const PlaceLongValuePage& place);

}  // namespace tn::jet
