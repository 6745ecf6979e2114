// How this process holds files open, seen from outside the code that opened them, read from
// /proc/self. Linux only.
#pragma once

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tn::test {

// The access mode of each of this process's descriptors on the file (O_RDONLY, O_WRONLY or
// O_RDWR), from /proc/self/fdinfo.
inline std::vector<int> OpenAccessModes(const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  std::vector<int> modes;
  std::error_code ec;
  const fs::path target = fs::weakly_canonical(file, ec);
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code gone;  // the iterator's own descriptor is closed by the time it is read
    if (fs::read_symlink(fd.path(), gone) != target) continue;
    std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
    for (std::string key; info >> key;) {
      if (key != "flags:") continue;
      std::string octal;
      info >> octal;
      modes.push_back(static_cast<int>(std::stoul(octal, nullptr, 8)) & O_ACCMODE);
      break;
    }
  }
  return modes;
}

// Descriptors of this process open on the file with that inode and no name left.
inline int OpenUnnamed(ino_t inode) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    struct stat st {};
    if (::stat(entry.path().c_str(), &st) == 0 && st.st_ino == inode && st.st_nlink == 0) ++n;
  }
  return n;
}

}  // namespace tn::test
#endif
