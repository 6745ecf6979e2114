#include "db/jet/Header.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "db/jet/Bytes.h"
#include "db/jet/Errors.h"
#include "db/jet/Values.h"

namespace tn::jet {

namespace {

constexpr std::array<std::uint8_t, 4> kHeaderKey = {0xC7, 0xDA, 0x39, 0x6B};
constexpr std::size_t kRegionStart = 0x18;
constexpr std::size_t kKeyAt = 0x3E, kCodePageAt = 0x3C, kPasswordAt = 0x42, kCreatedAt = 0x72;

std::size_t RegionSize(JetVersion v) {
  return v == JetVersion::Jet3 ? 126 : 128;
}
std::size_t PasswordSize(JetVersion v) {
  return v == JetVersion::Jet3 ? 20 : 40;
}

// Jet 4 masks the password with the whole days of the creation date, repeated every 4 bytes.
std::array<std::uint8_t, 4> DateMask(double created) {
  std::array<std::uint8_t, 4> mask{};
  // The days fit an int for every date Jet writes; clamp what a damaged header holds.
  const double clamped = created > 2e9 ? 2e9 : created < -2e9 ? -2e9 : created;
  const auto days = static_cast<std::uint32_t>(static_cast<std::int32_t>(clamped));
  for (int i = 0; i < 4; ++i) mask[i] = static_cast<std::uint8_t>(days >> (8 * i));
  return mask;
}

std::vector<std::uint8_t> EncodePassword(JetVersion version, std::string_view password) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes = EncodeText(version, password, false);
  } catch (const Failure&) {
    return {};  // a character the format cannot hold matches no stored password
  }
  return bytes;
}

}  // namespace

void Rc4(std::span<const std::uint8_t> key, std::span<std::uint8_t> data) {
  std::array<std::uint8_t, 256> s{};
  for (int i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
  std::uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    j = static_cast<std::uint8_t>(j + s[i] + key[i % key.size()]);
    std::swap(s[i], s[j]);
  }
  std::uint8_t a = 0, b = 0;
  for (auto& x : data) {
    a = static_cast<std::uint8_t>(a + 1);
    b = static_cast<std::uint8_t>(b + s[a]);
    std::swap(s[a], s[b]);
    x ^= s[static_cast<std::uint8_t>(s[a] + s[b])];
  }
}

Header ParseHeader(std::span<const std::uint8_t> prefix, const std::string& windowsPath) {
  static constexpr char kSignature[] = "Standard Jet DB";
  if (prefix.size() < HeaderBytes || prefix[0] != 0x00 || prefix[1] != 0x01 ||
      std::memcmp(prefix.data() + 4, kSignature, 15) != 0)
    ThrowUnrecognized(windowsPath);
  Header h;
  switch (prefix[0x14]) {
    case 0:
      h.version = JetVersion::Jet3;
      break;
    case 1:
      h.version = JetVersion::Jet4;
      break;
    default:
      ThrowUnrecognized(windowsPath);  // ACE and later
  }
  std::vector<std::uint8_t> page(prefix.begin(), prefix.begin() + HeaderBytes);
  Rc4(kHeaderKey, std::span(page).subspan(kRegionStart, RegionSize(h.version)));
  h.codePage = U16(page, kCodePageAt);
  h.databaseKey = U32(page, kKeyAt);
  h.password.assign(page.begin() + kPasswordAt,
                    page.begin() + kPasswordAt + PasswordSize(h.version));
  if (h.version == JetVersion::Jet4) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= std::uint64_t{page[kCreatedAt + i]} << (8 * i);
    h.created = std::bit_cast<double>(bits);
    const auto mask = DateMask(h.created);
    for (std::size_t i = 0; i < h.password.size(); ++i) h.password[i] ^= mask[i % 4];
  }
  return h;
}

bool PasswordMatches(const Header& header, std::string_view password) {
  // A file without a password opens whatever password is given, as with Jet.
  if (std::all_of(header.password.begin(), header.password.end(), [](auto b) { return b == 0; }))
    return true;
  auto given = EncodePassword(header.version, password);
  if (given.empty() && !password.empty()) return false;
  if (given.size() > header.password.size()) return false;
  given.resize(header.password.size(), 0);
  return given == header.password;
}

void StorePassword(JetVersion version, std::span<std::uint8_t> page0, std::string_view password) {
  auto region = page0.subspan(kRegionStart, RegionSize(version));
  Rc4(kHeaderKey, region);
  auto bytes = EncodePassword(version, password);
  bytes.resize(PasswordSize(version), 0);
  if (version == JetVersion::Jet4) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= std::uint64_t{page0[kCreatedAt + i]} << (8 * i);
    const auto mask = DateMask(std::bit_cast<double>(bits));
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= mask[i % 4];
  }
  std::memcpy(page0.data() + kPasswordAt, bytes.data(), bytes.size());
  Rc4(kHeaderKey, region);
}

}  // namespace tn::jet
