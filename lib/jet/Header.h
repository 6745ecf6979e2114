// The database definition page (page 0), read and built here: format, the masked region, the
// password and the creation date. Its per-format offsets are in Format.h (FormatDescription's
// header); the writer of new files builds its page 0 with BuildHeaderPage.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "values/Format.h"

namespace tn::jet {

// The byte that names the format (FormatDescription's header.versionCode) and where the masked
// region starts, the same in both formats.
inline constexpr std::size_t HeaderVersionAt = 0x14;
inline constexpr std::size_t HeaderRegionAt = 0x18;
// Bytes of page 0 the header needs; both formats' pages are longer.
inline constexpr std::size_t HeaderBytes =
    HeaderRegionAt + std::max(kJet3Format.header.maskedSize, kJet4Format.header.maskedSize);

struct Header {
  JetVersion version = JetVersion::Jet4;
  std::uint32_t databaseKey = 0;  // non-zero: every page is encrypted
  double created = 0;             // Jet 4: the creation date that masks the password
  std::uint16_t codePage = 0;
  std::vector<std::uint8_t> password;  // unmasked, as stored (cp1252 or UCS-2), zero padded
};

// RC4 over data in place (the header region is masked with it).
void Rc4(std::span<const std::uint8_t> key, std::span<std::uint8_t> data);

// Reads the header from the first bytes of the file. A file that is not a Jet 3 or Jet 4
// database (too short, another engine's signature, ACE/accdb versions) is refused with
// -2147467259 "Unrecognized database format '<windowsPath>'.".
Header ParseHeader(std::span<const std::uint8_t> prefix, const std::string& windowsPath);

// True when the password matches the one the header holds, as Jet compares it: exactly, case
// included; a file without a password takes any.
bool PasswordMatches(const Header& header, std::string_view password);

// Sets the password of a stored page 0 (its region masked, as in the file; for tests): unmasks
// the region, puts the password in, masks it again. Jet 4 masks the password with the creation
// date already on the page. A character the format cannot hold stores no password.
void StorePassword(JetVersion version, std::span<std::uint8_t> page0, std::string_view password);

// Page 0 of a new file: no database key, Windows-1252, the General sort order, the password
// (UTF-8, at most 20 characters; empty: none) and the creation date (a Jet date value, days
// since 1899-12-30). Refuses a longer password; fails as EncodeText does on a character the
// format cannot hold.
std::vector<std::uint8_t> BuildHeaderPage(JetVersion version, std::string_view password,
                                          double creationDate);

}  // namespace tn::jet
