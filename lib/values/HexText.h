// Hex and GUID text of the values (tn_values): bytes as hex digits and back, and a GUID's 16
// stored bytes (the first three groups little-endian) as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
// and back. A file of its own so that Values.cpp keeps only the choice of form per type.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tn::jet {

// Two hex digits a byte, in the case asked for.
std::string ToHex(std::span<const std::uint8_t> b, bool upper);
// The bytes of an even number of hex digits of either case; nothing for any other text.
std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view s);

// The 16 stored bytes as the braced, upper-case display form.
std::string GuidText(std::span<const std::uint8_t> b);
// The 16 stored bytes of a GUID's text, braced or not, digits of either case; the
// multiple-step failure for any other text.
std::vector<std::uint8_t> ParseGuid(std::string_view s);

}  // namespace tn::jet
