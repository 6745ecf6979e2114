// The backup as a second name of the installed front-end where the backup folder shares its file
// system, and a copy written while the new front-end is staged where it does not or the link is
// refused: what each name holds before and after the replace, and what a failed replace leaves.
#include <gtest/gtest.h>

#ifdef _WIN32
#include "platform/win32/WinApi.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "BackendTest.h"
#include "Scenario.h"
#include "base/Failure.h"

namespace tn::test {
namespace {

namespace fs = std::filesystem;

// Inodes and link counts are the Linux build's; under Wine the update's other tests run both
// ways of backing up.
#ifndef _WIN32
// Where the log has an entry starting with what, after the entry at from; npos where none.
std::size_t Find(const std::vector<std::string>& log, const std::string& what,
                 std::size_t from = 0) {
  for (std::size_t i = from; i < log.size(); ++i)
    if (log[i].starts_with(what)) return i;
  return std::string::npos;
}

void Append(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::app) << bytes;
}

class BackupLinkTest : public BackendTest {
 protected:
  std::string Backup() const { return h->ws.BackPath() + "\\TrellanBak.mde"; }
};

struct Node {
  dev_t dev = 0;
  ino_t ino = 0;
  nlink_t links = 0;
};
Node NodeOf(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  return {st.st_dev, st.st_ino, st.st_nlink};
}

// Before the replace the backup is the installed file under a second name; afterwards it is the
// old front-end's only name while the installed path holds the new one, and a change to either
// never reaches the other.
TEST_P(BackupLinkTest, IsTheInstalledFileUntilTheReplaceThenTheOldFrontEndAlone) {
  Build(*h, {});
  const std::string oldBytes = h->ws.Bytes(paths::Main);
  const Node old = NodeOf(Host(paths::Main));
  Node installedThen, backupThen;
  h->platform.beforeReplace = [&] {
    if (installedThen.ino != 0) return;
    installedThen = NodeOf(Host(paths::Main));
    backupThen = NodeOf(Host(Backup()));
  };
  ASSERT_FALSE(h->Click(true));

  EXPECT_EQ(backupThen.dev, old.dev);
  EXPECT_EQ(backupThen.ino, old.ino);
  EXPECT_EQ(installedThen.ino, old.ino);
  EXPECT_EQ(installedThen.links, 2u);
  const Node backup = NodeOf(Host(Backup()));
  EXPECT_EQ(backup.ino, old.ino);
  EXPECT_EQ(backup.links, 1u);
  EXPECT_NE(NodeOf(Host(paths::Main)).ino, old.ino);
  EXPECT_TRUE(h->ws.Bytes(Backup()) == oldBytes);
  EXPECT_EQ(h->RowOf(paths::Main).fields, kCarriedRow);
  // No copy of the old front-end was made.
  EXPECT_EQ(Find(h->plan.Entries(), "StartCopy"), std::string::npos);

  const std::string newBytes = h->ws.Bytes(paths::Main);
  Append(Host(paths::Main), "written by Trellan");
  EXPECT_TRUE(h->ws.Bytes(Backup()) == oldBytes);
  Append(Host(Backup()), "written into the backup");
  EXPECT_TRUE(h->ws.Bytes(paths::Main) == newBytes + "written by Trellan");
}

// Links refused, before the staging (no second name to be had) or only when the backup is named:
// the backup is a copy of its own. Where it could be known at the start, the copy is made then
// and named only after the staged file was flushed, so the disk writes it meanwhile.
TEST_P(BackupLinkTest, IsACopyWhereTheLinkIsRefused) {
  for (bool late : {false, true}) {
    SCOPED_TRACE(late ? "refused when named" : "refused from the start");
    h.reset();
    h = std::make_unique<Harness>(*backend);
    if (late)
      h->plan.Arm(Op::LinkFile, 1);
    else
      h->plan.RefuseLinks();
    Build(*h, {});
    const std::string oldBytes = h->ws.Bytes(paths::Main);
    const Node old = NodeOf(Host(paths::Main));
    ASSERT_FALSE(h->Click(true));
    EXPECT_NE(NodeOf(Host(Backup())).ino, old.ino);
    EXPECT_EQ(NodeOf(Host(Backup())).links, 1u);
    EXPECT_TRUE(h->ws.Bytes(Backup()) == oldBytes);
    EXPECT_EQ(h->ws.BackupNames(), std::vector<std::string>{"TrellanBak.mde"});

    const auto& log = h->plan.Entries();
    const std::size_t started = Find(log, "StartCopy " + std::string(paths::Main));
    const std::size_t staged = Find(log, "CopyFile " + paths::Release(h->ws, "Trellan.mde"));
    const std::size_t flushed = Find(log, "FlushFile " + std::string(paths::Main) + ".new");
    const std::size_t named = Find(log, "NameCopy " + Backup());
    const std::size_t replaced = Find(log, "ReplaceFile");
    ASSERT_NE(started, std::string::npos);
    ASSERT_NE(named, std::string::npos);
    if (late) {
      EXPECT_GT(started, flushed);
    } else {
      EXPECT_LT(started, staged);
      EXPECT_GT(named, flushed);
    }
    EXPECT_LT(named, replaced);
  }
}

// A backup folder on another file system than the installed front-end (a release folder
// elsewhere): no second name, a copy.
TEST_P(BackupLinkTest, IsACopyWhereTheBackupFolderIsOnAnotherFileSystem) {
  const fs::path release = Host(h->ws.AppPath());
  const fs::path elsewhere = fs::path("/dev/shm") / ("tn-link-" + std::to_string(::getpid()));
  std::error_code ec;
  fs::remove_all(elsewhere, ec);
  if (!fs::is_directory("/dev/shm") || !fs::create_directory(elsewhere, ec) ||
      NodeOf(elsewhere).dev == NodeOf(release).dev)
    GTEST_SKIP() << "no /dev/shm on a file system of its own beside the temporary folder";
  struct Gone {
    fs::path folder;
    ~Gone() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } gone{elsewhere};
  fs::copy(release, elsewhere, fs::copy_options::recursive);
  fs::remove_all(release);
  fs::create_directory_symlink(elsewhere, release);
  Build(*h, {});
  const std::string oldBytes = h->ws.Bytes(paths::Main);
  ASSERT_NE(NodeOf(Host(h->ws.BackPath())).dev, NodeOf(Host(paths::Main)).dev);

  ASSERT_FALSE(h->Click(true));
  EXPECT_TRUE(h->ws.Bytes(Backup()) == oldBytes);
  EXPECT_NE(NodeOf(Host(Backup())).dev, NodeOf(Host(paths::Main)).dev);
  const auto& log = h->plan.Entries();
  EXPECT_LT(Find(log, "StartCopy"), Find(log, "CopyFile " + paths::Release(h->ws, "Trellan.mde")));
  EXPECT_EQ(Find(log, "LinkFile"), std::string::npos);
}

// A replace that fails with the installed file in place: the second name goes with it, so no
// backup follows what is written into the installed file from now on; nothing is lost.
TEST_P(BackupLinkTest, AFailedReplaceTakesTheSecondNameAway) {
  Build(*h, {});
  const std::string oldBytes = h->ws.Bytes(paths::Main);
  bool linked = false;
  h->platform.beforeReplace = [&] { linked = NodeOf(Host(paths::Main)).links == 2; };
  h->plan.Arm(Op::ReplaceFile, 1);
  const auto ended = h->Click(true);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->number, kInjectedNumber);
  EXPECT_TRUE(linked);
  EXPECT_TRUE(h->ws.Bytes(paths::Main) == oldBytes);
  EXPECT_EQ(NodeOf(Host(paths::Main)).links, 1u);
  EXPECT_TRUE(h->ws.BackupNames().empty());
  EXPECT_FALSE(h->ws.Exists(std::string(paths::Main) + ".new"));
}

