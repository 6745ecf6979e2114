// Text keys in Jet's General sort order. A key is made of sections, each for one level of the
// comparison: first the characters' primary codes (case ignored), then what tells apart texts
// whose primary codes agree (accents, marks recorded after the text).
#pragma once

#include <optional>
#include <span>
#include <string>

#include "values/Format.h"
#include "values/Values.h"

namespace tn::jet {

// The key bytes of a text value after its start flag. stored: the value's stored bytes. nullopt
// when the engine cannot give the key Jet gives, with the reason in why: a sort order other
// than General, or (Jet 3) a character whose place in the key no reference shows.
std::optional<Bytes> TextKey(const Column& column, JetVersion version,
                             std::span<const std::uint8_t> stored, std::string* why = nullptr);

// The two formats' General keys: Jet 4's over UTF-16 code units, Jet 3's over Windows-1252
// bytes; nullopt, with the reason in why, for a character whose place in the key no reference
// shows.
std::optional<Bytes> Jet4GeneralKey(std::span<const char16_t> units, std::string* why);
std::optional<Bytes> Jet3GeneralKey(std::span<const std::uint8_t> cp1252, std::string* why);

}  // namespace tn::jet
