// A backup's name on a file system that gives neither a no-replace rename nor a second name (a
// share: sshfs, SMB), and the start-up clean-up of a folder many workstations share.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <functional>

#include "Files.h"
#include "base/Failure.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/TempNames.h"

namespace tn::platform {
namespace {

namespace fs = std::filesystem;
using tn::test::ReadFile;
using tn::test::TempDir;

// Puts the filter on this process's system calls (and its children's): false where it cannot.
template <std::size_t N>
bool Filter(const sock_filter (&filter)[N]) {
  const sock_fprog program{static_cast<unsigned short>(N), const_cast<sock_filter*>(filter)};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Makes this process's renameat2 fail with EINVAL and link/linkat with EPERM, as on a share.
bool BehaveLikeAShare() {
  const sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_link, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_linkat, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  return Filter(filter);
}

// Makes this process's mkdir/mkdirat fail with EEXIST and every create (open with O_CREAT)
// with EACCES, as sshfs does on a share whose server refuses every write.
bool BehaveLikeAReadOnlyShare() {
  const sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_mkdir, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EEXIST),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_mkdirat, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EEXIST),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_CREAT, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  return Filter(filter);
}

// Runs case in a child process that behaves like a share; the child's first problem (empty
// when none).
std::string OnAShare(const std::function<std::string()>& check,
                     bool (*behave)() = BehaveLikeAShare) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    std::string problem = behave() ? "" : "no seccomp filter";
    if (problem.empty()) {
      try {
        problem = check();
      } catch (const Failure& f) {
        problem = "failed: " + std::to_string(f.Number()) + " " + f.Description();
      }
    }
    [[maybe_unused]] const auto n = ::write(pipeFds[1], problem.data(), problem.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string said;
  char buf[512];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) said.append(buf, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "the child died: " + std::to_string(status);
  return said;
}

class ShareNamingTest : public ::testing::Test {
 protected:
  ShareNamingTest() : os_(Options()) {}
  LinuxPlatformOptions Options() const {
    return {{{'C', t_.Path() / "c"}}, t_.Path() / "rel", t_.Path() / "lock"};
  }
  // Every name in folder, sorted.
  static std::string Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    std::string all;
    for (const auto& n : names) {
      if (!all.empty()) all.push_back(' ');
      all.append(n);
    }
    return all;
  }

  TempDir t_;
  LinuxPlatform os_;
};

// Neither the flag nor a link: the name is still taken only where no entry has it, the copy is
// whole under it, and nothing but the backups is left.
TEST_F(ShareNamingTest, WithoutNoReplaceRenameOrLinkABackupStillNeverOverwrites) {
  const std::string data(1 << 20, 'i');
  t_.File("c/Trellan.mde", data);
  const fs::path back = t_.Folder("c/Back");
  t_.File("c/Back/TrellanBak.mde", "earlier");
  EXPECT_EQ(
      OnAShare([&]() -> std::string {
        if (os_.LinkFileNew("C:\\Trellan.mde", "C:\\Back\\X.mde") != FileSystem::Link::Refused)
          return "a link was given";
        auto copy = os_.StartCopy("C:\\Trellan.mde", "C:\\Back\\TrellanBak.mde");
        if (copy->NameNew("C:\\Back\\TrellanBak.mde")) return "took a taken name";
        if (ReadFile(back / "TrellanBak.mde") != "earlier") return "overwrote a backup";
        if (!copy->NameNew("C:\\Back\\TrellanBak1.mde")) return "a free name not taken";
        copy.reset();
        // A second copy, named at once.
        if (os_.StartCopy("C:\\Trellan.mde", "C:\\Back\\TrellanBak1.mde")
                ->NameNew("C:\\Back\\TrellanBak1.mde"))
          return "a second copy took a taken name";
        if (!os_.StartCopy("C:\\Trellan.mde", "C:\\Back\\TrellanBak2.mde")
                 ->NameNew("C:\\Back\\TrellanBak2.mde"))
          return "a second copy did not take a free name";
        return "";
      }),
      "");
  EXPECT_EQ(Listing(back), "TrellanBak.mde TrellanBak1.mde TrellanBak2.mde");
  EXPECT_EQ(ReadFile(back / "TrellanBak.mde"), "earlier");
  EXPECT_EQ(ReadFile(back / "TrellanBak1.mde"), data);
  EXPECT_EQ(ReadFile(back / "TrellanBak2.mde"), data);
}

// A share that refuses every write may answer the backup folder's mkdir with "exists" while the
// folder is not there: the failure names the refusal.
TEST_F(ShareNamingTest, ABackupFolderARefusingShareWillNotMakeSaysWhy) {
  t_.Folder("c/rel");
  EXPECT_EQ(OnAShare(
                [&]() -> std::string {
                  try {
                    os_.MakeFolder("C:\\rel\\Back202701031200");
                  } catch (const Failure& f) {
                    return std::to_string(f.Number());
                  }
                  return "made";
                },
                BehaveLikeAReadOnlyShare),
            std::to_string(error::PermissionDenied));
  EXPECT_EQ(Listing(t_.Path() / "c/rel"), "");
}

// Sets a file's change time to seconds before now.
void Age(const fs::path& file, std::time_t seconds) {
  const timeval then[2] = {{std::time(nullptr) - seconds, 0}, {std::time(nullptr) - seconds, 0}};
  ASSERT_EQ(::utimes(file.c_str(), then), 0);
}

