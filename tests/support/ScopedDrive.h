// Drive C: for the engine's tests: Windows paths under C:\ map into one host folder, each part
// found without regard to case as Windows finds it, for as long as the object lives. The engine
// needs nothing else of the platform.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "Files.h"
#include "HostPaths.h"

namespace tn::test {

class ScopedDrive {
 public:
  explicit ScopedDrive(std::filesystem::path root)
      : paths_([root = std::move(root)](const std::string& windowsPath) {
          // "C:\a\b.mdb" is root/a/b.mdb; the drive letter's case does not matter.
          std::string_view rest = windowsPath;
          if (rest.size() >= 3 && (rest[0] == 'C' || rest[0] == 'c') && rest[1] == ':' &&
              rest[2] == '\\')
            rest.remove_prefix(3);
          return PathUnder(root, rest, NameCase::MatchExisting);
        }) {}

 private:
  ScopedHostPaths paths_;
};

}  // namespace tn::test
