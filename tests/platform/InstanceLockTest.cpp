#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "CaseNames.h"
#include "Files.h"
#include "UserProcess.h"
#include "platform/linux/InstanceLock.h"

namespace tn::platform::host {
namespace {

namespace fs = std::filesystem;
using tn::test::kOtherUser;
using tn::test::kTestUser;
using tn::test::TempDir;
using tn::test::UserProcess;

std::string Outcome(InstanceLock& lock) {
  if (lock.HeldElsewhere()) return "held";
  return lock.Problem().empty() ? "locked" : "refused: " + lock.Problem();
}

// A process that starts as an instance of the program does: it tries the lock, says how it
// fared and keeps what it took while it lives.
std::function<std::string()> Instance(LockPlaces places) {
  return [places] {
    auto* lock = new InstanceLock(places);  // lives as long as the process
    return Outcome(*lock);
  };
}

TEST(InstanceLock, HeldWhileTheHolderLivesAndFreedWhenItDies) {
  TempDir t;
  const LockPlaces places(t.Path() / "TnUpdater.lock");
  {
    UserProcess holder(::getuid(), Instance(places));
    ASSERT_EQ(holder.Answer(), "locked");
    InstanceLock second(places);
    EXPECT_TRUE(second.HeldElsewhere());
    EXPECT_TRUE(second.HeldElsewhere()) << "the answer must not change within a run";
    EXPECT_EQ(second.Problem(), "");
  }
  // Killed, not ended politely: the kernel lets go of the lock all the same.
  InstanceLock third(places);
  EXPECT_FALSE(third.HeldElsewhere());
  EXPECT_EQ(third.Problem(), "");
  InstanceLock fourth(places);
  EXPECT_TRUE(fourth.HeldElsewhere()) << "the first to take it holds it";
}

TEST(InstanceLock, APlaceThatCannotBeHadIsNamedWithTheReason) {
  InstanceLock lock(fs::path("/nonexistent-folder/TnUpdater.lock"));
  EXPECT_FALSE(lock.HeldElsewhere());
  EXPECT_EQ(lock.Problem(), "/nonexistent-folder: no such folder");
}

// A desktop session, an ssh login and a cron job have different environments; all three must
// find the same places.
TEST(InstanceLock, OnePlacePerUserWhateverTheEnvironment) {
  const auto first = InstanceLock::DefaultPlaces().list;
  for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR", "HOME"}) {
    for (const char* value : {"/run/user/elsewhere", "", static_cast<const char*>(nullptr)}) {
      tn::test::ScopedEnv env(variable, value);
      const auto now = InstanceLock::DefaultPlaces().list;
      ASSERT_EQ(now.size(), first.size()) << variable;
      for (std::size_t i = 0; i < now.size(); ++i) EXPECT_EQ(now[i].file, first[i].file);
    }
  }
  const std::string uid = std::to_string(::getuid());
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].file, fs::path("/tmp/TnUpdater-" + uid + "/TnUpdater.lock"));
  EXPECT_TRUE(first[0].makeFolder);
  EXPECT_EQ(first[1].file, fs::path("/run/user/" + uid + "/TnUpdater.lock"));
  EXPECT_FALSE(first[1].makeFolder) << "the runtime folder is the system's to make";
}

// The places of one test: a folder standing for /tmp (sticky, everyone may write) and one for
// /run/user, the user's files elsewhere.
struct Layout {
  uid_t user;
  fs::path tmp, run, old, folder, file, runtime, userFile, userFolder;
};

enum class Who { Other, User, Root };

struct Step {
  Who who;
  std::function<std::string(const Layout&)> act;  // an empty answer: done
};

struct LockCase {
  const char* name;
  std::vector<Step> before = {};   // before the first start; the processes stay until the case ends
  std::vector<Step> between = {};  // after the first start, before the second
  bool runtimeFolder = false;      // the user's runtime folder is there
  bool smallTmp = false;           // the folder standing for /tmp is a tmpfs of 8 inodes
  // Expected: the reason the message gives, with {old}, {folder}, {file} for the paths; null: the
  // first start locks and the second finds it held.
  const char* refused = nullptr;
};

