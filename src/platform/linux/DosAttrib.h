// The DOS attributes Wine and Samba keep in a file's user.DOSATTRIB extended attribute.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace tn::platform::host {

namespace dosattr {
inline constexpr std::uint32_t ReadOnly = 0x1;
inline constexpr std::uint32_t Hidden = 0x2;
inline constexpr std::uint32_t System = 0x4;
}  // namespace dosattr

inline constexpr const char* DosAttribName = "user.DOSATTRIB";

// The text form, "0x22" and the like, up to a NUL if there is one; null for anything else.
std::optional<std::uint32_t> ParseDosAttrib(std::string_view text);

// The attribute's bits on the file, 0 when it has none or they cannot be read.
std::uint32_t ReadDosAttrib(const std::filesystem::path& file);

// Hidden or system as Windows would list it: by the attribute's bits, or a name starting with
// a dot, which is how a Linux user hides a file.
bool HiddenOrSystem(const std::filesystem::path& file);

}  // namespace tn::platform::host
