// The failed Win32 call behind a file failure, against a real (Wine or Windows) file system: the
// message as it always was, the call, its GetLastError code and the system's text beside it; and
// the diagnostics log written at a Windows path outside ASCII.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Connections.h"
#include "Files.h"
#include "base/Failure.h"
#include "db/provider/ado/AdoProvider.h"
#include "platform/Diagnostics.h"
#include "platform/win32/Com.h"
#include "platform/win32/FileErrors.h"
#include "platform/win32/Utf.h"
#include "platform/win32/Win32Platform.h"

namespace tn::win32 {
namespace {

std::string File(const test::TempDir& dir, const std::string& name, const std::string& bytes) {
  const std::string full = dir.Text() + "\\" + name;
  test::WriteFile(Widen(full), bytes);
  return full;
}

Failure Thrown(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const Failure& f) {
    return f;
  }
  ADD_FAILURE() << "nothing failed";
  return Failure(0, "");
}

// A copy into a folder that is not there, and a replace of a file another program holds open.
TEST(Diagnostics, AFailedCallKeepsItsNameAndWin32Code) {
  test::TempDir dir;
  Win32Platform os;
  const std::string source = File(dir, "Trellan.mde.new", "new");
  const std::string installed = File(dir, "Trellan.mde", "old");
  const std::string missing = dir.Text() + "\\gone\\Trellan.mde";

  const Failure copy = Thrown([&] { os.CopyFile(source, missing); });
  EXPECT_EQ(copy.Number(), error::PathNotFound);
  EXPECT_EQ(copy.Description(), "Path not found: " + missing);
  ASSERT_TRUE(copy.System());
  EXPECT_EQ(copy.System()->call, "CopyFileW");
  EXPECT_TRUE(copy.System()->on.starts_with(dir.Text() + "\\gone\\")) << copy.System()->on;
  EXPECT_EQ(copy.System()->kind, SystemError::Kind::Win32);
  EXPECT_EQ(copy.System()->code, ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(copy.System()->text.empty());
  EXPECT_FALSE(copy.System()->text.ends_with("\n")) << copy.System()->text;

  HANDLE held = CreateFileW(Widen(installed).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const Failure replace = Thrown([&] { os.ReplaceFile(source, installed); });
  CloseHandle(held);
  EXPECT_EQ(replace.Number(), error::PermissionDenied);
  EXPECT_EQ(replace.Description(),
            "Permission denied: " + installed + " is in use by another program");
  ASSERT_TRUE(replace.System());
  EXPECT_EQ(replace.System()->call, "MoveFileExW");
  EXPECT_EQ(replace.System()->on, installed);
  // Windows says access denied here, Wine a sharing violation: either is the rename's own code.
  EXPECT_TRUE(replace.System()->code == ERROR_ACCESS_DENIED ||
              replace.System()->code == ERROR_SHARING_VIOLATION)
      << replace.System()->code;
  EXPECT_FALSE(replace.System()->text.empty());
}

// ADO's failures keep the method that failed and its HRESULT; the number and words shown stay
// ADO's. A failed open's line in the log holds no password.
TEST(Diagnostics, AnAdoFailureKeepsItsMethodAndHresult) {
  win32::ComApartment com;
  ASSERT_TRUE(SUCCEEDED(com.Result()));
  const auto provider = ado::MakeProvider();
  auto cn = provider->CreateConnection();
  const Failure closed = Thrown([&] { cn->Close(); });
  EXPECT_EQ(closed.Number(), 3704);
  EXPECT_EQ(closed.Description(), "Operation is not allowed when the object is closed.");
  ASSERT_TRUE(closed.System());
  EXPECT_EQ(closed.System()->call, "Connection.Close");
  EXPECT_EQ(CodeText(*closed.System()), "HRESULT 0x800A0E78");

  try {
    cn->Open(test::JetConnection("C:\\NoSuchFolder\\Trellan.mde", "7391"), "", "", -1);
    GTEST_SKIP() << "this system has the Jet OLE DB provider and a file where none should be";
  } catch (const Failure& f) {
    ASSERT_TRUE(f.System());
    EXPECT_EQ(f.System()->call, "Connection.Open");
    EXPECT_EQ(f.System()->kind, SystemError::Kind::HResult);
    const std::string line = platform::DiagnosticsLine(f, "T");
    EXPECT_EQ(line.find("7391"), std::string::npos) << line;
  }
}

// The log's Windows path, outside ASCII, is the file written; a line per failure shown.
TEST(Diagnostics, TheLogIsWrittenAtItsWindowsPath) {
  test::TempDir dir;
  Win32Platform os;
  const std::string log = dir.Text() + "\\Caf\xC3\xA9.log";
  platform::SetDiagnosticsLog(os.NativePath(platform::DiagnosticsLogPath(dir.Text(), log)));
  const Failure failure(error::PathNotFound, "Path not found: C:\\gone",
                        Win32ErrorOf("CopyFileW", "C:\\gone", ERROR_PATH_NOT_FOUND));
  platform::LogShownFailure(failure);
  platform::SetDiagnosticsLog({});
  const std::string text = test::ReadFile(Widen(log));
  EXPECT_TRUE(
      text.ends_with("\t76\tPath not found: C:\\gone\tCopyFileW\tC:\\gone\tWin32 error 3\t" +
                     failure.System()->text + "\n"))
      << text;
}

}  // namespace
}  // namespace tn::win32
