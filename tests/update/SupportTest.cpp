// CopyOptDB and CopyTempDB: replaced outright from the release, created when absent, and the
// temporary database left alone when the release has none.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/mount.h>
#endif

#include "Harness.h"
#include "Scenario.h"
#include "base/Failure.h"
#include "update/SupportDB.h"

namespace tn::test {
namespace {

struct SupportCase {
  const char* name;
  bool installed;  // an old copy is in place
  bool inRelease;  // the release carries one (OPT.MDB always does)
};

void PrintTo(const SupportCase& c, std::ostream* os) {
  *os << c.name;
}

class SupportTest : public ::testing::TestWithParam<SupportCase>, protected OnTextDb {};

TEST_P(SupportTest, TempDBIsReplacedCreatedOrLeftAlone) {
  const auto& c = GetParam();
  if (c.installed) h.ws.Put(paths::Temp, "old scratch");
  if (c.inRelease) h.ws.Put(paths::Release(h.ws, "TNTMP.MDB"), "new scratch");
  update::CopyTempDB();
  if (c.inRelease) {
    EXPECT_EQ(h.ws.Bytes(paths::Temp), "new scratch");
  } else if (c.installed) {
    EXPECT_EQ(h.ws.Bytes(paths::Temp), "old scratch");
  } else {
    EXPECT_FALSE(h.ws.Exists(paths::Temp));
  }
  if (!c.inRelease) {
    EXPECT_EQ(h.plan.Calls(Op::DeleteFile) + h.plan.Calls(Op::CopyFile), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SupportTest,
                         ::testing::Values(SupportCase{"Replaced", true, true},
                                           SupportCase{"Created", false, true},
                                           SupportCase{"NoneInReleaseOldKept", true, false},
                                           SupportCase{"NoneAnywhere", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The release always carries OPT.MDB: the main update replaces it, or creates it.
TEST(SupportOpt, ReplacedOrCreated) {
  auto backend = MakeTextBackend();
  for (bool installed : {true, false}) {
    Harness h(*backend);
    if (installed) h.ws.Put(paths::Opt, "old supplier list, longer than the new one");
    h.ws.Put(paths::Release(h.ws, "OPT.MDB"), "new supplier list");
    update::CopyOptDB();
    EXPECT_EQ(h.ws.Bytes(paths::Opt), "new supplier list") << installed;
    // Never deleted first: the new file takes the old one's name in one step.
    EXPECT_EQ(h.plan.Calls(Op::ReplaceFile), 1);
    EXPECT_FALSE(h.ws.Exists(std::string(paths::Opt) + ".new"));
  }
}

TEST(SupportMissingFolder, CopyFailsWhenTheSupplierFolderIsMissing) {
  auto backend = MakeTextBackend();
  Harness h(*backend);
  h.ws.Put(paths::Release(h.ws, "OPT.MDB"), "new supplier list");
  std::filesystem::remove(h.ws.HostPath("C:\\Trellan\\Supplier"));
  EXPECT_THROW(update::CopyOptDB(), Failure);
}

#ifndef _WIN32
// A small tmpfs mounted over a folder of the workstation for the scope's life (as root, in the
// private mount namespace the tests run in).
class SmallDisk {
 public:
  SmallDisk(const std::filesystem::path& at, const char* size) : at_(at) {
    std::filesystem::create_directories(at);
    mounted_ = ::mount("tn-small", at.c_str(), "tmpfs", 0, size) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

// A support database whose new file does not fit on the disk, even with the old file's space:
// the update fails as a full disk (after trying once more with the replaced front-end's space),
// the old file stays whole in place, no staging file stays, and the report says which file was
// not replaced and that the front-end was updated.
TEST(SupportFullDisk, LeavesTheOldFileAndSaysSo) {
  const struct {
    const char* name;
    const char* disk;     // the folder the small disk is mounted on
    const char* file;     // the support database that does not fit
    const char* release;  // its name in the release
  } cases[] = {
      {"OPT.MDB", "C:\\Trellan\\Supplier", paths::Opt, "OPT.MDB"},
      {"TNTMP.MDB", "C:\\Trellan", paths::Temp, "TNTMP.MDB"},
  };
  auto backend = MakeTextBackend();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(*backend);
    SmallDisk disk(h.ws.HostPath(c.disk), "size=4m");
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    std::filesystem::create_directories(h.ws.HostPath("C:\\Trellan\\Supplier"));
    Build(h, {});
    const std::string old(1 << 20, 'o');
    h.ws.Put(c.file, old);
    h.ws.Put(paths::Release(h.ws, c.release), std::string(5 << 20, 'n'));
    const Row captured = h.RowOf(paths::Main);

    const auto ended = h.Click(true);
    ASSERT_TRUE(ended) << "the support copy fitted";
    EXPECT_EQ(ended->number, error::DiskFull);
    EXPECT_NE(ended->description.find(std::string(c.file) +
                                      " was not replaced; the front-end itself was updated."),
              std::string::npos)
        << ended->description;
    EXPECT_TRUE(h.ws.Bytes(c.file) == old) << "the old file did not stay whole";
    EXPECT_FALSE(h.ws.Exists(std::string(c.file) + ".new"));
    // The front-end itself was updated, with its row.
    const Row row = h.RowOf(paths::Main);
    for (const auto& field : captured.fields) {
      EXPECT_NE(std::find(row.fields.begin(), row.fields.end(), field), row.fields.end());
    }
    EXPECT_NE(h.ws.Fingerprint(paths::Main),
              h.ws.Fingerprint(h.ws.BackPath() + "\\TrellanBak.mde"));
  }
}
#endif

}  // namespace
}  // namespace tn::test
