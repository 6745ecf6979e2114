// Windows paths on a Linux host: parsing, drive letters mapped to host folders, and each
// component found without regard to case, as Windows finds it.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tn::platform::host {

struct WinPath {
  char drive = 0;                  // upper case
  std::vector<std::string> parts;  // the components after the drive, "." and empty ones dropped
};

// "C:\a\b", "c:/a", "C:" (the drive's root). Null for paths without a drive letter (relative
// paths, UNC shares): the program never builds those.
std::optional<WinPath> ParseWinPath(std::string_view path);

// Two names alike without regard to case, in full Unicode case folding (UTF-8 text).
bool SameName(std::string_view a, std::string_view b);

// Upper-case drive letter to the host folder it stands for.
using DriveMap = std::map<char, std::filesystem::path>;

struct Resolved {
  std::filesystem::path path;  // existing components as found, missing ones as spelled
  bool exists = false;         // every component was found
};

// Walks the components from root: an exact name is taken first, otherwise the first entry, in
// name order, that matches without regard to case; ".." steps up but never above root.
Resolved ResolveUnder(const std::filesystem::path& root, const std::vector<std::string>& parts);

// True when some folder on the way holds two or more entries matching a component without
// regard to case: Windows could not hold both, so which one the path means is not known.
bool AmbiguousUnder(const std::filesystem::path& root, const std::vector<std::string>& parts);

// The whole path through the drive map; null when the drive is not mapped.
std::optional<Resolved> Resolve(const DriveMap& drives, const WinPath& path);

// A host folder as a path on the drive that maps to the host's root: "Z:\work\rel", "Z:\".
std::string ToWindowsPath(char rootDrive, const std::filesystem::path& absoluteHostPath);

// Wine's drives: every "x:" entry of <prefix>/dosdevices, and C: there even when absent, so a
// Trellan installed under Wine is found with no setup.
DriveMap WineDrives(const std::filesystem::path& winePrefix);
// The drives of this run: Wine's, with those the settings name put over them.
DriveMap MergeDrives(DriveMap base, const std::map<char, std::string>& fromSettings);
// The letter that maps to the host's root, adding Z: (or the last free letter) when none does.
char EnsureRootDrive(DriveMap& drives);

}  // namespace tn::platform::host
