// The one conversion each way between a column's stored bytes and the text the program sees
// (library tn_values). The codecs it is made of have files of their own, included here for the
// callers: TextCodec.h (UTF-8/16, Windows-1252, Jet text), Decimal.h (exact decimals, 128-bit
// words), Calendar.h (day numbers and calendar text), HexText.h (hex and GUID text); the
// multiple-step failure is in Errors.h.
//
// Stored bytes of a value, per type (what the row decoder hands over and the encoder takes):
//   Boolean        one byte, 0 or 1 (Jet keeps the bit in the row's null mask)
//   Byte           1 byte          Integer 2 bytes   Long 4 bytes (little-endian, signed
//                                                                   except Byte)
//   Currency       8 bytes, signed count of 1/10000
//   Single/Double  IEEE 754, 4 / 8 bytes
//   DateTime       8-byte double, days since 1899-12-30 (see below)
//   Guid           16 bytes as stored (first three groups little-endian)
//   Numeric        17 bytes: sign byte (0x80 negative), then the 96/128-bit unscaled magnitude
//                  as four 32-bit little-endian words, most significant word first; the scale
//                  is the column's
//   Text, Memo     the encoded characters (Jet 3: Windows-1252; Jet 4: UCS-2, optionally in
//                  the compressed form that starts FF FE)
//   Binary, OLE    the bytes themselves
//
// Text forms (ValueToText), each read back by TextToValue to exactly the same bytes:
//   Boolean "True"/"False"; integers decimal; Single/Double the shortest text that reads back
//   to the same bits; Currency and Numeric exact decimals without trailing zeros ("149.95");
//   DateTime "YYYY-MM-DD HH:MM:SS", with ".mmm" appended only when the time has milliseconds;
//   Guid "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" upper case; Text and Memo as they are;
//   Binary and OLE lower-case hex.
//
// Dates: the whole part counts days from 1899-12-30 and the fraction is the time of day. Before
// that day Jet keeps the sign on the whole number only: -1.25 is 1899-12-29 06:00. A stored
// double that no calendar text reproduces bit for bit (a time finer than a millisecond, -0.5,
// a year outside 100..9999, NaN) is given as the day number itself in shortest round-trip
// form, e.g. "43538.39600694444"; a Date column takes such a plain number back unchanged.
//
// Writing (TextToValue) converts to the column's own type, as the provider does: "3" goes into
// Byte, Integer, Long, Currency, Single, Double, Numeric or Text alike; a fraction written into
// an integer column is rounded half to even; Boolean takes True/False/Yes/No/On/Off (any case)
// and numbers (non-zero is True). A text that does not parse, a number out of the type's range
// or a text longer than the column's declared length fails with
// -2147217887 "Multiple-step operation generated errors. Check each status value."
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "values/Calendar.h"
#include "values/Decimal.h"
#include "values/Errors.h"
#include "values/Format.h"
#include "values/HexText.h"
#include "values/TextCodec.h"

namespace tn::jet {

// The stored bytes as text; throws tn::Failure when the bytes do not fit the type (e.g. a Long
// value that is not 4 bytes long: a damaged row).
std::string ValueToText(const Column& column, JetVersion version,
                        std::span<const std::uint8_t> stored);

// The text converted to the column's stored bytes; throws the multiple-step failure above.
Bytes TextToValue(const Column& column, JetVersion version, std::string_view text);

// Fixed size in a row of a fixed-length type (Boolean: 0, it lives in the null mask), or 0 for
// a variable-length one.
std::size_t FixedSize(ColumnType type);
// Bytes a fixed-length column takes in a row's fixed area: FixedSize of its type, or the
// declared length for a fixed-length Text or Binary column (and a type Jet 4 keeps only in its
// system tables, such as the long fixed binary).
std::size_t StoredFixedSize(const Column& column);
// True for the types stored as a 12-byte long-value reference in the row (Memo, OLE).
inline bool IsLongValue(ColumnType type) {
  return type == ColumnType::Memo || type == ColumnType::OLE;
}
inline bool IsTextual(ColumnType type) {
  return type == ColumnType::Text || type == ColumnType::Memo;
}

}  // namespace tn::jet
