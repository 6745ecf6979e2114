#include "jet/Header.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "values/Bytes.h"
#include "values/Errors.h"
#include "values/Values.h"

namespace tn::jet {

namespace {

// What both formats keep at the same place: the page's first word and the engine's name, the
// region's key, its constant words, the code page, the database key and the password.
constexpr std::uint16_t kFirstWord = 0x0100;
constexpr char kSignature[] = "Standard Jet DB";
constexpr std::size_t kSignatureAt = 4;
constexpr std::array<std::uint8_t, 4> kHeaderKey = {0xC7, 0xDA, 0x39, 0x6B};
constexpr std::size_t kCodePageAt = 0x3C, kKeyAt = 0x3E, kPasswordAt = 0x42;
constexpr std::size_t kMaxPasswordChars = 20;
// Words every Access file of both formats carries at the start of the region.
constexpr std::array<std::uint32_t, 6> kRegionWords = {0x0100, 0x0101, 2, 3, 4, 5};
// Values Access writes into the fields only one format has.
constexpr std::uint16_t kSortLead = 1;
constexpr std::uint32_t kEngineWord = 0x0654;
constexpr char kVersionText[] = "4.0";

std::span<std::uint8_t> Region(const FormatDescription& f, std::span<std::uint8_t> page0) {
  return page0.subspan(HeaderRegionAt, f.header.maskedSize);
}

// The creation date of an unmasked page 0; 0 in a format that keeps none.
double CreationDate(const FormatDescription& f, std::span<const std::uint8_t> page0) {
  if (!f.header.createdAt) return 0;
  return std::bit_cast<double>(U64(page0, f.header.createdAt));
}

// Jet 4 masks the password with the whole days of the creation date, repeated every 4 bytes;
// Jet 3 keeps it as it is.
void MaskPassword(const FormatDescription& f, double created, std::span<std::uint8_t> password) {
  if (!f.header.createdAt) return;
  // The days fit an int for every date Jet writes; clamp what a damaged header holds.
  const double clamped = created > 2e9 ? 2e9 : created < -2e9 ? -2e9 : created;
  const auto days = static_cast<std::uint32_t>(static_cast<std::int32_t>(clamped));
  for (std::size_t i = 0; i < password.size(); ++i)
    password[i] ^= static_cast<std::uint8_t>(days >> (8 * (i % 4)));
}

// The password's field on an unmasked page 0: the text zero padded, masked with the date the
// page holds.
void PutPassword(const FormatDescription& f, std::span<std::uint8_t> page0,
                 std::vector<std::uint8_t> text) {
  text.resize(f.header.passwordSize, 0);
  MaskPassword(f, CreationDate(f, page0), text);
  std::memcpy(page0.data() + kPasswordAt, text.data(), text.size());
}

// A password as the format stores it; empty when it has a character the format cannot hold,
// which then matches no stored password.
std::vector<std::uint8_t> PasswordText(JetVersion version, std::string_view password) {
  try {
    return EncodeText(version, password, false);
  } catch (const Failure&) {
    return {};
  }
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
  if (prefix.size() < HeaderBytes || U16(prefix, 0) != kFirstWord ||
      std::memcmp(prefix.data() + kSignatureAt, kSignature, sizeof kSignature - 1) != 0)
    ThrowUnrecognized(windowsPath);
  Header h;
  if (prefix[HeaderVersionAt] == kJet3Format.header.versionCode)
    h.version = JetVersion::Jet3;
  else if (prefix[HeaderVersionAt] == kJet4Format.header.versionCode)
    h.version = JetVersion::Jet4;
  else
    ThrowUnrecognized(windowsPath);  // ACE and later
  const FormatDescription& f = FormatOf(h.version);
  std::vector<std::uint8_t> page(prefix.begin(), prefix.begin() + HeaderBytes);
  Rc4(kHeaderKey, Region(f, page));
  h.codePage = U16(page, kCodePageAt);
  h.databaseKey = U32(page, kKeyAt);
  h.created = CreationDate(f, page);
  h.password.assign(page.begin() + kPasswordAt, page.begin() + kPasswordAt + f.header.passwordSize);
  MaskPassword(f, h.created, h.password);
  return h;
}

bool PasswordMatches(const Header& header, std::string_view password) {
  // A file without a password opens whatever password is given, as with Jet.
  if (std::all_of(header.password.begin(), header.password.end(), [](auto b) { return b == 0; }))
    return true;
  auto given = PasswordText(header.version, password);
  if (given.empty() && !password.empty()) return false;
  if (given.size() > header.password.size()) return false;
  given.resize(header.password.size(), 0);
  return given == header.password;
}

void StorePassword(JetVersion version, std::span<std::uint8_t> page0, std::string_view password) {
  const FormatDescription& f = FormatOf(version);
  Rc4(kHeaderKey, Region(f, page0));
  PutPassword(f, page0, PasswordText(version, password));
  Rc4(kHeaderKey, Region(f, page0));
}

std::vector<std::uint8_t> BuildHeaderPage(JetVersion version, std::string_view password,
                                          double creationDate) {
  if (Utf16Length(password) > kMaxPasswordChars)
    throw Failure(db::adoerr::Unspecified, "A database password has at most 20 characters.");
  const FormatDescription& f = FormatOf(version);
  const auto& h = f.header;
  std::vector<std::uint8_t> page(f.pageSize, 0);
  Put16(page, 0, kFirstWord);
  std::memcpy(&page[kSignatureAt], kSignature, sizeof kSignature - 1);
  Put8(page, HeaderVersionAt, h.versionCode);
  for (std::size_t i = 0; i < kRegionWords.size(); ++i)
    Put32(page, HeaderRegionAt + 4 * i, kRegionWords[i]);
  Put16(page, kCodePageAt, 1252);  // Windows-1252: the code page of Jet 3 text
  Put32(page, kKeyAt, 0);          // no database key: the pages are not encrypted
  if (h.sortLeadAt) Put16(page, h.sortLeadAt, kSortLead);
  Put16(page, h.sortOrderAt, GeneralSortOrder);
  if (h.createdAt) {
    Put64(page, h.createdAt, std::bit_cast<std::uint64_t>(creationDate));
  }
  if (h.engineWordAt) Put32(page, h.engineWordAt, kEngineWord);
  if (h.versionTextAt) std::memcpy(&page[h.versionTextAt], kVersionText, sizeof kVersionText - 1);
  PutPassword(f, page, EncodeText(version, password, false));
  Rc4(kHeaderKey, Region(f, page));
  return page;
}

}  // namespace tn::jet
