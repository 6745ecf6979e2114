#include "update/BackupDB.h"

#include <string>

#include "platform/Failure.h"
#include "platform/Platform.h"

namespace tn::update {

namespace {
// 41 names are tested: the bare one and the numbers 1 to 40.
constexpr int kLastTested = 40;
constexpr std::size_t kExtensionLength = 4;
}  // namespace

std::string BackupCandidate(const std::string& wanted, int n) {
  if (n == 0) return wanted;
  const std::size_t cut = wanted.size() >= kExtensionLength ? wanted.size() - kExtensionLength : 0;
  return wanted.substr(0, cut) + std::to_string(n) + wanted.substr(cut);
}

std::string BackupDB(const std::string& source, const std::string& wanted) {
  auto& os = platform::Current();
  // The first name FileExists does not find is tried; the copy takes it only where no entry of
  // that name is there by then (a hidden file, or another workstation's backup made a moment
  // ago in the same shared folder), and otherwise the next number is tried. No backup is ever
  // overwritten.
  for (int n = 0;; ++n) {
    const std::string candidate = BackupCandidate(wanted, n);
    if (n <= kLastTested && os.FileExists(candidate)) continue;
    // The name past the limit is not tested first, and it is the last one tried.
    if (n > kLastTested) os.MessageBox("Error: Can't backup data file.", platform::Icon::None);
    if (os.CopyFileNew(source, candidate)) return candidate;
    if (n > kLastTested) throw FileFailure(error::FileAlreadyExists, candidate);
  }
}

}  // namespace tn::update
