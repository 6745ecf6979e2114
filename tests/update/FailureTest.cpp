// One number per kind of failure, in both builds: what a caught exception becomes in the report,
// and the report of an unexpected failure in the middle of an update.
#include <gtest/gtest.h>
#ifdef _WIN32
#include "platform/win32/Handle.h"
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#endif

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "LockHolder.h"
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

// Another program reading a file, as a reader takes it: on Linux a read lock of another process
// (all a user who may only read the file can take), on Windows an open that shares reading only.
class ReaderHold {
 public:
  explicit ReaderHold(const std::filesystem::path& file)
#ifndef _WIN32
      : child_(file, F_RDLCK, 0, 0)  // the whole file
#endif
  {
#ifdef _WIN32
    handle_ = win32::UniqueHandle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                              OPEN_EXISTING, 0, nullptr));
    held_ = static_cast<bool>(handle_);
#else
    held_ = child_.Held();
#endif
  }
  ReaderHold(const ReaderHold&) = delete;
  ReaderHold& operator=(const ReaderHold&) = delete;
  bool Held() const {
    return held_;
  }

 private:
  bool held_ = false;
#ifdef _WIN32
  win32::UniqueHandle handle_;
#else
  test::ChildLock child_;
#endif
};

// A front-end another program has open is refused as one in use, saying so: the user is to
// close that program, not to look for missing rights. The installed file stays as it was.
TEST(FailureKinds, AFrontEndAnotherProgramReadsIsInUse) {
  auto backend = MakeTextBackend();
  Harness h(*backend);
  Build(h, {});
  const std::string oldBytes = h.ws.Fingerprint(paths::Main);
  std::optional<Harness::Ended> ended;
  {
    const ReaderHold reader(h.ws.HostPath(paths::Main));
    ASSERT_TRUE(reader.Held());
    ended = h.Click();
  }
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->number, error::PermissionDenied);
#ifdef _WIN32
  // The Windows build's tests give the services the workstation's real folders.
  const std::string named = h.ws.HostPath(paths::Main).string();
#else
  const std::string named = paths::Main;
#endif
  EXPECT_EQ(ended->description, "Permission denied: " + named + " is in use by another program");
  EXPECT_EQ(h.ws.Fingerprint(paths::Main), oldBytes);
}

}  // namespace
}  // namespace tn::test
