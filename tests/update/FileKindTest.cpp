// What stands at the update's paths must be what it takes it for: each front-end, release file
// and support database a regular file (a FIFO, a device or a folder in one's place is refused at
// once, naming it, before anything changes), and the backup folder a real folder (a link in its
// place, another user's to a folder of theirs, is refused, and nothing goes through it).
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "Deadline.h"
#endif

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "Scenario.h"
#include "base/Failure.h"

namespace tn::test {
namespace {

namespace fs = std::filesystem;

enum class Planted { Fifo, Device, Folder, FolderLink };

// Something that is no regular file in the place of a file of the workstation (or, for a folder
// link, in the place of a folder: a link to target).
void Plant(const fs::path& at, Planted what, [[maybe_unused]] const fs::path& target = {}) {
  fs::remove_all(at);
#ifdef _WIN32
  // A Windows program under Wine cannot make the host's FIFOs, devices and links (starting the
  // host's mkfifo or ln from a test program hangs now and then); the end-to-end run under Wine
  // plants them from the host's side.
  ASSERT_EQ(what, Planted::Folder);
  fs::create_directory(at);
#else
  switch (what) {
    case Planted::Fifo:
      ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
      break;
    case Planted::Device:  // endless: a copy of it would fill the disk
      fs::create_symlink("/dev/zero", at);
      break;
    case Planted::Folder:
      fs::create_directory(at);
      break;
    case Planted::FolderLink:
      fs::create_directory_symlink(target, at);
      break;
  }
#endif
}

// Runs act, with a deadline where a child process can run it (a call that blocks then fails the
// test instead of hanging it); nothing when it did not answer in time. The Windows build's cases
// (folders only) run in this process.
std::optional<std::string> Answer(const std::function<std::string()>& act) {
#ifdef _WIN32
  return act();
#else
  return AnswerWithin(20, act);
#endif
}

struct KindCase {
  const char* name;
  const char* path;  // a workstation path; "release:NAME" for the release's Update folder
  Planted planted;
};

std::string PathOf(const Workstation& ws, const KindCase& c) {
  const std::string p = c.path;
  if (p.starts_with("release:")) return ws.AppPath() + "\\update\\" + p.substr(8);
  return p;
}

class FileKindTest : public ::testing::TestWithParam<std::tuple<std::string, KindCase>> {};

// Each case is refused at once with the path and nothing changed: the installed front-end, the
// support databases, no backup, no staging file, no message. The update runs in a child process
// with a deadline, so an open that blocks on a FIFO fails the case instead of hanging it.
TEST_P(FileKindTest, RefusedAtOnceWithNothingChanged) {
  const auto& [backendName, c] = GetParam();
  auto backend = MakeBackend(backendName);
  Harness h(*backend);
  Build(h, {});
  const std::string path = PathOf(h.ws, c);
  const std::string main = h.ws.Fingerprint(paths::Main);
  const fs::path host = h.ws.HostPath(path);
  Plant(host, c.planted);
  if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
  const auto answer = Answer([&] {
    const auto ended = h.Click(true);
    std::string said = ended ? std::to_string(ended->number) + " " + ended->description : "ran";
    for (const auto& m : h.platform.Messages()) said += "\nmessage: " + m.text;
    return said;
  });
  ASSERT_TRUE(answer) << "the update blocked on " << path;
  EXPECT_EQ(*answer,
            "75 Path/File access error: " + path + " is not a regular file; nothing was changed.");

  const auto kept = [&](const char* file, const std::string& fingerprintOrBytes, bool bytes) {
    if (h.ws.HostPath(file) == host) return;  // the planted entry itself
    EXPECT_EQ(bytes ? h.ws.Bytes(file) : h.ws.Fingerprint(file), fingerprintOrBytes) << file;
  };
  kept(paths::Main, main, false);
  kept(paths::Opt, kOldOpt, true);
  kept(paths::Temp, kOldTemp, true);
  std::error_code ec;
  EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(host, ec)))
      << "the planted entry was replaced";
  EXPECT_TRUE(h.ws.BackupNames().empty());
  for (const char* file : {paths::Main, paths::Opt, paths::Temp})
    EXPECT_FALSE(h.ws.Exists(std::string(file) + ".new")) << file;
}

