// A file system decorator for tests: passes file operations to the file system it wraps, except
// the ones a FaultPlan arms to fail; takes message boxes and event pumps itself (no toolkit in a
// test) and writes every operation into the plan's log.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "FaultPlan.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"

namespace tn::test {

struct Message {
  std::string text;
  platform::Icon icon;
  bool operator==(const Message&) const = default;
};

class FaultPlatform : public platform::FileSystemProxy, public platform::Dialogs {
 public:
  FaultPlatform(platform::FileSystem& inner, FaultPlan& plan)
      : FileSystemProxy(inner), plan_(plan) {}

  bool FileExists(const std::string& path) override;
  bool EntryExists(const std::string& path) override;
  void MakeFolder(const std::string& path) override;
  void DeleteFile(const std::string& path) override;
  void CopyFile(const std::string& source, const std::string& dest) override;
  // Logged, armed and counted as a CopyFile.
  void CopyFileToReplace(const std::string& source, const std::string& dest,
                         const std::string& target) override;
  // Logged, armed and counted as a CopyFile: the staging file's copy is one of the update's
  // copies, whichever way the platform makes it.
  void StageCopy(const std::string& source, const std::string& dest,
                 const std::string& target) override;
  // Armed and counted as a CopyFile (the update's copies are numbered in one sequence), its
  // naming as a NameCopy; it never leaves a part of a file, whatever the plan says.
  std::unique_ptr<PendingCopy> StartCopy(const std::string& source,
                                         const std::string& dest) override;
  Link LinkFileNew(const std::string& source, const std::string& dest) override;
  bool CanLink(const std::string& source, const std::string& folder) override;
  // Its flush logged and armed as a FlushFile of the file held.
  std::unique_ptr<SoleHold> HoldAlone(const std::string& path) override;
  std::unique_ptr<ReplacedFile> ReplaceFile(const std::string& source,
                                            const std::string& dest) override;
  void FlushFile(const std::string& path) override;
  void FlushFolder(const std::string& path) override;
  std::unique_ptr<FolderLock> LockFolder(const std::string& path) override {
    plan_.Log("LockFolder " + path);
    return Inner().LockFolder(path);
  }
  void RemoveTemporaryFiles(const std::string& folder) override {
    plan_.Log("RemoveTemporaryFiles " + folder);
    Inner().RemoveTemporaryFiles(folder);
  }
  // Runs in place of the armed ReplaceFile call, before it fails: a replace cut off half-way.
  std::function<void()> tornReplace;
  // Runs as each ReplaceFile call begins, armed or not: a look at the files just before.
  std::function<void()> beforeReplace;
  // Runs at each event pump, after it is logged: what another program does while the update
  // lets the window take its events.
  std::function<void()> onPump;
  void MessageBox(const std::string& text, platform::Icon icon) override;
  void PumpEvents() override;

  const std::vector<Message>& Messages() const { return messages_; }
  void ClearMessages() { messages_.clear(); }
  int Pumps() const { return pumps_; }

 private:
  // A CopyFile's log entry and its armed failure.
  void BeforeCopy(const std::string& source, const std::string& dest);

  FaultPlan& plan_;
  std::vector<Message> messages_;
  int pumps_ = 0;
};

}  // namespace tn::test
