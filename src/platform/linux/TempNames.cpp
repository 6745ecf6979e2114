/*
 * Writes an owner into file names and reservation texts and reads it back. Both carry the same
 * text from OwnerText inside their own framing, which the readers strip before ParseOwner.
 * ParseOwner accepts only a host that CleanHost leaves unchanged, so the writing and reading sides
 * must change together. Nothing here touches the disk.
 */
#include "platform/linux/TempNames.h"

#include <unistd.h>

#include <cctype>
#include <charconv>

namespace tn::platform::host {

namespace {
constexpr std::string_view kPrefix = ".TnUpdater-copy-";
constexpr std::size_t kSuffix = 6;
constexpr std::size_t kHostMax = 64;
constexpr std::string_view kReservationHead = "TnUpdater reservation ";
constexpr std::string_view kLockPrefix = ".TnUpdater-name-";

// The result is never empty and holds no '-' or '/'. Cleaning it again changes nothing, which
// ParseOwner relies on. "pc-7.lan" becomes "pc_7.lan".
std::string CleanHost(std::string_view raw) {
  std::string host;
  for (const char c : raw.substr(0, kHostMax)) {
    const auto u = static_cast<unsigned char>(c);
    host += (std::isalnum(u) || c == '.' || c == '_') ? c : '_';
  }
  return host.empty() ? "_" : host;
}

// The whole text must be digits: from_chars takes no sign or leading space here, an overflow sets
// ec, and the end test turns away "12x".
bool Number(std::string_view text, unsigned long& value) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// "<uid>.<pid>.<host>", host as CleanHost makes it.
std::optional<TempOwner> ParseOwner(std::string_view text) {
  const auto dot1 = text.find('.');
  if (dot1 == std::string_view::npos) return std::nullopt;
  const auto dot2 = text.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos) return std::nullopt;
  TempOwner owner;
  if (!Number(text.substr(0, dot1), owner.uid) ||
      !Number(text.substr(dot1 + 1, dot2 - dot1 - 1), owner.pid))
    return std::nullopt;
  // Only the first two dots separate, as a host may hold dots: "1000.4242.pc_7.lan" gives
  // "pc_7.lan".
  const std::string_view host = text.substr(dot2 + 1);
  if (host.empty() || host.size() > kHostMax || CleanHost(host) != host) return std::nullopt;
  owner.host = std::string(host);
  return owner;
}

std::string OwnerText(const TempOwner& owner) {
  return std::to_string(owner.uid) + "." + std::to_string(owner.pid) + "." + CleanHost(owner.host);
}
}  // namespace

TempOwner ThisRun() {
  char name[256] = {};
  // The last byte stays zero, so a cut name is still terminated.
  if (::gethostname(name, sizeof name - 1) != 0) name[0] = '\0';
  return {CleanHost(name), static_cast<unsigned long>(::getuid()),
          static_cast<unsigned long>(::getpid())};
}

std::string TemporaryName(const TempOwner& owner, std::string_view suffix) {
  return std::string(kPrefix) + OwnerText(owner) + "-" + std::string(suffix);
}

bool IsTemporaryName(std::string_view name) {
  if (!name.starts_with(kPrefix)) return false;
  return name.size() == kPrefix.size() + kSuffix || OwnerOfTemporary(name).has_value();
}

std::optional<TempOwner> OwnerOfTemporary(std::string_view name) {
  // A marked name has at least 16 + 6 + 2 = 24 characters, the 2 being one of owner text and the
  // dash. An unmarked name has 22 and stops here.
  if (!name.starts_with(kPrefix) || name.size() < kPrefix.size() + kSuffix + 2) return std::nullopt;
  const std::size_t dash = name.size() - kSuffix - 1;
  if (name[dash] != '-') return std::nullopt;
  return ParseOwner(name.substr(kPrefix.size(), dash - kPrefix.size()));
}

std::string NameLock(std::string_view name) {
  return std::string(kLockPrefix) + std::string(name);
}

bool IsNameLock(std::string_view name) {
  return name.size() > kLockPrefix.size() && name.starts_with(kLockPrefix);
}

std::string ReservationText(const TempOwner& owner) {
  return std::string(kReservationHead) + OwnerText(owner) + "\n";
}

std::optional<TempOwner> OwnerOfReservation(std::string_view text) {
  // The head ends in a space, so the newline is a further character and the length below cannot
  // wrap.
  if (text.size() > kReservationMax || !text.starts_with(kReservationHead) || !text.ends_with('\n'))
    return std::nullopt;
  return ParseOwner(
      text.substr(kReservationHead.size(), text.size() - kReservationHead.size() - 1));
}

bool SameMachineAndUser(const TempOwner& owner, const TempOwner& self) {
  return owner.host == self.host && owner.uid == self.uid;
}

}  // namespace tn::platform::host