std::string Errno(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// Opens the entry and holds an exclusive lock on it; the file stays open as long as the process.
std::string Hold(const fs::path& p) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Errno("open to hold");
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? "" : Errno("flock");
}

std::string Ok(int rc, const char* what) {
  return rc == 0 ? "" : Errno(what);
}

std::string MakeFile(const fs::path& p, mode_t mode) {
  const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return Errno("create");
  ::close(fd);
  return Ok(::chmod(p.c_str(), mode), "chmod");
}

// The user's own private folder and lock file, as an earlier run left them.
std::string EarlierRun(const Layout& l) {
  if (::mkdir(l.folder.c_str(), 0700) != 0) return Errno("mkdir");
  return MakeFile(l.file, 0600);
}

std::vector<LockCase> LockCases() {
  const auto other = [](std::function<std::string(const Layout&)> f) {
    return Step{Who::Other, std::move(f)};
  };
  const auto user = [](std::function<std::string(const Layout&)> f) {
    return Step{Who::User, std::move(f)};
  };
  // A hard link of the user's file: root makes it (fs.protected_hardlinks keeps another user
  // from it where set; elsewhere they can), the other user opens it and holds it.
  const auto linkOfUsersFile = [](fs::path Layout::*at) {
    return std::vector<Step>{
        {Who::Root,
         [at](const Layout& l) { return Ok(::link(l.userFile.c_str(), (l.*at).c_str()), "link"); }},
        {Who::Other, [at](const Layout& l) { return Hold(l.*at); }}};
  };
  std::vector<LockCase> c;
  // What another user can leave where the lock once was: none of it concerns the lock now.
  c.push_back({.name = "another user's file at the old place, held",
               .before = {other([](const Layout& l) {
                 const std::string made = MakeFile(l.old, 0644);
                 return made.empty() ? Hold(l.old) : made;
               })}});
  c.push_back({.name = "a symlink at the old place",
               .before = {other([](const Layout& l) {
                 return Ok(::symlink(l.userFile.c_str(), l.old.c_str()), "symlink");
               })}});
  c.push_back({.name = "a folder at the old place", .before = {other([](const Layout& l) {
                                                      return Ok(::mkdir(l.old.c_str(), 0777),
                                                                "mkdir");
                                                    })}});
  c.push_back({.name = "a FIFO at the old place", .before = {other([](const Layout& l) {
                                                    return Ok(::mkfifo(l.old.c_str(), 0666),
                                                              "mkfifo");
                                                  })}});
  c.push_back({.name = "a hard link of the user's file at the old place, held",
               .before = linkOfUsersFile(&Layout::old)});

  // The same where the private folder goes: refused, saying why, unless the runtime folder
  // gives a lock all the same.
  c.push_back({.name = "another user's folder at the new place",
               .before = {other(
                   [](const Layout& l) { return Ok(::mkdir(l.folder.c_str(), 0777), "mkdir"); })},
               .refused = "{folder}: belongs to another user (uid 4242)"});
  c.push_back({.name = "another user's file at the new place, held",
               .before = {other([](const Layout& l) {
                 const std::string made = MakeFile(l.folder, 0644);
                 return made.empty() ? Hold(l.folder) : made;
               })},
               .refused = "{folder}: is not a folder"});
  c.push_back({.name = "a symlink at the new place to a private folder of the user",
               .before = {other([](const Layout& l) {
                 return Ok(::symlink(l.userFolder.c_str(), l.folder.c_str()), "symlink");
               })},
               .refused = "{folder}: is a symbolic link"});
  c.push_back({.name = "a FIFO at the new place",
               .before = {other(
                   [](const Layout& l) { return Ok(::mkfifo(l.folder.c_str(), 0666), "mkfifo"); })},
               .refused = "{folder}: is not a folder"});
  c.push_back({.name = "a hard link of the user's file at the new place, held",
               .before = linkOfUsersFile(&Layout::folder),
               .refused = "{folder}: is not a folder"});
  c.push_back({.name = "another user's folder at the new place, the runtime folder there",
               .before = {other(
                   [](const Layout& l) { return Ok(::mkdir(l.folder.c_str(), 0777), "mkdir"); })},
               .runtimeFolder = true});
  // The other user frees the name after the first start: the second one, which can use it,
  // still meets the first in the runtime folder.
  c.push_back(
      {.name = "the new place taken at the first start, freed before the second",
       .before = {other(
           [](const Layout& l) { return Ok(::mkdir(l.folder.c_str(), 0700), "mkdir"); })},
       .between = {other([](const Layout& l) { return Ok(::rmdir(l.folder.c_str()), "rmdir"); })},
       .runtimeFolder = true});

  // In the private folder only the user can have put these; each is refused all the same.
  const auto inFolder = [&](std::function<std::string(const Layout&)> f) {
    return std::vector<Step>{user([f](const Layout& l) {
      return ::mkdir(l.folder.c_str(), 0700) == 0 ? f(l) : Errno("mkdir");
    })};
  };
  c.push_back({.name = "a symlink as the lock file",
               .before = inFolder([](const Layout& l) {
                 return Ok(::symlink(l.userFile.c_str(), l.file.c_str()), "symlink");
               }),
               .refused = "{file}: is a symbolic link"});
  c.push_back({.name = "a folder as the lock file",
               .before = inFolder(
                   [](const Layout& l) { return Ok(::mkdir(l.file.c_str(), 0700), "mkdir"); }),
               .refused = "{file}: is a folder"});
  c.push_back({.name = "a FIFO as the lock file",
               .before = inFolder(
                   [](const Layout& l) { return Ok(::mkfifo(l.file.c_str(), 0600), "mkfifo"); }),
               .refused = "{file}: is not a plain file"});
  c.push_back({.name = "the user's own lock file with mode 000",
               .before = inFolder([](const Layout& l) { return MakeFile(l.file, 0); }),
               .refused = "{file}: Permission denied"});
  c.push_back({.name = "the lock file with a second name",
               .before = inFolder([](const Layout& l) {
                 const std::string made = MakeFile(l.file, 0600);
                 if (!made.empty()) return made;
                 return Ok(::link(l.file.c_str(), (l.userFolder / "again").c_str()), "link");
               }),
               .refused = "{file}: has 2 names (hard links)"});
  c.push_back({.name = "a lock file readable by others is made the user's alone",
               .before = inFolder([](const Layout& l) { return MakeFile(l.file, 0644); })});
  c.push_back({.name = "the user's own folder open to others is made the user's alone",
               .before = {user([](const Layout& l) {
                 return Ok(::mkdir(l.folder.c_str(), 0700) || ::chmod(l.folder.c_str(), 0777),
                           "mkdir");
               })}});

  // A full /tmp: no folder can be made there, so there is no lock to take; one made by an
  // earlier run still serves.
  const auto fill = Step{Who::Root, [](const Layout& l) {
                           for (int i = 0; i < 64; ++i) {
                             const fs::path f = l.tmp / ("fill" + std::to_string(i));
                             const int fd = ::open(f.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                             if (fd < 0) return errno == ENOSPC ? std::string() : Errno("fill");
                             ::close(fd);
                           }
                           return std::string("the small /tmp never filled");
                         }};
  c.push_back({.name = "a full /tmp",
               .before = {fill},
               .smallTmp = true,
               .refused = "{folder}: No space left on device"});
  c.push_back({.name = "a full /tmp, the private folder made by an earlier run",
               .before = {user(EarlierRun), fill},
               .smallTmp = true});
  return c;
}

void PrintTo(const LockCase& c, std::ostream* os) {
  *os << c.name;
}

class InstanceLockCases : public ::testing::TestWithParam<LockCase> {};

bool NeedsRoot(const LockCase& c) {
  for (const auto* steps : {&c.before, &c.between})
    for (const auto& s : *steps)
      if (s.who != Who::User) return true;
  return c.smallTmp || c.runtimeFolder;
}

std::string Filled(std::string text, const Layout& l) {
  const std::pair<std::string, std::string> keys[] = {
      {"{old}", l.old.string()}, {"{folder}", l.folder.string()}, {"{file}", l.file.string()}};
  for (const auto& [key, value] : keys)
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key))
      text.replace(at, key.size(), value);
  return text;
}

