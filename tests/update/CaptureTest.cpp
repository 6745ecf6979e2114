// The capture reads the installed front-end through a read-only connection: the staging file is
// the only front-end an update opens for writing, and the installed file works when nothing may
// write to it.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "OpenFiles.h"
#include "Scenario.h"
#include "db/Connection.h"
#include "db/SysReg.h"
#include "startup/state/State.h"
#include "update/FileSteps.h"

namespace tn::test {
namespace {

constexpr int kModeRead = 1;  // adModeRead
constexpr int kModeReadWrite = 3;

// One open the update made, as the provider saw it.
struct Opened {
  std::string dataSource;
  int mode = 0;               // the Mode property when it opened
  bool readInString = false;  // the connection string says Mode=Read
  std::vector<int> access;    // Linux: the access modes of the descriptors on the file, once open
};

class CaptureTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    Build(h, Scenario{});
    h.provider.afterOpen = [this](int mode, const std::string& cs) {
      Opened o;
      const auto at = cs.find("Data Source=") + 12;
      o.dataSource = cs.substr(at, cs.find(';', at) - at);
      o.mode = mode;
      o.readInString = cs.find(";Mode=Read") != std::string::npos;
#ifndef _WIN32
      o.access = OpenAccessModes(h.ws.HostPath(o.dataSource));
#endif
      opened.push_back(o);
    };
  }

  std::unique_ptr<Backend> backend = MakeBackend(GetParam());
  Harness h{*backend};
  std::vector<Opened> opened;  // each open the update made, in order
};

TEST_P(CaptureTest, OnlyTheStagingFileIsOpenedForWriting) {
#ifndef _WIN32
  // The replaced file keeps this descriptor: what the update did to it shows afterwards.
  const int old = ::open(h.ws.HostPath(paths::Main).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(old, 0);
  struct stat before {};
  ASSERT_EQ(::fstat(old, &before), 0);
  const std::string oldBytes = h.ws.Bytes(paths::Main);
#endif

  const auto ended = h.Click(true);
  ASSERT_FALSE(ended) << ended->number << " " << ended->description;

  ASSERT_EQ(opened.size(), 2u);
  const Opened& capture = opened[0];
  EXPECT_EQ(capture.dataSource, paths::Main);
  EXPECT_EQ(capture.mode, kModeRead);
  EXPECT_TRUE(capture.readInString);
  const Opened& staging = opened[1];
  EXPECT_EQ(staging.dataSource, update::StagingName(paths::Main));
  EXPECT_EQ(staging.mode, kModeReadWrite);
  EXPECT_FALSE(staging.readInString);

#ifndef _WIN32
  if (GetParam() != "textdb") {  // the stand-in database reads its file whole, holding nothing
    ASSERT_FALSE(capture.access.empty());
    for (int mode : capture.access) EXPECT_EQ(mode, O_RDONLY) << "the installed file is writable";
    EXPECT_NE(std::find(staging.access.begin(), staging.access.end(), O_RDWR),
              staging.access.end());
  }
  struct stat after {};
  ASSERT_EQ(::fstat(old, &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  std::string bytes(static_cast<std::size_t>(after.st_size), '\0');
  EXPECT_EQ(::pread(old, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  EXPECT_EQ(bytes, oldBytes);
  ::close(old);
#endif
}

#ifndef _WIN32
// The capture on a front-end no one may write to: its folder mounted read-only in a mount
// namespace of a child process (the tests run as root, whom file modes do not stop). That a
// connection for writing is refused there shows the mount holds.
TEST_P(CaptureTest, ReadsAFrontEndNothingMayWrite) {
  if (GetParam() == "textdb") GTEST_SKIP() << "the stand-in database opens no file for writing";
  enum Outcome { kRead = 0, kOpenFailed, kNoRow, kReadFailed, kWritable, kNoMount = 77 };
  const std::string folder = h.ws.HostPath(paths::Main).parent_path().string();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      ::_exit(kNoMount);
    sDBPath = paths::Main;
    if (!db::OpenDB(db::DBAccess::Read)) ::_exit(kOpenFailed);
    try {
      db::ReadSysReg();
    } catch (...) {
      ::_exit(kReadFailed);
    }
    db::CloseDB();
    if (aSysReg.empty()) ::_exit(kNoRow);
    if (db::OpenDB()) ::_exit(kWritable);
    ::_exit(kRead);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoMount) GTEST_SKIP() << "no read-only mount here (not root?)";
  EXPECT_EQ(WEXITSTATUS(status), kRead)
      << "1: the read-only open failed, 2: no row read, 3: the read failed, 4: the file was "
         "writable after all";
}
#endif

INSTANTIATE_TEST_SUITE_P(Backends, CaptureTest, ::testing::ValuesIn(BackendNames()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tn::test
