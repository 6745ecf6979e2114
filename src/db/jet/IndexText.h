// Text keys in Jet's General sort order: one code a character for the order of letters and
// digits, case ignored; accents recorded after the text so that "e" and "é" differ but sort
// together.
#pragma once

#include <optional>
#include <string_view>

#include "db/jet/Format.h"
#include "db/jet/Values.h"

namespace tn::jet {

// The key bytes of a text after its start flag; nullopt when a character is outside the set
// the engine encodes.
std::optional<Bytes> TextKey(JetVersion version, std::string_view utf8);

}  // namespace tn::jet
