#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <ctime>
#include <map>
#include <optional>

#include "TempTree.h"
#include "platform/Failure.h"
#include "platform/linux/LinuxPlatform.h"

namespace tn::platform {
namespace {

namespace fs = std::filesystem;
using tn::testing::ReadAll;
using tn::testing::TempTree;

// A workstation of its own: C: and the program folder live in a temporary tree.
class LinuxPlatformTest : public ::testing::Test {
 protected:
  LinuxPlatformTest() : os_(Options()) {}

  LinuxPlatformOptions Options() const {
    return {{{'C', t_.Root() / "c"}, {'P', "/proc"}}, t_.Root() / "rel", t_.Root() / "lock"};
  }
  fs::path C(const std::string& rel) const { return t_.Root() / "c" / rel; }

  // The number of the failure f throws, 0 when it throws none.
  template <typename F>
  static int FailureNumber(F&& f, std::string* description = nullptr) {
    try {
      f();
    } catch (const Failure& e) {
      if (description) *description = e.Description();
      return e.Number();
    }
    return 0;
  }

  // Files a failed copy might have left in a folder.
  static std::vector<std::string> Leftovers(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string n = e.path().filename().string();
      if (n.rfind(".TnUpdater", 0) == 0) names.push_back(n);
    }
    return names;
  }

