// One running instance per user: an exclusive lock on a per-user file. The kernel lets go of
// it when the process ends, however it ends, so a crashed run never blocks the next one.
//
// The file lives in a folder no other user can change or reach into (the user's, a real folder,
// mode 0700, in a parent where no one else can replace it), opened without following a link and
// taken only when it is a plain file of the user with one name. Anything another user can plant in
// a shared folder (a file, a link, a folder, a FIFO, a hard link of one of the user's files) is
// then never the lock. A run that finds no usable place says why instead of running unlocked.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/UniqueFd.h"

namespace tn::platform::host {

// One place the lock is taken in.
struct LockPlace {
  std::filesystem::path file;
  bool makeFolder = false;  // the file's folder is made (mode 0700) where it is missing
};

// Where one lock is taken: a single file in a folder of the user's (as a test gives it), or
// several places.
struct LockPlaces {
  LockPlaces() = default;
  LockPlaces(std::filesystem::path file) : list{{std::move(file)}} {}
  LockPlaces(std::vector<LockPlace> places) : list(std::move(places)) {}
  std::vector<LockPlace> list;
};

class InstanceLock {
 public:
  // Every usable place is locked: two runs whose places differ (one saw the runtime folder,
  // the other did not; a folder someone else had taken then freed) still meet in the others.
  explicit InstanceLock(LockPlaces places) : places_(std::move(places.list)) {}

  // The first call of this or Problem tries the places and keeps what it took for the life of
  // this object; true when another process holds one of them. Later calls give the first answer.
  bool HeldElsewhere();
  // Why no place could be locked: each place's path and what is wrong with it, one a line.
  // Empty when one was locked or another process holds one.
  const std::string& Problem();

  // The user's runtime folder (/run/user/<uid>, made by the system for the user alone) and
  // /tmp/TnUpdater-<uid>/, made on demand. Per user and machine, not taken from the
  // environment: a desktop, an ssh login and a cron job all find the same places.
  static LockPlaces DefaultPlaces();
  // The same under other roots, for tests.
  static LockPlaces PlacesUnder(const std::filesystem::path& tmp,
                                const std::filesystem::path& runtimeRoot, uid_t uid);

 private:
  void Settle();

  std::vector<LockPlace> places_;
  std::vector<UniqueFd> held_;
  std::optional<bool> answer_;
  std::string problem_;
};

}  // namespace tn::platform::host
