// The names of the platform's temporary files and of a backup name's lock, each marked
// with its owner: the machine (its host name), the user and the run (process id). A folder on a
// file server is shared by many workstations, and a lock one of them holds on a file there may
// be invisible to another (each mount keeps its own); the owner in the name is what tells a
// start-up's clean-up whose file it is looking at.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tn::platform::host {

struct TempOwner {
  std::string host;
  unsigned long uid = 0;
  unsigned long pid = 0;
};

// This run: the host name (characters outside [A-Za-z0-9._] as '_', at most 64), uid and pid.
TempOwner ThisRun();

// ".TnUpdater-copy-<uid>.<pid>.<host>-" + suffix: mkostemp's template with "XXXXXX".
std::string TemporaryName(const TempOwner& owner, std::string_view suffix);

// Whether name is one of the platform's temporary names: the marked form, or the unmarked form
// earlier versions made (the prefix and six characters; owner unknown).
bool IsTemporaryName(std::string_view name);
// The owner a marked temporary name carries; nullopt for an unmarked one or any other name.
std::optional<TempOwner> OwnerOfTemporary(std::string_view name);

// The lock on a backup name that a file system without a no-replace rename or links is named
// under: a folder of this name beside it, holding the file kNameLockOwner with ReservationText.
std::string NameLock(std::string_view name);
bool IsNameLock(std::string_view name);
constexpr const char* kNameLockOwner = "owner";

// What a name's lock holds: a marker line naming its owner.
std::string ReservationText(const TempOwner& owner);
// The owner of a reservation's text; nullopt for anything else.
std::optional<TempOwner> OwnerOfReservation(std::string_view text);
// The longest text a reservation may be (files larger are never read as one).
constexpr std::size_t kReservationMax = 160;

// Whether owner is this machine's user: the instance lock then says its run is over (one run
// per user and machine), unless it is this very run.
bool SameMachineAndUser(const TempOwner& owner, const TempOwner& self);

// A file of another owner is left until its last change is this old by the server's clock:
// longer than any update runs, a message box waited on included.
constexpr std::time_t kAbandonedAfterSeconds = 7 * 24 * 3600;

}  // namespace tn::platform::host
