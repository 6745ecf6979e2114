// One running instance per user: an exclusive lock on a per-user file. The kernel lets go of
// it when the process ends, however it ends, so a crashed run never blocks the next one.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/linux/UniqueFd.h"

namespace tn::platform::host {

class InstanceLock {
 public:
  explicit InstanceLock(std::filesystem::path file) : file_(std::move(file)) {}

  // The first call tries to take the lock and keeps it for the life of this object; true when
  // another process holds it. Later calls give the first answer.
  bool HeldElsewhere();

  // /tmp/TnUpdater-<uid>.lock: per user and machine, not taken from the environment.
  static std::filesystem::path DefaultFile();

 private:
  std::filesystem::path file_;
  UniqueFd fd_;
  std::optional<bool> answer_;
};

}  // namespace tn::platform::host
