// The database definition page (page 0): format, the masked region and the password.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/jet/Format.h"

namespace tn::jet {

// Bytes of page 0 the header needs; both formats' pages are longer.
inline constexpr std::size_t HeaderBytes = 0x18 + 128;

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

// Sets the password of a stored page 0 (its region masked, as in the file; for the writer and
// for tests): unmasks the region, puts the password in, masks it again. Jet 4 masks the
// password with the creation date already on the page.
void StorePassword(JetVersion version, std::span<std::uint8_t> page0, std::string_view password);

}  // namespace tn::jet
