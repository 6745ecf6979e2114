// A Trellan workstation on temporary folders for tests: drive C: with the installed files, a
// release folder (the program's folder) with its Update folder, and this run's backup folder.
// The platform services map it, so the update sees the paths it sees on a real workstation: on
// Linux through the Linux services' drive map, on Windows through the Win32 services behind a
// RedirectPlatform. It gives no dialogs or event pumps: a test's FaultPlatform takes those.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Files.h"
#include "TextDb.h"
#include "db/provider/Provider.h"
#ifdef _WIN32
#include "RedirectPlatform.h"
#include "platform/win32/Win32Platform.h"
#else
#include "platform/linux/LinuxPlatform.h"
#endif

namespace tn::test {

// What makes and reads front-end files: the stand-in text database, or the Jet engine with
// mkfrontend's files.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;
  virtual db::Provider& Provider() = 0;
  virtual void Make(const std::filesystem::path& file, const Table& table) = 0;
};

std::unique_ptr<Backend> MakeTextBackend();

// Marks a host file hidden: its hidden attribute on Windows; on Linux the way Wine keeps it
// (user.DOSATTRIB "0x2").
void MarkHidden(const std::filesystem::path& file);

// The row as the provider reads it: names and values in column order, nothing when no row.
struct Row {
  bool found = false;
  std::vector<std::pair<std::string, db::FieldValue>> fields;
};
// Reads the Sys_Reg row of a Windows path through provider, outside any update.
Row ReadRow(db::Provider& provider, const std::string& windowsPath, const std::string& password);

class Workstation {
 public:
  Workstation();

  // The program's folder as a Windows path; the release's Update folder lies in it.
  const std::string& AppPath() const { return appPath_; }
  // This run's backup folder, made at once as start-up makes it.
  const std::string& BackPath() const { return backPath_; }
  // The services over it: its files, and the program as started from its release folder.
  platform::FileSystem& Host() { return host_; }
  platform::Program& HostProgram() { return host_; }
  std::filesystem::path HostPath(const std::string& windowsPath) {
    return host_.NativePath(windowsPath);
  }

  void Put(const std::string& windowsPath, const std::string& bytes);
  std::string Bytes(const std::string& windowsPath);
  // A short stand-in for a file's bytes that compares and prints well: size and a hash.
  std::string Fingerprint(const std::string& windowsPath);
  bool Exists(const std::string& windowsPath);
  // Every file name in the backup folder, sorted.
  std::vector<std::string> BackupNames();

 private:
  TempDir dir_;
#ifdef _WIN32
  win32::Win32Platform win32_;
  RedirectPlatform host_;
#else
  platform::LinuxPlatform host_;
#endif
  std::string appPath_;
  std::string backPath_;
};

// The files of the usual workstation, in both the installed and the release places.
namespace paths {
inline constexpr const char* Main = "C:\\Trellan\\Trellan.mde";
inline constexpr const char* Client = "C:\\Trellan\\TrellanNWClient.mde";
inline constexpr const char* Opt = "C:\\Trellan\\Supplier\\OPT.MDB";
inline constexpr const char* Temp = "C:\\Trellan\\TNTMP.MDB";
inline std::string Release(const Workstation& ws, const char* name) {
  return ws.AppPath() + "\\Update\\" + name;
}
}  // namespace paths

}  // namespace tn::test
