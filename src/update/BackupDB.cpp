#include "update/BackupDB.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/Failure.h"
#include "platform/Platform.h"

namespace tn::update {

namespace {
// 41 names are tested: the bare one and the numbers 1 to 40.
constexpr std::int16_t kLastTested = 40;
constexpr std::size_t kExtensionLength = 4;

// Taken means any entry of that name, also one FileExists does not count (hidden, system).
bool Taken(platform::Platform& os, const std::string& path) {
  if (os.EntryExists(path)) return true;
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(os.NativePath(path), ec));
}
}  // namespace

std::string BackupCandidate(const std::string& wanted, int n) {
  if (n == 0) return wanted;
  const std::size_t cut = wanted.size() >= kExtensionLength ? wanted.size() - kExtensionLength : 0;
  return wanted.substr(0, cut) + std::to_string(n) + wanted.substr(cut);
}

std::string BackupDB(const std::string& source, const std::string& wanted) {
  auto& os = platform::Current();
  std::string candidate = wanted;
  std::int16_t n = 0;
  while (os.FileExists(candidate)) {
    ++n;
    candidate = BackupCandidate(wanted, n);
    if (n > kLastTested) {
      os.MessageBox("Error: Can't backup data file.", platform::Icon::None);
      // The name past the limit is not tested by the loop; an earlier backup of that name must
      // not be overwritten, so the backup fails instead and nothing is touched.
      if (Taken(os, candidate)) {
        throw Failure(error::FileAlreadyExists, "File already exists");
      }
      break;
    }
  }
  os.CopyFile(source, candidate);
  return candidate;
}

}  // namespace tn::update
