#include "update/BackupDB.h"

#include <string>

#include "base/Failure.h"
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

namespace {
std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('\\');
  return slash == std::string::npos ? path : path.substr(0, slash);
}
}  // namespace

void CheckBackupFolder(platform::FileSystem& os, const std::string& folder) {
  if (os.KindOf(folder, false) != platform::FileSystem::Kind::Folder)
    throw Failure(error::PathFileAccess, std::string(ErrorText(error::PathFileAccess)) + ": " +
                                             folder +
                                             " is not a folder of its own (a link, or no folder "
                                             "at all); no backup is made there.");
}

Backup::Backup(platform::FileSystem& os, std::string source, std::string wanted)
    : os_(os), source_(std::move(source)), wanted_(std::move(wanted)) {
  CheckBackupFolder(os_, FolderOf(wanted_));
  if (!os_.CanLink(source_, FolderOf(wanted_))) copy_ = os_.StartCopy(source_, wanted_);
}

bool Backup::Place(const std::string& candidate) {
  if (!copy_) {
    switch (os_.LinkFileNew(source_, candidate)) {
      case platform::FileSystem::Link::Made:
        linked_ = true;
        return true;
      case platform::FileSystem::Link::Taken:
        return false;
      case platform::FileSystem::Link::Refused:
        // Links worked a moment ago; whatever changed, a copy does it.
        sole_.reset();
        copy_ = os_.StartCopy(source_, candidate);
        break;
    }
  }
  return copy_->NameNew(candidate);
}

std::string Backup::Name() {
  // Checked again where the backup is written and named: the folder may have been swapped since.
  CheckBackupFolder(os_, FolderOf(wanted_));
  // A second name is a backup only while nothing but the update can write the file, from the
  // link until the installed name has gone to the new file; where that cannot be made sure (a
  // program has it open, a file system that does not tell), the backup is a copy, made now.
  if (!copy_) {
    sole_ = os_.HoldAlone(source_);
    if (!sole_) copy_ = os_.StartCopy(source_, wanted_);
  }
  // Another program wrote the installed file's data; a second name of it is a backup only once
  // that data is on the disk.
  if (!copy_) sole_->Flush();
  // The first name FileExists does not find is tried; the backup takes it only where no entry
  // of that name is there by then (a hidden file, or another workstation's backup made a moment
  // ago in the same shared folder), and otherwise the next number is tried. No backup is ever
  // overwritten.
  for (int n = 0;; ++n) {
    const std::string candidate = BackupCandidate(wanted_, n);
    if (n <= kLastTested && os_.FileExists(candidate)) continue;
    // The name past the limit is not tested first, and it is the last one tried.
    if (n > kLastTested)
      platform::CurrentDialogs().MessageBox("Error: Can't backup data file.", platform::Icon::None);
    if (Place(candidate)) {
      named_ = candidate;
      return candidate;
    }
    if (n > kLastTested) throw FileFailure(error::FileAlreadyExists, candidate);
  }
}

void Backup::BeforeReplace() {
  if (sole_) sole_->BeforeReplace();
}

void Backup::AfterReplace() {
  if (!sole_) return;
  if (linked_ && !sole_->Kept()) {
    try {
      sole_->ReplaceWithCopy(named_);
      os_.FlushFolder(FolderOf(named_));
    } catch (...) {
      // The old front-end's data may hold that program's writes by now: it is no backup, and
      // the new front-end was installed without one.
      try {
        os_.DeleteFile(named_);
      } catch (...) {  // the next start removes a second name left behind
      }
      sole_.reset();
      throw Failure(error::PermissionDenied,
                    "Permission denied: " + source_ +
                        " was opened by another program while it was replaced, so no backup of "
                        "the previous front-end could be kept. The new front-end is installed.");
    }
    linked_ = false;
  }
  sole_.reset();
}

}  // namespace tn::update
