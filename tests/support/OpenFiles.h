// How this process holds a file open, seen from outside the code that opened it: the access
// mode of each of its descriptors on the file (O_RDONLY, O_WRONLY or O_RDWR), read from
// /proc/self/fdinfo. Linux only.
#pragma once

#ifndef _WIN32
#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tn::test {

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

}  // namespace tn::test
#endif