  TempTree t_;
  LinuxPlatform os_;
};

TEST_F(LinuxPlatformTest, AppPathIsTheProgramFolderOnTheRootDrive) {
  std::string expected = "Z:";
  for (const auto& part : (t_.Root() / "rel").relative_path()) expected += "\\" + part.string();
  EXPECT_EQ(os_.AppPath(), expected);
  EXPECT_EQ(os_.Drives().at('Z'), fs::path("/"));
}

// Local time, month and year counted from 1 (the backup folder's stamp depends on it).
TEST_F(LinuxPlatformTest, NowIsLocalTime) {
  const auto local = [](std::time_t t) {
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return std::array<int, 6>{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                              tm.tm_hour,        tm.tm_min,     tm.tm_sec};
  };
  const std::time_t before = std::time(nullptr);
  const LocalTime now = os_.Now();
  const std::time_t after = std::time(nullptr);
  const std::array<int, 6> got{now.year, now.month, now.day, now.hour, now.minute, now.second};
  EXPECT_TRUE(got == local(before) || got == local(after));
}

TEST_F(LinuxPlatformTest, FileAndEntryExistence) {
  t_.File("c/Trellan/Trellan.mde");
  t_.File("c/Trellan/.Dotted.mde");
  t_.Folder("c/Trellan/Supplier");
  t_.Folder("c/Trellan/.HiddenFolder");
  const struct {
    const char* name;
    const char* attrib;
  } marked[] = {{"Hidden.mde", "0x2"}, {"System.mde", "0x4"}, {"Archive.mde", "0x20"}};
  for (const auto& m : marked) {
    if (!tn::testing::SetDosAttrib(t_.File(std::string("c/Trellan/") + m.name), m.attrib)) {
      GTEST_SKIP() << "this file system keeps no user extended attributes";
    }
  }
  struct Case {
    const char* path;
    bool file;
    bool entry;
  } cases[] = {
      {"C:\\Trellan\\Trellan.mde", true, true},   {"c:\\TRELLAN\\trellan.MDE", true, true},
      {"C:/Trellan/Trellan.mde", true, true},     {"C:\\Trellan\\Archive.mde", true, true},
      {"C:\\Trellan\\Hidden.mde", false, false},  {"C:\\Trellan\\System.mde", false, false},
      {"C:\\Trellan\\.Dotted.mde", false, false}, {"C:\\Trellan\\Supplier", false, true},
      {"C:\\Trellan\\supplier\\", false, true},   {"C:\\Trellan\\.HiddenFolder", false, true},
      {"C:\\Trellan\\Missing.mde", false, false}, {"C:\\Nowhere\\Trellan.mde", false, false},
      {"Q:\\Trellan\\Trellan.mde", false, false}, {"Trellan.mde", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(os_.FileExists(c.path), c.file);
    EXPECT_EQ(os_.EntryExists(c.path), c.entry);
  }
}

TEST_F(LinuxPlatformTest, NativePathKeepsFoundAndGivenSpellings) {
  t_.File("c/TRELLAN/Trellan.mde");
  EXPECT_EQ(os_.NativePath("C:\\trellan\\TRELLAN.MDE"), C("TRELLAN/Trellan.mde"));
  EXPECT_EQ(os_.NativePath("C:\\trellan\\New.mde"), C("TRELLAN/New.mde"));
  EXPECT_EQ(os_.NativePath("Q:\\x"), fs::path());
}

TEST_F(LinuxPlatformTest, MakeFolder) {
  t_.Folder("c/Trellan/BACK1");
  struct Case {
    const char* path;
    int failure;
    const char* created;  // as it must appear on disk
  } cases[] = {
      {"C:\\trellan\\Back202401021304", 0, "c/Trellan/Back202401021304"},
      {"C:\\Trellan\\back1", error::PathFileAccess, nullptr},
      {"C:\\Trellan\\Missing\\Back", error::PathNotFound, nullptr},
      {"Q:\\Back", error::PathNotFound, nullptr},
      {"C:\\", error::PathFileAccess, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string description;
    EXPECT_EQ(FailureNumber([&] { os_.MakeFolder(c.path); }, &description), c.failure);
    if (c.failure != 0) {
      EXPECT_NE(description.find(c.path), std::string::npos) << description;
    }
    if (c.created) {
      EXPECT_TRUE(fs::is_directory(t_.Root() / c.created));
    }
  }
  EXPECT_FALSE(fs::exists(C("Trellan/Missing")));
}

TEST_F(LinuxPlatformTest, DeleteFile) {
  t_.File("c/Trellan/Trellan.mde");
  t_.Folder("c/Trellan/Supplier");
  struct Case {
    const char* path;
    int failure;
  } cases[] = {
      {"C:\\TRELLAN\\trellan.mde", 0},
      {"C:\\Trellan\\Trellan.mde", error::FileNotFound},  // gone by now
      {"C:\\Trellan\\Supplier", error::FileNotFound},
      {"C:\\Missing\\x.mde", error::FileNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FailureNumber([&] { os_.DeleteFile(c.path); }), c.failure);
  }
  EXPECT_FALSE(fs::exists(C("Trellan/Trellan.mde")));
  EXPECT_TRUE(fs::is_directory(C("Trellan/Supplier")));
}

TEST_F(LinuxPlatformTest, CopyFileCases) {
  const std::string big(3 * 1024 * 1024 + 17, 'q');
  struct Case {
    const char* name;
    const char* source;
    const char* dest;
    int failure;
    const char* destOnDisk;  // where the copy must be (success) or what must be unchanged
    std::string destBefore;  // the destination's bytes before, empty when it is absent
  } cases[] = {
      {"new file takes the given spelling", "C:\\rel\\update\\NEW.mde", "C:\\Trellan\\New.MDE", 0,
       "c/Trellan/New.MDE", ""},
      {"replaces, keeping the spelling found", "C:\\REL\\Update\\Trellan.mde",
       "C:\\trellan\\TRELLAN.MDE", 0, "c/Trellan/Trellan.mde", "old front-end"},
      {"a large file whole", "C:\\rel\\Update\\big.mdb", "C:\\Trellan\\big.mdb", 0,
       "c/Trellan/big.mdb", ""},
      {"missing source", "C:\\rel\\Update\\None.mde", "C:\\Trellan\\x.mde", error::FileNotFound,
       nullptr, ""},
      {"missing destination folder", "C:\\rel\\Update\\Trellan.mde", "C:\\Nowhere\\Trellan.mde",
       error::PathNotFound, nullptr, ""},
      {"destination is a folder", "C:\\rel\\Update\\Trellan.mde", "C:\\Trellan\\Supplier",
       error::PathFileAccess, nullptr, ""},
      {"read-only destination", "C:\\rel\\Update\\Trellan.mde", "C:\\Trellan\\ReadOnly.mde",
       error::PermissionDenied, "c/Trellan/ReadOnly.mde", "kept"},
      {"onto itself", "C:\\rel\\Update\\Trellan.mde", "C:\\REL\\UPDATE\\trellan.mde",
       error::PathFileAccess, "c/rel/Update/Trellan.mde", "new front-end"},
      // procfs reports no size for a file that has content: the size check must see it.
      {"source not of its stated size", "P:\\self\\status", "C:\\Trellan\\status", error::DeviceIO,
       nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    t_.File("c/rel/Update/Trellan.mde", "new front-end");
    t_.File("c/rel/update/NEW.mde", "new file");
    t_.File("c/rel/Update/big.mdb", big);
    t_.Folder("c/Trellan/Supplier");
    t_.File("c/Trellan/Trellan.mde", "old front-end");
    t_.File("c/Trellan/ReadOnly.mde", "kept");
    fs::permissions(C("Trellan/ReadOnly.mde"), fs::perms::owner_read);

    EXPECT_EQ(FailureNumber([&] { os_.CopyFile(c.source, c.dest); }), c.failure);
    if (c.failure == 0) {
      EXPECT_EQ(ReadAll(t_.Root() / c.destOnDisk), ReadAll(os_.NativePath(c.source)));
    } else if (c.destOnDisk) {
      EXPECT_EQ(ReadAll(t_.Root() / c.destOnDisk), c.destBefore);
    } else if (auto target = os_.NativePath(c.dest); !target.empty() && !fs::is_directory(target)) {
      EXPECT_FALSE(fs::exists(target)) << "a failed copy left a file at " << target;
    }
    // One file per name: replacing must not add a second spelling beside the first.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(C("Trellan"))) names.push_back(e.path().filename());
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n == "TRELLAN.MDE"; }),
              0);
    EXPECT_TRUE(Leftovers(C("Trellan")).empty());
    fs::permissions(C("Trellan/ReadOnly.mde"), fs::perms::owner_all);
  }
}

TEST_F(LinuxPlatformTest, CopyCarriesTheHiddenAttribute) {
  const auto src = t_.File("c/rel/Update/Hidden.mde", "h");
  if (!tn::testing::SetDosAttrib(src, "0x2")) GTEST_SKIP() << "no user extended attributes";
  t_.Folder("c/Trellan");
  os_.CopyFile("C:\\rel\\Update\\Hidden.mde", "C:\\Trellan\\Hidden.mde");
  EXPECT_TRUE(fs::exists(C("Trellan/Hidden.mde")));
  EXPECT_FALSE(os_.FileExists("C:\\Trellan\\Hidden.mde"));
}

// A copy the file system cuts short (here by the file-size limit, as a full disk would) is a
// failure, and the destination is left as it was.
TEST_F(LinuxPlatformTest, CopyCutShortFailsAndKeepsTheOldFile) {
  t_.File("c/rel/Update/Trellan.mde", std::string(256 * 1024, 'n'));
  t_.File("c/Trellan/Trellan.mde", "old front-end");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const int n = FailureNumber(
        [&] { os_.CopyFile("C:\\rel\\Update\\Trellan.mde", "C:\\Trellan\\Trellan.mde"); });
    ::_exit(n == error::DiskFull ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut-short copy was not reported as disk full";
  EXPECT_EQ(ReadAll(C("Trellan/Trellan.mde")), "old front-end");
  EXPECT_TRUE(Leftovers(C("Trellan")).empty());
}

}  // namespace
}  // namespace tn::platform

