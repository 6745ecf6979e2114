// Where every file lives. Nothing here is configurable: the installed files sit in fixed
// folders on drive C and the release travels beside the program. Paths are built by plain
// concatenation, as the program has always built them.
#pragma once

#include <string>

#include "platform/Platform.h"

namespace tn::layout {

enum class FrontEndKind { Main, Client };

struct FrontEnd {
  const char* installed;       // the installed front-end file
  const char* fileName;        // its name in the release
  const char* backupName;      // wanted name in the backup folder, with its leading separator
  const char* missingMessage;  // start-up message when the release lacks it
};

inline constexpr FrontEnd kMain{"C:\\Trellan\\Trellan.mde", "Trellan.mde", "\\TrellanBak.mde",
                                "Missing update file Trellan.mde."};
inline constexpr FrontEnd kClient{"C:\\Trellan\\TrellanNWClient.mde", "TrellanNWClient.mde",
                                  "\\TrellanNWBak.mde", "Missing update file TrellanNWClient.mde."};

inline const FrontEnd& Of(FrontEndKind kind) {
  return kind == FrontEndKind::Main ? kMain : kClient;
}

inline constexpr const char* DataFolder = "C:\\Trellan\\";
inline constexpr const char* SupplierFolder = "C:\\Trellan\\Supplier\\";
inline constexpr const char* OptDB = "OPT.MDB";
inline constexpr const char* TempDB = "TNTMP.MDB";
inline constexpr const char* MissingOptMessage = "Missing update file OPT.MDB.";

// The release folder as the start-up test spells it, and as the copy steps spell it; the two
// are the same folder because names are compared without regard to case.
inline std::string UpdateFolderTested(const std::string& appPath) {
  return appPath + "\\Update\\";
}
inline std::string UpdateFolderCopied(const std::string& appPath) {
  return appPath + "\\update\\";
}

// "YYYYMMDDHHMM" of the given local time.
std::string Stamp(const platform::LocalTime& t);
// AppPath & "\Back" & stamp: one folder for every update of one run.
std::string BackupFolder(const std::string& appPath, const platform::LocalTime& t);

}  // namespace tn::layout
