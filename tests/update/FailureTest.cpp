// One number per kind of failure, in both builds: what a caught exception becomes in the report,
// and the report of an unexpected failure in the middle of an update.
#include <gtest/gtest.h>

#include <stdexcept>

#include "Scenario.h"
#include "base/Failure.h"
#include "ui/Form1.h"

namespace tn::test {
namespace {

Failure Caught(void (*thrower)()) {
  try {
    thrower();
  } catch (...) {
    return CurrentFailure();
  }
  return Failure(0, "nothing thrown");
}

TEST(FailureKinds, CaughtExceptionsBecomeTheirReport) {
  const struct {
    const char* name;
    void (*thrower)();
    std::int32_t number;
    const char* description;
  } cases[] = {
      {"a failure keeps its own", [] { throw FileFailure(error::PathNotFound, "C:\\Nowhere\\x"); },
       error::PathNotFound, "Path not found: C:\\Nowhere\\x"},
      {"a provider's number", [] { throw Failure(-2147217843, "Not a valid password."); },
       -2147217843, "Not a valid password."},
      {"any other exception is internal", [] { throw std::out_of_range("vector::at"); },
       error::Internal, "Internal error: vector::at"},
      {"not even an exception", [] { throw 7; }, error::Internal,
       "Internal error: unknown exception"},
  };
  for (const auto& c : cases) {
    const Failure f = Caught(c.thrower);
    EXPECT_EQ(f.Number(), c.number) << c.name;
    EXPECT_EQ(f.Description(), c.description) << c.name;
  }
  EXPECT_EQ(ReportText(FileFailure(error::DiskFull, "C:\\Trellan\\Trellan.mde")),
            "Run-time error '61':\n\nDisk full: C:\\Trellan\\Trellan.mde");
  EXPECT_EQ(IncompleteCopy("C:\\a.mde", "C:\\b.mde").Number(), error::DeviceIO);
}

// An unexpected exception (a programming error) is reported as the internal error wherever it
// strikes: in the capture or while the staged front-end is made, the installed one is left as it
// was; in a replace that broke off with no front-end left, the put-back runs first and says so.
TEST(FailureKinds, UnexpectedFailureInAnUpdateIsTheInternalError) {
  const struct {
    Op op;
    bool putBack;
  } cases[] = {
      {Op::RsOpen, false}, {Op::SetValue, false}, {Op::CopyFile, false}, {Op::ReplaceFile, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(OpName(c.op));
    auto backend = MakeTextBackend();
    Harness h(*backend);
    Build(h, {});
    const std::string oldBytes = h.ws.Fingerprint(paths::Main);
    // The first copy is the staged front-end's (the backup is a second name); the first open of
    // a recordset the capture's.
    if (c.op == Op::ReplaceFile)
      TearReplace(h, false);
    else
      h.plan.Arm(c.op, 1);
    h.plan.Unexpected(c.op);
    std::optional<Failure> reported;
    try {
      ui::ActiveForm1()->Command2_Click();
    } catch (...) {
      reported = CurrentFailure();
    }
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->Number(), error::Internal) << reported->Description();
    const std::string said = std::string("Internal error: Injected failure of ") + OpName(c.op);
    EXPECT_TRUE(reported->Description().starts_with(said)) << reported->Description();
    EXPECT_EQ(reported->Description().ends_with("The previous front-end was put back."), c.putBack)
        << reported->Description();
    EXPECT_EQ(h.ws.Fingerprint(paths::Main), oldBytes);
  }
}

}  // namespace
}  // namespace tn::test