// Whose temporary file or name lock the clean-up removes: this machine's user's at once (one
// run per user and machine, and it is over), anyone else's only once far older than any update.
TEST_F(ShareNamingTest, CleanUpRemovesOnlyWhatIsCertainlyDead) {
  const host::TempOwner self = host::ThisRun();
  host::TempOwner otherHost = self;
  otherHost.host += "x";
  host::TempOwner otherUser = self;
  otherUser.uid += 1;
  host::TempOwner earlierRun = self;
  earlierRun.pid += 1;
  const std::time_t old = host::kAbandonedAfterSeconds + 3600;
  const struct {
    std::string name, bytes;
    std::time_t age;
    bool removed;
  } cases[] = {
      {host::TemporaryName(self, "aaaaaa"), "part", 0, true},
      {host::TemporaryName(earlierRun, "bbbbbb"), "part", 0, true},
      {host::TemporaryName(otherHost, "cccccc"), "part", 0, false},
      {host::TemporaryName(otherUser, "dddddd"), "part", 0, false},
      {host::TemporaryName(otherHost, "eeeeee"), "part", old, true},
      {host::TemporaryName(otherHost, "ffffff"), "part", 3600, false},
      // An earlier version's name says no owner.
      {".TnUpdater-copy-gGgGgG", "part", 0, false},
      {".TnUpdater-copy-hHhHhH", "part", old, true},
      // A marker's text in a file of a backup's name is that file's business.
      {"TrellanBak.mde", host::ReservationText(earlierRun), old, false},
      {"TrellanBak6.mde", "a backup", old, false},
  };
  for (const auto& c : cases) Age(t_.File("c/rel/Back202612180905/" + c.name, c.bytes), c.age);
  os_.RemoveTemporaryFiles("C:\\rel");
  for (const auto& c : cases) {
    EXPECT_EQ(!fs::exists(t_.Path() / "c/rel/Back202612180905" / c.name), c.removed) << c.name;
  }
  // A name's lock: a folder holding the line naming its run (or, cut short sooner, nothing).
  const struct {
    std::string name;
    std::optional<std::string> owner;
    std::time_t age;
    bool extra, removed;
  } locks[] = {
      {host::NameLock("TrellanBak1.mde"), host::ReservationText(earlierRun), 0, false, true},
      {host::NameLock("TrellanBak2.mde"), host::ReservationText(otherHost), 0, false, false},
      {host::NameLock("TrellanBak3.mde"), host::ReservationText(otherHost), old, false, true},
      {host::NameLock("TrellanBak4.mde"), std::nullopt, 3600, false, false},
      {host::NameLock("TrellanBak5.mde"), std::nullopt, old, false, true},
      {host::NameLock("TrellanBak7.mde"), host::ReservationText(earlierRun), 0, true, false},
  };
  for (const auto& l : locks) {
    const fs::path dir = t_.Folder("c/rel/Back202612180905/" + l.name);
    if (l.owner) Age(t_.File(dir / host::kNameLockOwner, *l.owner), l.age);
    if (l.extra) t_.File(dir / "TrellanBak7.mde", "someone's");
    Age(dir, l.age);
  }
  os_.RemoveTemporaryFiles("C:\\rel");
  for (const auto& l : locks) {
    EXPECT_EQ(!fs::exists(t_.Path() / "c/rel/Back202612180905" / l.name), l.removed) << l.name;
  }
  // The server's clock was asked through a file of its own, gone again.
  std::size_t kept = 0;
  for (const auto& c : cases) kept += c.removed ? 0 : 1;
  for (const auto& l : locks) kept += l.removed ? 0 : 1;
  EXPECT_EQ(static_cast<std::size_t>(
                std::distance(fs::directory_iterator(t_.Path() / "c/rel/Back202612180905"), {})),
            kept);
}

TEST(TempNames, OwnerRoundTripsAndOddNamesHaveNone) {
  const host::TempOwner o{"ws-07.praxis.local", 1000, 4242};
  const std::string name = host::TemporaryName(o, "Ab12Cd");
  EXPECT_EQ(name, ".TnUpdater-copy-1000.4242.ws_07.praxis.local-Ab12Cd");
  const auto back = host::OwnerOfTemporary(name);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->host, "ws_07.praxis.local");
  EXPECT_EQ(back->uid, 1000u);
  EXPECT_EQ(back->pid, 4242u);
  EXPECT_TRUE(host::IsTemporaryName(name));
  EXPECT_TRUE(host::IsTemporaryName(".TnUpdater-copy-Ab12Cd"));
  for (const char* odd : {".TnUpdater-copy-1000.4242.-Ab12Cd", ".TnUpdater-copy-x.1.h-Ab12Cd",
                          ".TnUpdater-copy-1.2.h-Ab12C", ".TnUpdater-copy-1.2.h-h-Ab12Cd",
                          ".TnUpdater-copy-toolong1", "TnUpdater-copy-1.2.h-Ab12Cd"}) {
    EXPECT_FALSE(host::OwnerOfTemporary(odd)) << odd;
  }
  EXPECT_TRUE(host::OwnerOfReservation(host::ReservationText(o)));
  EXPECT_TRUE(host::IsNameLock(host::NameLock("TrellanBak.mde")));
  EXPECT_FALSE(host::IsNameLock(host::NameLock("")));
  EXPECT_FALSE(host::OwnerOfReservation("TnUpdater reservation 1.2.h"));
}

}  // namespace
}  // namespace tn::platform