// A replace broken off between its halves after a linked backup: the old front-end is copied
// back, so the backup keeps a file of its own.
TEST_P(BackupLinkTest, PutBackAfterALinkedBackupIsACopy) {
  for (bool leaveReleaseFile : {false, true}) {
    SCOPED_TRACE(leaveReleaseFile ? "release file left" : "nothing left");
    h.reset();
    h = std::make_unique<Harness>(*backend);
    Build(*h, {});
    const std::string oldBytes = h->ws.Bytes(paths::Main);
    const Node old = NodeOf(Host(paths::Main));
    bool linked = false;
    h->platform.beforeReplace = [&] { linked = NodeOf(Host(Backup())).ino == old.ino; };
    TearReplace(*h, leaveReleaseFile);
    const auto ended = h->Click(true);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->description.ends_with("The previous front-end was put back."))
        << ended->description;
    EXPECT_TRUE(linked);
    EXPECT_TRUE(h->ws.Bytes(paths::Main) == oldBytes);
    EXPECT_TRUE(h->ws.Bytes(Backup()) == oldBytes);
    EXPECT_NE(NodeOf(Host(paths::Main)).ino, NodeOf(Host(Backup())).ino);
    EXPECT_TRUE(h->platform.FileExists(paths::Main));
  }
}

