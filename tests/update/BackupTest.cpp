// The backup's name: the wanted name, the first free numbered name, the limit after 41 tested
// names, and no file of a taken name (hidden, or numbered 41) ever overwritten.
#include <gtest/gtest.h>

#include "Harness.h"
#include "base/Failure.h"
#include "update/BackupDB.h"

namespace tn::test {
namespace {

using update::BackupCandidate;

// A backup started and named at once, as the update makes one on the platform of the run.
std::string BackupDB(const std::string& source, const std::string& wanted) {
  return update::Backup(platform::CurrentFiles(), source, wanted).Name();
}

struct BackupCase {
  const char* name;
  const char* wanted;       // the file name asked for
  std::vector<int> taken;   // numbers of the names already there (0: the bare name)
  std::vector<int> hidden;  // numbers of hidden files already there
  int expected;             // number of the name the copy goes to; -1: the backup fails
  bool limitMessage;
};

void PrintTo(const BackupCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<int> Range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

class BackupTest : public ::testing::TestWithParam<BackupCase>, protected OnTextDb {};

TEST_P(BackupTest, CopiesToTheFirstFreeName) {
  const auto& c = GetParam();
  const std::string wanted = h.ws.BackPath() + "\\" + c.wanted;
  h.ws.Put(paths::Main, "installed front-end");
  for (int n : c.taken) h.ws.Put(BackupCandidate(wanted, n), "earlier backup " + std::to_string(n));
  for (int n : c.hidden) {
    h.ws.Put(BackupCandidate(wanted, n), "hidden " + std::to_string(n));
    MarkHidden(h.ws.HostPath(BackupCandidate(wanted, n)));
  }
  const auto before = h.ws.BackupNames();

  std::optional<std::string> copiedTo;
  std::optional<std::int32_t> failure;
  try {
    copiedTo = BackupDB(paths::Main, wanted);
  } catch (const Failure& f) {
    failure = f.Number();
  }

  const std::vector<Message> limit{{"Error: Can't backup data file.", platform::Icon::None}};
  EXPECT_EQ(h.platform.Messages(), c.limitMessage ? limit : std::vector<Message>{});
  for (int n : c.taken) {
    if (n == c.expected) continue;
    EXPECT_EQ(h.ws.Bytes(BackupCandidate(wanted, n)), "earlier backup " + std::to_string(n));
  }
  // No file that was there is ever overwritten, hidden ones included.
  for (int n : c.hidden)
    EXPECT_EQ(h.ws.Bytes(BackupCandidate(wanted, n)), "hidden " + std::to_string(n));
  if (c.expected < 0) {
    EXPECT_EQ(failure, error::FileAlreadyExists);
    EXPECT_EQ(h.ws.BackupNames(), before) << "a failed backup touched the folder";
    return;
  }
  ASSERT_FALSE(failure) << *failure;
  const std::string target = BackupCandidate(wanted, c.expected);
  EXPECT_EQ(copiedTo, target);
  EXPECT_EQ(h.ws.Bytes(target), "installed front-end");
  EXPECT_EQ(h.ws.Bytes(paths::Main), "installed front-end");
  // Only names up to the free one are tested, and the one past the limit is not.
  EXPECT_EQ(h.plan.Calls(Op::FileExists), std::min(c.expected + 1, 41));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupTest,
    ::testing::Values(
        BackupCase{"EmptyFolder", "TrellanBak.mde", {}, {}, 0, false},
        BackupCase{"SecondBackup", "TrellanBak.mde", {0}, {}, 1, false},
        BackupCase{"ThirdBackup", "TrellanBak.mde", {0, 1}, {}, 2, false},
        BackupCase{"GapIsFilled", "TrellanBak.mde", {0, 2}, {}, 1, false},
        BackupCase{"ClientName", "TrellanNWBak.mde", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, 10, false},
        // FileExists does not count it, but the copy never overwrites: it takes the next name.
        BackupCase{"HiddenWantedNameIsKept", "TrellanBak.mde", {}, {0}, 1, false},
        BackupCase{"LastTestedName", "TrellanBak.mde", Range(0, 39), {}, 40, false},
        BackupCase{"All41Taken", "TrellanBak.mde", Range(0, 40), {}, 41, true},
        BackupCase{"All41TakenAndNumber41Too", "TrellanBak.mde", Range(0, 41), {}, -1, true},
        BackupCase{"All41TakenAndNumber41Hidden", "TrellanBak.mde", Range(0, 40), {41}, -1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BackupCandidate, NumberGoesBeforeTheExtension) {
  const struct {
    const char* wanted;
    int n;
    const char* expected;
  } cases[] = {
      {"Z:\\p\\Back202612180905\\TrellanBak.mde", 0, "Z:\\p\\Back202612180905\\TrellanBak.mde"},
      {"Z:\\p\\Back202612180905\\TrellanBak.mde", 7, "Z:\\p\\Back202612180905\\TrellanBak7.mde"},
      {"Z:\\p\\Back202612180905\\TrellanNWBak.mde", 41,
       "Z:\\p\\Back202612180905\\TrellanNWBak41.mde"},
  };
  for (const auto& c : cases) EXPECT_EQ(update::BackupCandidate(c.wanted, c.n), c.expected);
}

}  // namespace
}  // namespace tn::test
