// The text codecs of the values (tn_values): UTF-8 and UTF-16, Windows-1252 (Jet 3's text) and
// Jet 4's UCS-2 with its compressed form. Values.h includes it, so the engine's users of the Jet
// text functions (names, index keys, new rows) find them with the values.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "values/Format.h"

namespace tn::jet {

// A value's stored bytes (Values.h).
using Bytes = std::vector<std::uint8_t>;

// Appends the code point as UTF-8.
void AppendUtf8(std::string& out, char32_t c);
// Code points of the text; a byte sequence that is not UTF-8 is the multiple-step failure. A
// lone surrogate (which a UTF-16 file may hold) travels as its own three-byte sequence, so that
// such text still converts back to the same units.
std::vector<char32_t> DecodeUtf8(std::string_view s);
// UTF-16 code units of the text, and back (a lone surrogate unit stays itself).
std::vector<char16_t> ToUtf16(std::string_view utf8);
void AppendUtf16Units(std::string& out, const std::vector<char16_t>& units);

// Windows-1252: the code point of a byte, and the byte of a code point when it has one. The five
// undefined bytes map to the C1 code point of the same number, as Windows maps them.
char32_t FromCp1252(std::uint8_t b);
std::optional<std::uint8_t> ToCp1252(char32_t c);

// Jet's text of the two formats. Decoding never fails (unknown bytes map to the code points of
// the same number); encoding fails with the multiple-step failure when a character has no byte
// in Windows-1252.
std::string DecodeText(JetVersion version, std::span<const std::uint8_t> stored);
// A Jet 4 text's UTF-16 code units as stored (compressed form expanded), surrogates unpaired
// or not.
std::vector<char16_t> DecodeTextUnits(std::span<const std::uint8_t> stored);
// compress: use Jet 4's compressed form when every character fits in one byte. Jet never
// compresses a memo value of more than 1024 characters; maxCompressed gives that limit.
Bytes EncodeText(JetVersion version, std::string_view utf8, bool compress,
                 std::size_t maxCompressed = SIZE_MAX);
// Number of characters (UTF-16 units) the stored text holds, for length checks.
std::size_t Utf16Length(std::string_view utf8);

}  // namespace tn::jet