std::vector<KindCase> KindCases() {
  const struct {
    const char* name;
    const char* path;
  } places[] = {
      {"InstalledFrontEnd", paths::Main},   {"ReleaseFrontEnd", "release:Trellan.mde"},
      {"ReleaseOpt", "release:OPT.MDB"},    {"InstalledOpt", paths::Opt},
      {"ReleaseTemp", "release:TNTMP.MDB"}, {"InstalledTemp", paths::Temp},
  };
  const struct {
    const char* name;
    Planted what;
  } kinds[] = {
#ifndef _WIN32
      {"Fifo", Planted::Fifo},
      {"Device", Planted::Device},
#endif
      {"Folder", Planted::Folder}};
  static std::vector<std::string> names;  // the cases keep pointers into it
  names.reserve(std::size(places) * std::size(kinds));
  std::vector<KindCase> cases;
  for (const auto& p : places) {
    for (const auto& k : kinds) {
      names.push_back(std::string(p.name) + k.name);
      cases.push_back({names.back().c_str(), p.path, k.what});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, FileKindTest,
                         ::testing::Combine(::testing::ValuesIn(BackendNames()),
                                            ::testing::ValuesIn(KindCases())),
                         BackendCaseName());

// Links are the host's: on Linux only (the end-to-end run under Wine plants one for the Windows
// build).
#ifndef _WIN32
// The usual workstation on the text database (its backup as a copy where copied, else as a second
// name), and a folder beside the installation that another user keeps, for the backup folder to
// be swapped for a link to; that folder goes again at the end.
struct BackupFolderCase : OnTextDb {
  explicit BackupFolderCase(bool copied) {
    if (copied) h.plan.RefuseLinks();
    Build(h, {});
    main = h.ws.Fingerprint(paths::Main);
    back = h.ws.HostPath(h.ws.BackPath());
    theirs = back.parent_path().parent_path() / "theirs";
    fs::create_directory(theirs);
  }
  ~BackupFolderCase() {
    std::error_code ec;
    fs::remove_all(theirs, ec);
  }
  std::string main;  // the installed front-end's fingerprint
  fs::path back;     // the backup folder on the host
  fs::path theirs;
};

// The backup folder replaced, after start-up made it, by a link to a folder another user keeps
// (or by a file): the update is refused before the backup, naming the folder; nothing reaches
// the link's folder and the installation is as it was.
TEST(BackupFolderKind, ALinkInItsPlaceIsRefusedAndNotFollowed) {
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link to another folder" : "a file");
    for (const bool copied : {false, true}) {
      SCOPED_TRACE(copied ? "backup as a copy" : "backup as a second name");
      BackupFolderCase c(copied);
      fs::remove_all(c.back);
      if (link)
        Plant(c.back, Planted::FolderLink, c.theirs);
      else
        WriteFile(c.back, "not a folder");
      if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;

      const auto ended = c.h.Click(true);
      ASSERT_TRUE(ended) << "the update ran through the link";
      EXPECT_EQ(ended->number, error::PathFileAccess);
      EXPECT_EQ(ended->description,
                "Path/File access error: " + c.h.ws.BackPath() +
                    " is not a folder of its own (a link, or no folder at all); no backup is made "
                    "there.");
      EXPECT_TRUE(fs::is_empty(c.theirs)) << "something was written through the link";
      EXPECT_EQ(c.h.ws.Fingerprint(paths::Main), c.main);
      EXPECT_FALSE(c.h.ws.Exists(std::string(paths::Main) + ".new"));
      EXPECT_EQ(c.h.ws.Bytes(paths::Opt), kOldOpt);
      EXPECT_EQ(c.h.ws.Bytes(paths::Temp), kOldTemp);
    }
  }
}

// Swapped for a link only after the backup was started (a copy on its way, or a second name
// about to be made): the backup is not named through it.
TEST(BackupFolderKind, ASwapWhileTheNewFrontEndIsStagedIsRefused) {
  for (const bool copied : {false, true}) {
    SCOPED_TRACE(copied ? "backup as a copy" : "backup as a second name");
    BackupFolderCase c(copied);
    const fs::path moved = c.back.parent_path() / "moved";
    bool swapped = false;
    // The pump after the backup was started, before the new front-end is staged.
    c.h.platform.onPump = [&] {
      const auto& log = c.h.plan.Entries();
      if (swapped || std::none_of(log.begin(), log.end(),
                                  [](const std::string& e) { return e.starts_with("CanLink"); }))
        return;
      fs::rename(c.back, moved);
      Plant(c.back, Planted::FolderLink, c.theirs);
      swapped = true;
    };
    const auto ended = c.h.Click(true);
    ASSERT_TRUE(swapped);
    ASSERT_TRUE(ended) << "the update ran through the link";
    EXPECT_EQ(ended->number, error::PathFileAccess);
    EXPECT_NE(ended->description.find(c.h.ws.BackPath() + " is not a folder of its own"),
              std::string::npos)
        << ended->description;
    EXPECT_TRUE(fs::is_empty(c.theirs)) << "something was written through the link";
    EXPECT_EQ(c.h.ws.Fingerprint(paths::Main), c.main);
  }
}

#endif

}  // namespace
}  // namespace tn::test
