// Text is UTF-8 inside the program and UTF-16 at the Win32 boundary; these are the only two
// crossings.
#pragma once

#include <string>
#include <string_view>

namespace tn::win32 {

// Invalid UTF-8 becomes U+FFFD rather than failing: a path or message must still show.
std::wstring Widen(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string Narrow(std::wstring_view utf16);

}  // namespace tn::win32
