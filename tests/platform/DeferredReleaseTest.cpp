// Deleted files closed off the caller's path: every descriptor handed over is closed by the time
// Drain returns, or at the latest when the owner goes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "TempTree.h"
#include "platform/linux/DeferredRelease.h"

namespace tn::platform::host {
namespace {

bool IsOpen(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

// Descriptors of deleted files, as DeleteFile hands them over.
std::vector<int> DeletedFiles(const tn::testing::TempTree& t, int count, DeferredRelease& release) {
  std::vector<int> fds;
  for (int i = 0; i < count; ++i) {
    const auto p = t.File("f" + std::to_string(i), std::string(64 * 1024, 'x'));
    UniqueFd fd(::open(p.c_str(), O_PATH | O_CLOEXEC));
    EXPECT_TRUE(fd.Valid());
    EXPECT_EQ(::unlink(p.c_str()), 0);
    fds.push_back(fd.Get());
    release.Close(std::move(fd));
  }
  return fds;
}

TEST(DeferredRelease, DrainReturnsWhenEveryDescriptorIsClosed) {
  tn::testing::TempTree t;
  DeferredRelease release;
  EXPECT_FALSE(release.Drain()) << "nothing was handed over";
  // Several rounds: the thread sleeps between them and wakes for each.
  for (int round = 0; round < 3; ++round) {
    const auto fds = DeletedFiles(t, 5, release);
    release.Drain();
    for (int fd : fds) EXPECT_FALSE(IsOpen(fd)) << "round " << round;
    EXPECT_FALSE(release.Drain());
  }
}

TEST(DeferredRelease, OwnerClosesWhatIsLeftWhenItGoes) {
  tn::testing::TempTree t;
  std::vector<int> fds;
  {
    DeferredRelease release;
    fds = DeletedFiles(t, 20, release);
  }
  for (int fd : fds) EXPECT_FALSE(IsOpen(fd));
}

}  // namespace
}  // namespace tn::platform::host