namespace tn::platform {
namespace {

TEST(ForThisProcess, WineDrivesUnderTheSettingsDrives) {
  TempTree t;
  t.Folder("prefix/dosdevices");
  t.Folder("home");
  struct Case {
    const char* name;
    const char* winePrefix;  // null: unset
    std::map<char, std::string> settings;
    std::map<char, fs::path> expected;
  } cases[] = {
      {"WINEPREFIX", "prefix", {}, {{'C', t.Root() / "prefix/dosdevices/c:"}}},
      {"empty WINEPREFIX: the user's own", "", {}, {{'C', t.Root() / "home/.wine/dosdevices/c:"}}},
      {"no WINEPREFIX: the user's own",
       nullptr,
       {},
       {{'C', t.Root() / "home/.wine/dosdevices/c:"}}},
      {"settings win; a relative folder is the program's",
       "prefix",
       {{'C', "/srv/trellan-c"}, {'D', "data"}},
       {{'C', "/srv/trellan-c"}, {'D', ExecutableFolder() / "data"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A relative WINEPREFIX of the table lives in the tree; "" stays empty.
    const std::string prefix =
        c.winePrefix && *c.winePrefix ? (t.Root() / c.winePrefix).string() : std::string();
    tn::testing::ScopedEnv wine("WINEPREFIX", c.winePrefix ? prefix.c_str() : nullptr);
    tn::testing::ScopedEnv home("HOME", (t.Root() / "home").c_str());
    Settings settings;
    settings.drives = c.settings;
    const LinuxPlatformOptions o = LinuxPlatform::ForThisProcess(settings);
    EXPECT_EQ(o.drives, (host::DriveMap(c.expected.begin(), c.expected.end())));
    EXPECT_EQ(o.appFolder, ExecutableFolder());
    EXPECT_FALSE(o.lockFile.empty());
  }
}

}  // namespace
}  // namespace tn::platform
