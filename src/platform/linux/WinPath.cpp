#include "platform/linux/WinPath.h"

#include <QString>
#include <algorithm>
#include <cctype>
#include <system_error>

namespace fs = std::filesystem;

namespace tn::platform::host {

std::optional<WinPath> ParseWinPath(std::string_view path) {
  if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0]))) {
    return std::nullopt;
  }
  WinPath result;
  result.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
  // Windows takes either slash; doubled separators and "." name nothing.
  std::string_view rest = path.substr(2);
  while (!rest.empty()) {
    const auto sep = rest.find_first_of("\\/");
    const std::string_view part = rest.substr(0, sep);
    if (!part.empty() && part != ".") result.parts.emplace_back(part);
    if (sep == std::string_view::npos) break;
    rest.remove_prefix(sep + 1);
  }
  return result;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a == b) return true;
  return QString::compare(QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())),
                          QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())),
                          Qt::CaseInsensitive) == 0;
}

namespace {

bool Present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// The entry of folder that matches name without regard to case, first in name order so the
// choice does not depend on the order the file system lists them in.
std::optional<std::string> FindInFolder(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  std::optional<std::string> best;
  for (const auto& entry : it) {
    std::string found = entry.path().filename().string();
    if (SameName(found, name) && (!best || found < *best)) best = std::move(found);
  }
  return best;
}

}  // namespace

Resolved ResolveUnder(const fs::path& root, const std::vector<std::string>& parts) {
  Resolved r{root, Present(root)};
  // Components of the root itself: ".." never climbs above it.
  std::vector<std::string> below;
  for (const auto& part : parts) {
    if (part == "..") {
      if (!below.empty()) below.pop_back();
    } else {
      below.push_back(part);
    }
  }
  for (const auto& part : below) {
    if (r.exists) {
      if (Present(r.path / part)) {
        r.path /= part;
        continue;
      }
      if (auto found = FindInFolder(r.path, part)) {
        r.path /= *found;
        continue;
      }
      r.exists = false;
    }
    r.path /= part;
  }
  return r;
}

bool AmbiguousUnder(const fs::path& root, const std::vector<std::string>& parts) {
  fs::path folder = root;
  for (const auto& part : parts) {
    if (part == "..") {
      folder = folder == root ? root : folder.parent_path();
      continue;
    }
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return false;
    std::optional<std::string> first;
    for (const auto& entry : it) {
      std::string found = entry.path().filename().string();
      if (!SameName(found, part)) continue;
      if (first) return true;
      first = std::move(found);
    }
    if (!first) return false;
    folder /= *first;
  }
  return false;
}

std::optional<Resolved> Resolve(const DriveMap& drives, const WinPath& path) {
  const auto it = drives.find(path.drive);
  if (it == drives.end()) return std::nullopt;
  return ResolveUnder(it->second, path.parts);
}

std::string ToWindowsPath(char rootDrive, const fs::path& absoluteHostPath) {
  std::string out{rootDrive, ':'};
  for (const auto& part : absoluteHostPath.lexically_normal().relative_path()) {
    if (part.empty()) continue;  // the trailing "" of a path ending in a separator
    out += '\\';
    out += part.string();
  }
  if (out.size() == 2) out += '\\';
  return out;
}

DriveMap WineDrives(const fs::path& winePrefix) {
  DriveMap drives;
  const fs::path dosdevices = winePrefix / "dosdevices";
  std::error_code ec;
  for (fs::directory_iterator it(dosdevices, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() == 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
      drives[static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])))] = it->path();
    }
  }
  drives.try_emplace('C', dosdevices / "c:");
  return drives;
}

DriveMap MergeDrives(DriveMap base, const std::map<char, std::string>& fromSettings) {
  for (const auto& [letter, folder] : fromSettings) {
    if (!folder.empty()) base[letter] = fs::path(folder);
  }
  return base;
}

char EnsureRootDrive(DriveMap& drives) {
  const auto isRoot = [](const fs::path& p) {
    std::error_code ec;
    const fs::path canon = fs::weakly_canonical(p, ec);
    return !ec && canon == canon.root_path();
  };
  // Wine's own choice first.
  if (auto z = drives.find('Z'); z != drives.end() && isRoot(z->second)) return 'Z';
  for (const auto& [letter, folder] : drives) {
    if (isRoot(folder)) return letter;
  }
  for (char letter = 'Z'; letter >= 'D'; --letter) {
    if (drives.try_emplace(letter, "/").second) return letter;
  }
  // Every letter is taken by some other folder: the root takes Z: over.
  drives['Z'] = "/";
  return 'Z';
}

}  // namespace tn::platform::host
