// The platform services over the Win32 API.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/Failure.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/Program.h"
#include "platform/win32/Handle.h"
#include "platform/win32/WinApi.h"

namespace tn::win32 {

class Win32Platform : public platform::Program,
                      public platform::FileSystem,
                      public platform::Dialogs {
 public:
  std::string AppPath() override;
  bool PrevInstance() override;
  std::string InstanceLockFailure() override;
  platform::LocalTime Now() override;
  bool FileExists(const std::string& path) override;
  bool EntryExists(const std::string& path) override;
  Kind KindOf(const std::string& path, bool followLast) override;
  void MakeFolder(const std::string& path) override;
  void DeleteFile(const std::string& path) override;
  void CopyFile(const std::string& source, const std::string& dest) override;
  void CopyFileToReplace(const std::string& source, const std::string& dest,
                         const std::string& target) override;
  std::unique_ptr<PendingCopy> StartCopy(const std::string& source,
                                         const std::string& dest) override;
  Link LinkFileNew(const std::string& source, const std::string& dest) override;
  bool CanLink(const std::string& source, const std::string& folder) override;
  std::unique_ptr<SoleHold> HoldAlone(const std::string& path) override;
  std::vector<std::string> NamesIn(const std::string& file, const std::string& folder,
                                   const std::string& prefix) override;
  std::unique_ptr<ReplacedFile> ReplaceFile(const std::string& source,
                                            const std::string& dest) override;
  void FlushFile(const std::string& path) override;
  void FlushFolder(const std::string& path) override;
  bool Ambiguous(const std::string& path) override;
  std::unique_ptr<FolderLock> LockFolder(const std::string& path) override;
  void RemoveTemporaryFiles(const std::string& folder) override;
  void MessageBox(const std::string& text, platform::Icon icon) override;
  void PumpEvents() override;
  // The path as the host takes it: the entry point opens the database engine's files and the
  // settings file through this.
  std::filesystem::path NativePath(const std::string& windowsPath);
  // A copy named dest only where no entry of that name exists, as a started copy's naming: what
  // that naming falls back on when its temporary file has gone.
  bool CopyFileNew(const std::string& source, const std::string& dest);

 private:
  // CopyFile (replace) and CopyFileNew (not).
  bool Copy(const std::string& source, const std::string& dest, bool replace);
  // Held for the life of the process: while it is open, a second start sees the mutex.
  UniqueHandle instanceMutex_;
  bool prevInstanceKnown_ = false;
  bool prevInstance_ = false;
  std::string instanceLockFailure_;
  // The file a SoleHold of this platform has open (its sole handle), empty when none.
  std::wstring soleHeld_;
};

// The program's window, when there is one: owner of message boxes and the target of
// IsDialogMessage in every message loop. The window sets it on creation and clears it when
// destroyed.
void SetMainWindow(HWND window);
HWND MainWindow();

// Handles one retrieved message as the program's loops all do (dialog keys, then dispatch).
void DispatchOne(MSG& msg);

// The name of the mutex that marks a running instance of this user on this machine, in any of
// the user's sessions.
std::wstring InstanceMutexName();

// The folder part of a module file name: no trailing separator except at a drive root.
std::wstring FolderOf(const std::wstring& fileName);

// The report of a failure nothing caught: a critical box with its number and description
// (ReportText). Anything caught that is not a Failure comes as CurrentFailure() gives it.
void ReportUncaught(const Failure& failure);

}  // namespace tn::win32
