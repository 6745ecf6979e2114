// A new folder in the host's /dev/shm, removed again at the end, where that is a file system other
// than the one of the folder beside it. Linux only.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace tn::test {

class OtherFileSystem {
 public:
  OtherFileSystem(const std::string& prefix, const std::filesystem::path& beside)
      : path_(std::filesystem::path("/dev/shm") /
              (prefix + std::to_string(::getpid()) + "-" + std::to_string(++count_))) {
    struct stat here {
    }, there{};
    std::error_code ec;
    made_ = std::filesystem::create_directory(path_, ec) && ::stat(path_.c_str(), &there) == 0 &&
            ::stat(beside.c_str(), &here) == 0 && here.st_dev != there.st_dev;
  }
  ~OtherFileSystem() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  OtherFileSystem(const OtherFileSystem&) = delete;
  OtherFileSystem& operator=(const OtherFileSystem&) = delete;
  bool Made() const { return made_; }
  const std::filesystem::path& Path() const { return path_; }

 private:
  static inline unsigned count_ = 0;  // several at once in one process
  std::filesystem::path path_;
  bool made_ = false;
};

}  // namespace tn::test
