// The Win32 services against a real (Wine or Windows) file system in a temporary folder.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Files.h"
#include "base/Failure.h"
#include "platform/win32/FileErrors.h"
#include "platform/win32/Handle.h"
#include "platform/win32/Utf.h"
#include "platform/win32/Win32Platform.h"

namespace tn::win32 {
namespace {

// Makes a file in the folder with the given bytes and attributes; its Windows path.
std::string File(const test::TempDir& dir, const std::string& name,
                 const std::string& content = "x", DWORD attributes = 0) {
  const std::string full = dir.Text() + "\\" + name;
  test::WriteFile(Widen(full), content);
  if (attributes) SetFileAttributesW(Widen(full).c_str(), attributes);
  return full;
}

std::string ReadAll(const std::string& path) {
  return test::ReadFile(Widen(path));
}

TEST(Utf, RoundTripsTextOutsideAscii) {
  for (const char* text : {"", "plain", "Caf\xC3\xA9 \xC2\xB7 \xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
    EXPECT_EQ(Narrow(Widen(text)), text);
  }
  EXPECT_EQ(Widen("\xE2\x82\xAC"), std::wstring(L"\x20AC"));
}

TEST(FolderOf, KeepsTheSeparatorOnlyAtADriveRoot) {
  const struct {
    const wchar_t* file;
    const wchar_t* folder;
  } cases[] = {
      {L"C:\\Release\\TnUpdater.exe", L"C:\\Release"},
      {L"C:\\TnUpdater.exe", L"C:\\"},
      {L"\\\\server\\share\\rel\\TnUpdater.exe", L"\\\\server\\share\\rel"},
      {L"Z:\\a b\\c\\TnUpdater.exe", L"Z:\\a b\\c"},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderOf(c.file), c.folder) << Narrow(c.file);
}

// Each owner gives its handle back with its kind's own function, once: when it takes another and
// when it goes. A move hands the handle on and closes nothing.
TEST(Unique, ClosesItsHandleOnceWhenReplacedAndWhenItGoes) {
  HGDIOBJ first = CreateSolidBrush(RGB(1, 2, 3));
  HGDIOBJ second = CreateSolidBrush(RGB(4, 5, 6));
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(event, nullptr);
  DWORD flags = 0;
  {
    GdiObject brush(first);
    GdiObject moved(std::move(brush));
    EXPECT_EQ(brush.Get(), nullptr);
    EXPECT_EQ(GetObjectType(first), static_cast<DWORD>(OBJ_BRUSH)) << "closed by the move";
    moved = GdiObject(second);
    EXPECT_EQ(GetObjectType(first), 0u) << "kept when replaced";
    EXPECT_EQ(GetObjectType(second), static_cast<DWORD>(OBJ_BRUSH));

    UniqueHandle held(event);
    UniqueHandle taken;
    taken = std::move(held);
    EXPECT_FALSE(held);
    EXPECT_TRUE(GetHandleInformation(event, &flags)) << "closed by the move";
    // Win32's two ways of saying "no handle".
    EXPECT_FALSE(UniqueHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(UniqueHandle(nullptr));
  }
  EXPECT_EQ(GetObjectType(second), 0u) << "kept when its owner went";
  EXPECT_FALSE(GetHandleInformation(event, &flags)) << "kept when its owner went";
}

TEST(FileErrors, MapToTheRuntimeNumbers) {
  const struct {
    DWORD win32;
    std::int32_t number;
    const char* inUse = "";  // what the description says past the path
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, error::FileNotFound},
      {ERROR_PATH_NOT_FOUND, error::PathNotFound},
      {ERROR_ACCESS_DENIED, error::PermissionDenied},
      {ERROR_SHARING_VIOLATION, error::PermissionDenied, " is in use by another program"},
      {ERROR_LOCK_VIOLATION, error::PermissionDenied, " is in use by another program"},
      {ERROR_DISK_FULL, error::DiskFull},
      {ERROR_ALREADY_EXISTS, error::PathFileAccess},
  };
  for (const auto& c : cases) {
    const Failure f = FileFailure(c.win32, "C:\\Trellan\\x.mde");
    EXPECT_EQ(f.Number(), c.number) << c.win32;
    // The words and the path as the Linux build gives them.
    EXPECT_EQ(f.Description(), std::string(ErrorText(c.number)) + ": C:\\Trellan\\x.mde" + c.inUse);
    // Access denied to a file nobody holds (here: none there) is refused rights, said as such.
    if (c.win32 == ERROR_ACCESS_DENIED) {
      EXPECT_EQ(NameChangeFailure({"MoveFileExW", c.win32}, "C:\\Trellan\\x.mde").Description(),
                "Permission denied: C:\\Trellan\\x.mde");
    }
  }
}

// The hidden and system attributes the copy clears so that it may replace the destination come
// back when the copy then fails: the destination is left as it was.
TEST(Win32Platform, FailedCopyKeepsTheDestinationsAttributes) {
  const struct {
    const char* name;
    DWORD attributes;
  } cases[] = {
      {"hidden", FILE_ATTRIBUTE_HIDDEN},
      {"system", FILE_ATTRIBUTE_SYSTEM},
      {"hidden, system and read-only",
       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    Win32Platform os;
    const std::string source = File(dir, "new.mde", "release bytes");
    const std::string dest = File(dir, "Trellan.mde", "installed bytes", c.attributes);
    const DWORD before = GetFileAttributesW(Widen(dest).c_str());
    ASSERT_EQ(before & c.attributes, c.attributes);
    // Held open without sharing: the copy cannot read the source.
    HANDLE held =
        CreateFileW(Widen(source).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::int32_t number = 0;
    std::string said;
    try {
      os.CopyFile(source, dest);
    } catch (const Failure& f) {
      number = f.Number();
      said = f.Description();
    }
    CloseHandle(held);
    EXPECT_EQ(number, error::PermissionDenied);
    // The file held is the source, and that is the one named.
    EXPECT_EQ(said, "Permission denied: " + source + " is in use by another program");
    EXPECT_EQ(GetFileAttributesW(Widen(dest).c_str()), before);
    EXPECT_EQ(ReadAll(dest), "installed bytes");
  }
}

TEST(Win32Platform, AppPathIsTheExecutablesFolder) {
  Win32Platform os;
  wchar_t module[MAX_PATH];
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  const std::string app = os.AppPath();
  EXPECT_EQ(app, Narrow(FolderOf(module)));
  EXPECT_TRUE(os.FileExists(app + (app.back() == '\\' ? "" : "\\") + "win_tests.exe"));
}

TEST(Win32Platform, PrevInstanceSeesAnotherHolderOfTheMutex) {
  Win32Platform first;
  // This process is the first to ask: no other instance.
  ASSERT_FALSE(first.PrevInstance());
  Win32Platform second;  // as a second start would see it
  EXPECT_TRUE(second.PrevInstance());
  EXPECT_FALSE(first.PrevInstance());  // the answer is settled once per run
  EXPECT_EQ(first.InstanceLockFailure(), "");
  EXPECT_EQ(second.InstanceLockFailure(), "");
}

// An object of another kind under the mutex's name (as another user may make one in the global
// namespace) leaves no mutex to take: the run cannot tell, and says so, naming the mutex.
TEST(Win32Platform, NoMutexToBeHadIsSaid) {
  const UniqueHandle squatter(CreateEventW(nullptr, TRUE, FALSE, InstanceMutexName().c_str()));
  ASSERT_TRUE(squatter);
  Win32Platform os;
  EXPECT_FALSE(os.PrevInstance());
  const std::string said = os.InstanceLockFailure();
  EXPECT_EQ(said.rfind("The mutex " + Narrow(InstanceMutexName()) + ": ", 0), 0u) << said;
}

// Temporary files of the copies in a folder.
std::vector<std::wstring> CopyLeftovers(const test::TempDir& dir) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(Widen(dir.Text() + "\\.TnUpdater-copy-*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do names.push_back(data.cFileName);
  while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

// No second name of a file with an attribute a delete or replace of one of its names would lift
// (the contract has the rest), and the probe says the same.
TEST(Win32Platform, LinkFileNewRefusesAReadOnlyFile) {
  using Link = platform::FileSystem::Link;
  test::TempDir dir;
  Win32Platform os;
  const std::string readOnly = File(dir, "ReadOnly.mde", "read-only", FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(os.CanLink(readOnly, dir.Text()));
  EXPECT_EQ(os.LinkFileNew(readOnly, dir.Text() + "\\TrellanBak2.mde"), Link::Refused);
  EXPECT_FALSE(os.EntryExists(dir.Text() + "\\TrellanBak2.mde"));
  EXPECT_TRUE(CopyLeftovers(dir).empty()) << "the probe left its name";
}

// The sole hold opens only a file no other program has open, whatever sharing that program
// allowed (delete sharing too), and keeps every writer and deleter out while it lasts; without
// the hold any holder refuses the link. (The contract takes a held file through its backup's
// link and the replace.)
TEST(Win32Platform, SoleHoldKeepsEveryOtherProgramOut) {
  using Link = platform::FileSystem::Link;
  test::TempDir dir;
  Win32Platform os;
  const std::string source = File(dir, "Trellan.mde", "installed front-end");
  const std::wstring wide = Widen(source);
  for (DWORD sharing :
       {DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
        DWORD{FILE_SHARE_READ | FILE_SHARE_DELETE}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
    for (DWORD access : {DWORD{GENERIC_READ | GENERIC_WRITE}, DWORD{GENERIC_READ}}) {
      SCOPED_TRACE(std::to_string(sharing) + " " + std::to_string(access));
      HANDLE other = CreateFileW(wide.c_str(), access, sharing, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(other, INVALID_HANDLE_VALUE);
      EXPECT_EQ(os.HoldAlone(source), nullptr);
      EXPECT_FALSE(os.CanLink(source, dir.Text()));
      EXPECT_EQ(os.LinkFileNew(source, dir.Text() + "\\TrellanBak.mde"), Link::Refused);
      CloseHandle(other);
      EXPECT_FALSE(os.EntryExists(dir.Text() + "\\TrellanBak.mde"));
    }
  }

  auto hold = os.HoldAlone(source);
  ASSERT_NE(hold, nullptr);
  // While it is held nothing else may write or delete it; reading it is harmless.
  for (DWORD access : {DWORD{GENERIC_WRITE}, DWORD{GENERIC_READ | GENERIC_WRITE}, DWORD{DELETE}}) {
    EXPECT_EQ(
        CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr),
        INVALID_HANDLE_VALUE)
        << access;
  }
  EXPECT_EQ(ReadAll(source), "installed front-end");
}

// A read-only source's copy is flushed through its temporary file too, and keeps its attribute.
TEST(Win32Platform, ACopyOfAReadOnlySourceIsReadOnly) {
  test::TempDir dir;
  Win32Platform os;
  const std::string dest = File(dir, "OPT.MDB", "old supplier list");
  const std::string readOnly =
      File(dir, "RO.MDB", "read-only release file", FILE_ATTRIBUTE_READONLY);
  os.CopyFile(readOnly, dest);
  EXPECT_EQ(ReadAll(dest), "read-only release file");
  EXPECT_TRUE(GetFileAttributesW(Widen(dest).c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(CopyLeftovers(dir).empty());
}

// The hold leaves nothing behind in the data folder (the contract has who it keeps out).
TEST(Win32Platform, FolderHoldLeavesNoFileBehind) {
  test::TempDir dir;
  Win32Platform os;
  os.LockFolder(dir.Text()).reset();
  EXPECT_EQ(GetFileAttributesW(Widen(dir.Text() + "\\TnUpdater.lck").c_str()),
            INVALID_FILE_ATTRIBUTES);
}

// One mutex for the user on this machine, whatever session the program starts in.
TEST(Win32Platform, InstanceMutexIsPerUserAcrossSessions) {
  const std::wstring name = InstanceMutexName();
  EXPECT_EQ(name.rfind(L"Global\\TnUpdater.Instance.", 0), 0u) << Narrow(name);
  EXPECT_GT(name.size(), std::wstring(L"Global\\TnUpdater.Instance.").size());
}

}  // namespace
}  // namespace tn::win32