// The backup keeps the replaced front-end's blocks, so there is nothing to give a support copy
// that finds the disk full: the update fails at once, without a second try.
TEST_P(BackupLinkTest, ASupportCopyOnAFullDiskFailsAtOnce) {
  Build(*h, {});
  h->plan.Arm(Op::CopyFile, 2);  // OPT.MDB's: the staging file is the first copy
  h->plan.Number(Op::CopyFile, error::DiskFull);
  const auto ended = h->Click(true);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->number, error::DiskFull);
  EXPECT_EQ(h->plan.Calls(Op::CopyFile), 2);
  EXPECT_EQ(NodeOf(Host(Backup())).links, 1u);
}

// Another program with the installed file open for writing, with no byte-range lock (a plain
// open, one holding a flock, a shared writable mapping whose descriptor it closed), which writes
// into it after the update: the backup is a copy of its own, byte for byte the old front-end.
TEST_P(BackupLinkTest, IsACopyWhileAnotherProgramHasTheFileOpenForWriting) {
  enum class Hold { Open, Flock, SharedMapping };
  for (Hold hold : {Hold::Open, Hold::Flock, Hold::SharedMapping}) {
    SCOPED_TRACE(hold == Hold::Open ? "open" : hold == Hold::Flock ? "flock" : "shared mapping");
    h.reset();
    h = std::make_unique<Harness>(*backend);
    Build(*h, {});
    const std::string oldBytes = h->ws.Bytes(paths::Main);
    const Node old = NodeOf(Host(paths::Main));
    const int fd = ::open(Host(paths::Main).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    void* map = nullptr;
    if (hold == Hold::Flock) {
      ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    }
    if (hold == Hold::SharedMapping) {
      map = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      ASSERT_NE(map, MAP_FAILED);
      ::close(fd);
    }

    ASSERT_FALSE(h->Click(true));
    const std::string written = "the other program's bytes";
    if (map) {
      std::copy(written.begin(), written.end(), static_cast<char*>(map));
      ::msync(map, 4096, MS_SYNC);
      ::munmap(map, 4096);
    } else {
      ASSERT_EQ(::pwrite(fd, written.data(), written.size(), 0), ssize_t(written.size()));
      ::close(fd);
    }
    EXPECT_NE(NodeOf(Host(Backup())).ino, old.ino);
    EXPECT_TRUE(h->ws.Bytes(Backup()) == oldBytes);
    EXPECT_EQ(h->RowOf(paths::Main).fields, kCarriedRow);
    EXPECT_EQ(h->ws.BackupNames(), std::vector<std::string>{"TrellanBak.mde"});
  }
}

// Where the platform cannot tell whether another program has the file open (a file system
// without leases), links are possible but the backup is a copy.
TEST_P(BackupLinkTest, IsACopyWhereNoOneCanTellTheFileIsNotOpen) {
  h->plan.RefuseHolds();
  Build(*h, {});
  const std::string oldBytes = h->ws.Bytes(paths::Main);
  const Node old = NodeOf(Host(paths::Main));
  ASSERT_FALSE(h->Click(true));
  EXPECT_NE(NodeOf(Host(Backup())).ino, old.ino);
  EXPECT_TRUE(h->ws.Bytes(Backup()) == oldBytes);
  EXPECT_EQ(Find(h->plan.Entries(), "LinkFile"), std::string::npos);
}

// Where a lease of another process on the file is breaking (this test's own child waits in
// its open); false once the time is up.
bool WaitForBreak(ino_t ino) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream locks("/proc/locks");
    std::string suffix(1, ':');
    suffix += std::to_string(ino);
    suffix += ' ';
    for (std::string line; std::getline(locks, line);)
      if (line.find("BREAKING") != std::string::npos && line.find(suffix) != std::string::npos)
        return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Another program opens the installed file to write it after the backup's link and before the
// replace: its open waits, the backup becomes a copy of its own before the open goes through,
// and what that program then writes reaches neither the backup nor the new front-end.
TEST_P(BackupLinkTest, BecomesACopyWhenAnotherProgramOpensTheFileMeanwhile) {
  Build(*h, {});
  const std::string oldBytes = h->ws.Bytes(paths::Main);
  const Node old = NodeOf(Host(paths::Main));
  const std::string installed = Host(paths::Main).string();
  pid_t writer = -1;
  bool broke = false;
  h->platform.beforeReplace = [&] {
    if (writer > 0) return;
    writer = ::fork();
    if (writer == 0) {
      // Another program: none of the update's descriptors (its lease's among them) comes along.
      ::close_range(3, ~0U, 0);
      const int fd = ::open(installed.c_str(), O_WRONLY);
      const char bytes[] = "the other program's bytes";
      const bool wrote = fd >= 0 && ::pwrite(fd, bytes, sizeof bytes, 0) == ssize_t(sizeof bytes);
      ::_exit(wrote ? 0 : 1);
    }
    broke = WaitForBreak(old.ino);
  };
  ASSERT_FALSE(h->Click(true));
  ASSERT_GT(writer, 0);
  int status = -1;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(broke) << "the writer's open did not wait for the update";
  EXPECT_EQ(status, 0) << "the writer could not write";
  EXPECT_NE(Find(h->plan.Entries(), "ReplaceWithCopy " + Backup()), std::string::npos);
  EXPECT_NE(NodeOf(Host(Backup())).ino, old.ino);
  EXPECT_TRUE(h->ws.Bytes(Backup()) == oldBytes);
  EXPECT_EQ(h->RowOf(paths::Main).fields, kCarriedRow);
  EXPECT_EQ(h->ws.BackupNames(), std::vector<std::string>{"TrellanBak.mde"});
}

INSTANTIATE_TEST_SUITE_P(Backends, BackupLinkTest, ::testing::Values("textdb", "jet"));
#else

// A program that has the installed file open with delete sharing (and a reader with all of it):
// the replace fails on it, and no backup name is left on the file that program goes on writing.
// Every backup is byte for byte the old front-end after it wrote, and still there once it closed.
TEST(BackupHeld, NoSecondNameOfAFileAnotherProgramHasOpen) {
  auto backend = MakeTextBackend();
  Harness h(*backend);
  Build(h, {});
  const std::string oldBytes = h.ws.Bytes(paths::Main);
  const std::wstring installed = h.ws.HostPath(paths::Main).wstring();
  HANDLE holder = CreateFileW(installed.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  HANDLE reader = CreateFileW(installed.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  const auto ended = h.Click(true);
  const char written[] = "the other program's bytes";
  DWORD done = 0;
  EXPECT_TRUE(::WriteFile(holder, written, sizeof written, &done, nullptr));
  FlushFileBuffers(holder);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->number, error::PermissionDenied) << ended->description;
  const auto names = h.ws.BackupNames();
  for (const auto& name : names)
    EXPECT_TRUE(h.ws.Bytes(h.ws.BackPath() + "\\" + name) == oldBytes) << name;
  CloseHandle(reader);
  CloseHandle(holder);
  EXPECT_EQ(h.ws.BackupNames(), names) << "a backup's name went with the other program";
  for (const auto& name : names)
    EXPECT_TRUE(h.ws.Bytes(h.ws.BackPath() + "\\" + name) == oldBytes) << name;
  EXPECT_EQ(h.ws.Bytes(paths::Main).substr(0, sizeof written - 1), "the other program's bytes");
}
#endif

}  // namespace
}  // namespace tn::test
