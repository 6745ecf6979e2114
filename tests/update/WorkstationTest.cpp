// The test workstation itself: every path an update touches must land in the test's own
// temporary folder, never on the machine's real drive C:, and two workstations must not share
// files, so that tests can run side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "RedirectPlatform.h"
#include "Workstation.h"

namespace tn::test {
namespace {

namespace fs = std::filesystem;

struct RedirectCase {
  const char* name;
  std::string windowsPath;
  std::optional<fs::path> expected;  // under the root "/r" of C: and "/s" of R:
};

class RedirectTest : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(RedirectTest, MapsOnlyTheListedDrives) {
  const DriveFolders drives{{'C', fs::path("/r")}, {'R', fs::path("/s")}};
  EXPECT_EQ(Redirect(drives, GetParam().windowsPath), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedirectTest,
    ::testing::Values(
        RedirectCase{"InstalledFile", "C:\\Trellan\\Trellan.mde",
                     fs::path("/r") / "Trellan" / "Trellan.mde"},
        RedirectCase{"LowerCaseDrive", "c:\\trellan\\OPT.MDB",
                     fs::path("/r") / "trellan" / "OPT.MDB"},
        RedirectCase{"ForwardSlashes", "C:/Trellan/Supplier/OPT.MDB",
                     fs::path("/r") / "Trellan" / "Supplier" / "OPT.MDB"},
        RedirectCase{"DoubledSeparators", "C:\\\\Trellan\\\\TNTMP.MDB\\",
                     fs::path("/r") / "Trellan" / "TNTMP.MDB"},
        RedirectCase{"DriveRoot", "C:\\", fs::path("/r")},
        RedirectCase{"DriveAlone", "C:", fs::path("/r")},
        RedirectCase{"SecondDrive", "r:\\release\\Update", fs::path("/s") / "release" / "Update"},
        RedirectCase{"OtherDrive", "D:\\Trellan\\Trellan.mde", std::nullopt},
        RedirectCase{"UncPath", "\\\\SERVER01\\TrellanData\\TrellanBE.mdb", std::nullopt},
        RedirectCase{"RelativePath", "Trellan.mde", std::nullopt},
        RedirectCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// True when path lies inside folder (both made absolute and normal first).
bool Inside(const fs::path& path, fs::path folder) {
  const fs::path p = fs::absolute(path).lexically_normal();
  folder = fs::absolute(folder).lexically_normal();
  if (folder.filename().empty()) folder = folder.parent_path();  // a trailing separator
  const auto [fAt, pAt] = std::mismatch(folder.begin(), folder.end(), p.begin(), p.end());
  return fAt == folder.end() && pAt != p.end();
}

// The places an update touches, as Windows paths of the given workstation.
std::vector<std::string> Places(const Workstation& ws) {
  return {paths::Main,
          paths::Client,
          paths::Opt,
          paths::Temp,
          paths::Release(ws, "Trellan.mde"),
          paths::Release(ws, "OPT.MDB"),
          ws.BackPath() + "\\TrellanBak.mde"};
}

TEST(WorkstationTest, EveryUpdatePathLiesInItsOwnTemporaryFolder) {
  Workstation a;
  Workstation b;
  const auto placesA = Places(a);
  const auto placesB = Places(b);
  const fs::path temp = fs::temp_directory_path();
  for (std::size_t i = 0; i < placesA.size(); ++i) {
    SCOPED_TRACE(placesA[i]);
    const fs::path host = a.HostPath(placesA[i]);
    EXPECT_TRUE(Inside(host, temp)) << host.string() << " is outside " << temp.string();
    EXPECT_NE(host, b.HostPath(placesB[i])) << "two workstations share " << host.string();
    // Through the platform services too, not only through the test's own accessor.
    a.Put(placesA[i], "from a");
    EXPECT_TRUE(a.Host().FileExists(placesA[i]));
    EXPECT_FALSE(b.Host().FileExists(placesB[i]))
        << "written on one workstation, seen on the other";
  }
}

}  // namespace
}  // namespace tn::test
