// CopyOptDB and CopyTempDB: replaced outright from the release, created when absent, and the
// temporary database left alone when the release has none.
#include <gtest/gtest.h>

#include "Harness.h"
#include "platform/Failure.h"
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

class SupportTest : public ::testing::TestWithParam<SupportCase> {
 protected:
  std::unique_ptr<Backend> backend = MakeTextBackend();
  Harness h{*backend};
};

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

}  // namespace
}  // namespace tn::test
