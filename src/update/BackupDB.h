// The numbered backup copy of an installed front-end, made before anything replaces it.
#pragma once

#include <memory>
#include <string>

#include "platform/FileSystem.h"

namespace tn::update {

// The backup of the installed front-end, started before the new front-end is staged and named
// just before the replace. Where the backup folder's file system gives the installed file a
// second name, the backup is that name: the replace only moves the installed name to the new
// file, so the old file's data never changes and the backup costs no copy. Anywhere else it is
// a copy, made now, which the disk writes while the new front-end is staged.
class Backup {
 public:
  Backup(platform::FileSystem& os, std::string source, std::string wanted);
  // Names the backup wanted, or the first free numbered name (BackupCandidate), and returns it.
  // Its data is on the disk when this returns; the name is once the backup folder is flushed.
  std::string Name();
  // A second name of the installed file, not a copy (known once named).
  bool Linked() const { return linked_; }
  // Just before the installed file is replaced.
  void BeforeReplace();
  // Once the installed name is the new file's: a second name whose file another program opened
  // meanwhile becomes a copy of its own, made before that program can write it.
  void AfterReplace();
  // Lets go of the installed file (a failure unwinding).
  void LetGo() { sole_.reset(); }

 private:
  bool Place(const std::string& candidate);

  platform::FileSystem& os_;
  std::string source_, wanted_, named_;
  std::unique_ptr<platform::FileSystem::PendingCopy> copy_;  // null while a link is meant
  // While a link is meant or made: no other program has the installed file open.
  std::unique_ptr<platform::FileSystem::SoleHold> sole_;
  bool linked_ = false;
};

// Refuses (path/file access, naming it) a backup folder that is not a real folder: a link (to a
// folder another user may change) or any other entry is never followed, nor written into.
void CheckBackupFolder(platform::FileSystem& os, const std::string& folder);

// The name Backup::Name tries for a counter value: wanted itself for 0, else the number goes in
// before the extension (the last four characters of wanted).
std::string BackupCandidate(const std::string& wanted, int n);

}  // namespace tn::update
