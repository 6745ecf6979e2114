/*
 * Reads attribute bits from a file's extended attribute and decides from them, or from a leading
 * dot, whether the file counts as hidden.
 */
#include "platform/linux/DosAttrib.h"

#include <sys/xattr.h>

#include <charconv>

namespace tn::platform::host {

std::optional<std::uint32_t> ParseDosAttrib(std::string_view text) {
  // Samba follows the text with a NUL and a binary record of its own; the text leads either way.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
  text.remove_prefix(2);
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // The whole text must be digits: "0x2g" stops early at the g, and "0x100000000" overflows 32
  // bits; both give null.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::uint32_t ReadDosAttrib(const std::filesystem::path& file) {
  char buf[64];
  const ssize_t n = ::getxattr(file.c_str(), DosAttribName, buf, sizeof buf);
  // A value longer than the buffer fails with ERANGE and so counts as no attributes.
  if (n <= 0) return 0;
  return ParseDosAttrib(std::string_view(buf, static_cast<std::size_t>(n))).value_or(0);
}

bool HiddenOrSystem(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  if (!name.empty() && name[0] == '.') return true;
  // For example, 0x22 & 0x6 leaves 0x2, so the file is hidden.
  return (ReadDosAttrib(file) & (dosattr::Hidden | dosattr::System)) != 0;
}

}  // namespace tn::platform::host
