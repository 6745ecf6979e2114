// The new front-end and the new support databases are the old files' in all but their data:
// their owner, group and mode stay, so no one reads the licence key who could not before, and the
// user whose files an update run as root replaced can still open them for writing. On Windows a
// new file takes what the folder's inheritance gives, as any copy there does.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <map>

#include "BackendTest.h"
#include "Scenario.h"
#include "base/Failure.h"

namespace tn::test {
namespace {

#ifndef _WIN32
namespace fs = std::filesystem;

constexpr const char* kReplaced[] = {paths::Main, paths::Opt, paths::Temp};
constexpr const char* kReleased[] = {"Trellan.mde", "OPT.MDB", "TNTMP.MDB"};

struct Owner {
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  bool operator==(const Owner&) const = default;
};
void PrintTo(const Owner& o, std::ostream* os) {
  *os << "uid " << o.uid << " gid " << o.gid << " mode 0" << std::oct << o.mode;
}
Owner OwnerOf(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

class OwnerModeTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    Build(*h, {});
  }
  // Runs the main update, noting each staged file's owner and mode as its replace begins.
  void Update() {
    h->platform.beforeReplace = [this] {
      for (const char* file : kReplaced) {
        const fs::path staging = Host(std::string(file) + ".new");
        if (fs::exists(staging) && !staged.contains(file)) staged[file] = OwnerOf(staging);
      }
    };
    ASSERT_FALSE(h->Click(true));
    ASSERT_EQ(h->RowOf(paths::Main).fields, kCarriedRow);
    ASSERT_EQ(h->ws.Bytes(paths::Opt), kNewOpt);
    ASSERT_EQ(h->ws.Bytes(paths::Temp), kNewTemp);
  }

  std::map<std::string, Owner> staged;
};

// Installed files open to their owner alone stay so, though the release's files are open to
// everyone; and while each new file is staged (the front-end with the installation's settings in
// it) it is open to no one else either.
TEST_P(OwnerModeTest, APrivateFileStaysPrivate) {
  for (const char* file : kReplaced) ASSERT_EQ(::chmod(Host(file).c_str(), 0600), 0);
  for (const char* file : kReleased)
    ASSERT_EQ(::chmod(Host(paths::Release(h->ws, file)).c_str(), 0644), 0);
  Update();
  for (const char* file : kReplaced) {
    EXPECT_EQ(OwnerOf(Host(file)).mode, 0600u) << file;
    ASSERT_TRUE(staged.contains(file)) << file;
    EXPECT_EQ(staged[file].mode & 077, 0u) << file << " was open to others while staged";
  }
}

// Run as root over another user's files: the new files are that user's, with its group and the
// old mode, and that user can open the new front-end for writing.
TEST_P(OwnerModeTest, RootKeepsTheUsersOwnerGroupAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  constexpr uid_t kUser = 4242;
  const Owner wanted{kUser, kUser, 0640};
  // The user may reach its files, as on a workstation.
  const fs::path data = Host("C:\\Trellan");
  for (const fs::path& p : {data, data / "Supplier"}) ASSERT_EQ(::chmod(p.c_str(), 0755), 0);
  for (const char* file : kReplaced) {
    ASSERT_EQ(::chown(Host(file).c_str(), kUser, kUser), 0);
    ASSERT_EQ(::chmod(Host(file).c_str(), 0640), 0);
  }
  Update();
  for (const char* file : kReplaced) EXPECT_EQ(OwnerOf(Host(file)), wanted) << file;

  // Reached from the data folder, whatever the folders above it let the user pass.
  const int folder = ::open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  const std::string name = Host(paths::Main).filename().string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kUser) != 0 || ::setuid(kUser) != 0) _exit(2);
    _exit(::openat(folder, name.c_str(), O_RDWR) >= 0 ? 0 : 1);
  }
  ::close(folder);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the user cannot open its new front-end for writing";
}

INSTANTIATE_TEST_SUITE_P(Backends, OwnerModeTest, ::testing::ValuesIn(BackendNames()));
#endif

}  // namespace
}  // namespace tn::test