// Runs the case in a process of its own (its mounts stay there): the steps, then two starts of
// the user's program, each a process; the answers of both starts.
std::string RunCase(const LockCase& c, const Layout& l) {
  const auto uidOf = [&](Who who) {
    return who == Who::Other ? kOtherUser : who == Who::User ? l.user : ::geteuid();
  };
  return tn::test::AsUser(::geteuid(), [&]() -> std::string {
    if (c.smallTmp) {
      if (::unshare(CLONE_NEWNS) != 0 ||
          ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount("tmpfs", l.tmp.c_str(), "tmpfs", 0, "size=64k,nr_inodes=8,mode=1777") != 0) {
        return Errno("setup: a small tmpfs");
      }
    }
    if (c.runtimeFolder && (::mkdir(l.runtime.c_str(), 0700) != 0 ||
                            ::chown(l.runtime.c_str(), l.user, l.user) != 0)) {
      return Errno("setup: the runtime folder");
    }
    const auto places = InstanceLock::PlacesUnder(l.tmp, l.run, l.user);
    std::vector<std::unique_ptr<UserProcess>> steps;
    const auto run = [&](const std::vector<Step>& list) -> std::string {
      for (const auto& s : list) {
        steps.push_back(std::make_unique<UserProcess>(uidOf(s.who), [&] { return s.act(l); }));
        if (!steps.back()->Answer().empty()) return "setup: " + steps.back()->Answer();
      }
      return "";
    };
    if (auto failed = run(c.before); !failed.empty()) return failed;
    UserProcess first(l.user, Instance(places));
    if (auto failed = run(c.between); !failed.empty()) return failed;
    UserProcess second(l.user, Instance(places));
    return first.Answer() + '\x1e' + second.Answer();
  });
}

