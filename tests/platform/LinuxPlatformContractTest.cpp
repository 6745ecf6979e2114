// The file services' contract run against the Linux services, on a drive C: of a temporary tree.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "LockHolder.h"
#include "OtherFileSystem.h"
#include "contract/PlatformContract.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/TempNames.h"

namespace tn::platform {
namespace {

namespace fs = std::filesystem;
using tn::test::FailureNumber;
using tn::test::contract::Held;

// C: is the tree's folder c, P: the host's /proc (whose files state no size), D: a folder in
// /dev/shm where that is another file system.
class LinuxScratch final : public test::contract::Scratch {
 public:
  LinuxScratch() : os_(Options()) {}
  test::contract::ContractFiles& Os() override { return os_; }
  std::string Win(const std::string& rel) const override {
    std::string path = "C:\\" + rel;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }
  fs::path Native(const std::string& rel) const override { return c_ / rel; }

  bool Hide(const std::string& rel) const override {
    return test::SetDosAttrib(Native(rel), "0x2");
  }
  bool MakeSystem(const std::string& rel) const override {
    return test::SetDosAttrib(Native(rel), "0x4");
  }
  void MakeReadOnly(const std::string& rel) const override {
    fs::permissions(Native(rel), fs::perms::owner_read);
  }
  // Trellan's engine (under Wine: LockFile) locks a byte far past the data, where Jet keeps its
  // locks, in a process of its own.
  std::unique_ptr<Held> HeldByAnotherProgram(const std::string& rel) const override {
    struct Child : Held {
      explicit Child(const fs::path& file) : lock(file, F_WRLCK, 0x10000000, 1) {}
      test::ChildLock lock;
    };
    auto child = std::make_unique<Child>(Native(rel));
    if (!child->lock.Held()) std::abort();
    return child;
  }
  // A copy still writing its file holds it with an exclusive flock.
  std::unique_ptr<Held> CopyInProgress(const std::string& rel) const override {
    struct Open : Held {
      explicit Open(const fs::path& file) : fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) std::abort();
      }
      ~Open() override { ::close(fd); }
      int fd;
    };
    return std::make_unique<Open>(Native(rel));
  }
  std::string TemporaryName(const std::string& six) const override {
    return host::TemporaryName(host::ThisRun(), six);
  }
  std::string StatedSizeWrong() const override { return "P:\\self\\status"; }
  std::pair<std::string, fs::path> OtherVolume() override {
    if (!shm_.Made()) return {};
    return {"D:\\", shm_.Path()};
  }
  // Asked by a forked process with services of its own on the same drives.
  int OtherProcessLocksFolder(const std::string& path) const override {
    const pid_t pid = ::fork();
    if (pid == 0) {
      LinuxPlatform other(Options());
      ::_exit(FailureNumber([&] { other.LockFolder(path); }));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int FlushMissingFolderNumber() const override { return error::PathNotFound; }
  std::string StageTakesTakenName() const override { return {}; }

 private:
  LinuxPlatformOptions Options() const {
    fs::create_directories(c_);
    return {{{'C', c_}, {'P', "/proc"}, {'D', shm_.Path()}}, t_.Path() / "rel", t_.Path() / "lock"};
  }

  test::TempDir t_;
  fs::path c_ = t_.Path() / "c";
  test::OtherFileSystem shm_{"tn-contract-", t_.Path()};
  LinuxPlatform os_;
};

}  // namespace
}  // namespace tn::platform

namespace tn::test::contract {
INSTANTIATE_TEST_SUITE_P(Files, PlatformContract,
                         testing::Values(ContractPlatform{
                             "Linux", [] { return std::make_unique<platform::LinuxScratch>(); }}),
                         ContractPlatform::Name);
}  // namespace tn::test::contract