TEST_P(InstanceLockCases, EndsLockedOrSaidNeverTwice) {
  const LockCase& c = GetParam();
  const bool root = tn::test::CanActAsOthers();
  if (NeedsRoot(c) && !root) {
    GTEST_SKIP() << "needs root: to act as a second user (uid " << kOtherUser
                 << "), to mount a small tmpfs or to make a runtime folder";
  }
  TempDir t;
  // As root the program's user is one of its own, so the other user and the modes count.
  Layout l;
  l.user = root ? kTestUser : ::getuid();
  l.tmp = t.Folder("tmp");
  l.run = t.Folder("run");
  l.old = l.tmp / ("TnUpdater-" + std::to_string(l.user) + ".lock");
  l.folder = l.tmp / ("TnUpdater-" + std::to_string(l.user));
  l.file = l.folder / "TnUpdater.lock";
  l.runtime = l.run / std::to_string(l.user);
  l.userFolder = t.Folder("user");
  l.userFile = t.File("user/notes", "the user's own");
  ASSERT_EQ(::chmod(t.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(l.tmp.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(l.userFolder.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(l.userFile.c_str(), 0644), 0);
  if (root) {
    ASSERT_EQ(::chown(l.userFolder.c_str(), l.user, l.user), 0);
    ASSERT_EQ(::chown(l.userFile.c_str(), l.user, l.user), 0);
  }

  const std::string answers = RunCase(c, l);
  ASSERT_EQ(answers.rfind("setup", 0), std::string::npos) << answers;
  const auto split = answers.find('\x1e');
  ASSERT_NE(split, std::string::npos) << answers;
  const std::string first = answers.substr(0, split), second = answers.substr(split + 1);
  EXPECT_FALSE(first == "locked" && second == "locked") << "two instances ran at once";
  if (c.refused) {
    // Each place named, with its reason: the runtime folder is missing in these cases.
    const std::string said =
        "refused: " + Filled(c.refused, l) + "\n" + l.runtime.string() + ": no such folder";
    EXPECT_EQ(first, said);
    EXPECT_EQ(second, said);
  } else {
    EXPECT_EQ(first, "locked");
    EXPECT_EQ(second, "held");
    if (!c.runtimeFolder && !c.smallTmp) {  // else the folder is not this process's to see
      struct stat st {};
      ASSERT_EQ(::lstat(l.folder.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0700u) << "only the user may use the lock's folder";
      ASSERT_EQ(::lstat(l.file.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u) << "only the user may open the lock file";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Found, InstanceLockCases, ::testing::ValuesIn(LockCases()),
                         test::ByCaseName());

}  // namespace
}  // namespace tn::platform::host
