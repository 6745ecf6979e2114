// The Win32 services against a real (Wine or Windows) file system in a temporary folder.
#include <gtest/gtest.h>

#include <functional>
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
      EXPECT_EQ(NameChangeFailure(c.win32, "C:\\Trellan\\x.mde").Description(),
                "Permission denied: C:\\Trellan\\x.mde");
    }
  }
}

TEST(Win32Platform, FileExistsCountsOnlyPlainFiles) {
  test::TempDir dir;
  Win32Platform os;
  const std::string plain = File(dir, "plain.mde");
  const std::string hidden = File(dir, "hidden.mde", "x", FILE_ATTRIBUTE_HIDDEN);
  const std::string system = File(dir, "system.mde", "x", FILE_ATTRIBUTE_SYSTEM);
  const std::string readOnly = File(dir, "readonly.mde", "x", FILE_ATTRIBUTE_READONLY);
  const std::string folder = dir.Text() + "\\Folder";
  CreateDirectoryW(Widen(folder).c_str(), nullptr);
  const struct {
    std::string path;
    bool file, entry;
  } cases[] = {
      {plain, true, true},
      {hidden, false, false},
      {system, false, false},
      {readOnly, true, true},
      {folder, false, true},
      {dir.Text() + "\\none", false, false},
      {dir.Text() + "\\PLAIN.MDE", true, true},  // names compare without regard to case
  };
  for (const auto& c : cases) {
    EXPECT_EQ(os.FileExists(c.path), c.file) << c.path;
    EXPECT_EQ(os.EntryExists(c.path), c.entry) << c.path;
  }
}

TEST(Win32Platform, FileOperationsFailWithRuntimeNumbers) {
  test::TempDir dir;
  Win32Platform os;
  const std::string source = File(dir, "source.mdb", "release bytes");
  const std::string missing = dir.Text() + "\\missing.mdb";
  const std::string noFolder = dir.Text() + "\\NoFolder\\x.mdb";

  auto numberOf = [](auto&& operation) {
    try {
      operation();
    } catch (const Failure& f) {
      return f.Number();
    }
    return 0;
  };
  EXPECT_EQ(numberOf([&] { os.CopyFile(missing, dir.Text() + "\\out.mdb"); }), error::FileNotFound);
  // A missing folder on the way is a missing file too, as in the Linux build.
  EXPECT_EQ(numberOf([&] { os.CopyFile(noFolder, dir.Text() + "\\out.mdb"); }),
            error::FileNotFound);
  EXPECT_EQ(numberOf([&] { os.DeleteFile(noFolder); }), error::FileNotFound);
  EXPECT_EQ(numberOf([&] { os.CopyFile(dir.Text(), dir.Text() + "\\out.mdb"); }),
            error::PathFileAccess);
  // Wine shows the host's files on Z:; procfs states no size for a file that has content, so
  // the copy comes out longer than the source claims: an incomplete copy, and none is left.
  const std::string stated = "Z:\\proc\\self\\status";
  if (GetFileAttributesW(Widen(stated).c_str()) != INVALID_FILE_ATTRIBUTES) {
    EXPECT_EQ(numberOf([&] { os.CopyFile(stated, dir.Text() + "\\status"); }), error::DeviceIO);
    EXPECT_FALSE(os.EntryExists(dir.Text() + "\\status"));
  }
  EXPECT_EQ(numberOf([&] { os.CopyFile(source, noFolder); }), error::PathNotFound);
  EXPECT_EQ(numberOf([&] { os.DeleteFile(missing); }), error::FileNotFound);
  EXPECT_EQ(numberOf([&] { os.MakeFolder(dir.Text() + "\\a\\b"); }), error::PathNotFound);
  EXPECT_EQ(numberOf([&] { os.MakeFolder(dir.Text()); }), error::PathFileAccess);

  // A file held open without delete sharing cannot be deleted.
  HANDLE held = CreateFileW(Widen(source).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(numberOf([&] { os.DeleteFile(source); }), error::PermissionDenied);
  try {
    os.DeleteFile(source);
  } catch (const Failure& f) {
    EXPECT_EQ(f.Description(), "Permission denied: " + source + " is in use by another program");
  }
  CloseHandle(held);
}

TEST(Win32Platform, CopyReplacesTheDestinationAndDeleteRemovesIt) {
  test::TempDir dir;
  Win32Platform os;
  const std::string source = File(dir, "new.mdb", "new contents, longer than before");
  const std::string dest = File(dir, "old.mdb", "old");
  os.CopyFile(source, dest);
  EXPECT_EQ(ReadAll(dest), "new contents, longer than before");
  os.DeleteFile(dest);
  EXPECT_FALSE(os.FileExists(dest));
  // A hidden file of the destination's name is replaced too (Windows' CopyFileW alone refuses).
  const std::string hidden = File(dir, "hidden.mdb", "old");
  SetFileAttributesW(Widen(hidden).c_str(), FILE_ATTRIBUTE_HIDDEN);
  os.CopyFile(source, hidden);
  EXPECT_EQ(ReadAll(hidden), "new contents, longer than before");
  // A read-only file is deleted too (DeleteFileW alone refuses it).
  const std::string readOnly = File(dir, "readonly.mdb", "old");
  SetFileAttributesW(Widen(readOnly).c_str(), FILE_ATTRIBUTE_READONLY);
  os.DeleteFile(readOnly);
  EXPECT_FALSE(os.EntryExists(readOnly));
  os.MakeFolder(dir.Text() + "\\Back202612181000");
  EXPECT_TRUE(os.EntryExists(dir.Text() + "\\Back202612181000"));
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

int NumberOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const Failure& f) {
    return f.Number();
  }
  return 0;
}

// The description of the failure operation ends in; empty when it succeeds.
std::string SaidBy(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const Failure& f) {
    return f.Description();
  }
  return {};
}

// The replace is one rename over the installed file: read-only is no obstacle, a file held
// open by another program (Trellan) is, and then both files stay as they were.
TEST(Win32Platform, ReplaceRenamesOverTheInstalledFileUnlessItIsInUse) {
  test::TempDir dir;
  Win32Platform os;
  const std::string staged = File(dir, "Trellan.mde.new", "new");
  const std::string installed = File(dir, "Trellan.mde", "old", FILE_ATTRIBUTE_READONLY);
  os.ReplaceFile(staged, installed);
  EXPECT_EQ(ReadAll(installed), "new");
  EXPECT_FALSE(os.EntryExists(staged));

  const std::string again = File(dir, "Trellan.mde.new", "newer");
  HANDLE held = CreateFileW(Widen(installed).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(NumberOf([&] { os.ReplaceFile(again, installed); }), error::PermissionDenied);
  EXPECT_EQ(SaidBy([&] { os.ReplaceFile(again, installed); }),
            "Permission denied: " + installed + " is in use by another program");
  CloseHandle(held);
  EXPECT_EQ(ReadAll(installed), "new");
  EXPECT_EQ(ReadAll(again), "newer");
  EXPECT_EQ(NumberOf([&] { os.ReplaceFile(dir.Text() + "\\gone", installed); }),
            error::FileNotFound);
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

// The copy that makes a backup never takes a name an entry has, hidden or not, file or folder;
// it leaves nothing behind then. A free name gets the whole file.
TEST(Win32Platform, StartedCopyNeverOverwrites) {
  const struct {
    const char* name;
    DWORD attributes;  // of the file already there; 0: none there
    bool folder;
  } cases[] = {
      {"free name", 0, false},
      {"a plain file", FILE_ATTRIBUTE_NORMAL, false},
      {"a hidden file", FILE_ATTRIBUTE_HIDDEN, false},
      {"a read-only file", FILE_ATTRIBUTE_READONLY, false},
      {"a folder", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    Win32Platform os;
    const std::string source = File(dir, "Trellan.mde", "installed front-end");
    const std::string backup = dir.Text() + "\\TrellanBak.mde";
    if (c.attributes) File(dir, "TrellanBak.mde", "earlier backup", c.attributes);
    if (c.folder) CreateDirectoryW(Widen(backup).c_str(), nullptr);
    const bool taken = c.attributes != 0 || c.folder;
    EXPECT_EQ(os.StartCopy(source, backup)->NameNew(backup), !taken);
    if (!c.folder) {
      EXPECT_EQ(ReadAll(backup), taken ? "earlier backup" : "installed front-end");
    }
    EXPECT_TRUE(CopyLeftovers(dir).empty());
    SetFileAttributesW(Widen(backup).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// A second name only where none of that name exists, and only of a file without the attributes a
// delete or replace of one of its names would lift; another volume (Wine's Z: drive on another
// file system) is refused, and the probe says the same. What is written through one name is in
// the other.
TEST(Win32Platform, LinkFileNewGivesASecondNameOrRefuses) {
  using Link = platform::FileSystem::Link;
  test::TempDir dir;
  Win32Platform os;
  const std::string source = File(dir, "Trellan.mde", "installed front-end");
  const std::string backup = dir.Text() + "\\TrellanBak.mde";
  EXPECT_TRUE(os.CanLink(source, dir.Text()));
  EXPECT_TRUE(CopyLeftovers(dir).empty()) << "the probe left its name";
  ASSERT_EQ(os.LinkFileNew(source, backup), Link::Made);
  EXPECT_EQ(ReadAll(backup), "installed front-end");
  test::WriteFile(Widen(source), "written through the installed name");
  EXPECT_EQ(ReadAll(backup), "written through the installed name");
  EXPECT_EQ(os.LinkFileNew(source, backup), Link::Taken);
  const std::string hidden = File(dir, "TrellanBak1.mde", "earlier", FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(os.LinkFileNew(source, hidden), Link::Taken);
  EXPECT_EQ(ReadAll(hidden), "earlier");

  const std::string readOnly = File(dir, "ReadOnly.mde", "read-only", FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(os.CanLink(readOnly, dir.Text()));
  EXPECT_EQ(os.LinkFileNew(readOnly, dir.Text() + "\\TrellanBak2.mde"), Link::Refused);
  EXPECT_EQ(os.LinkFileNew(dir.Text() + "\\None.mde", dir.Text() + "\\TrellanBak2.mde"),
            Link::Refused);
  EXPECT_FALSE(os.EntryExists(dir.Text() + "\\TrellanBak2.mde"));
  SetFileAttributesW(Widen(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);

  // Held open by a program that keeps it from being removed (Trellan): its copy says it is in
  // use.
  HANDLE held = CreateFileW(Widen(source).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(os.CanLink(source, dir.Text()));
  EXPECT_EQ(os.LinkFileNew(source, dir.Text() + "\\TrellanBak2.mde"), Link::Refused);
  CloseHandle(held);
  EXPECT_FALSE(os.EntryExists(dir.Text() + "\\TrellanBak2.mde"));

  // Under Wine, Z: is the host's root: /dev/shm lies on a file system of its own.
  const std::wstring shm = L"Z:\\dev\\shm";
  const DWORD attributes = GetFileAttributesW(shm.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    GTEST_SKIP() << "no Z:\\dev\\shm (not under Wine): another volume not tried";
  const std::string elsewhere = Narrow(shm) + "\\tn-link-" + std::to_string(GetCurrentProcessId());
  EXPECT_FALSE(os.CanLink(source, Narrow(shm)));
  EXPECT_EQ(os.LinkFileNew(source, elsewhere), Link::Refused);
  EXPECT_FALSE(os.EntryExists(elsewhere));
}

// The sole hold opens only a file no other program has open, whatever sharing that program
// allowed (delete sharing too), keeps every writer and deleter out while it lasts, and lets the
// link through; let go, the replace goes through too. Without the hold any holder refuses the
// link.
TEST(Win32Platform, SoleHoldKeepsEveryOtherProgramOutOfALinkedFile) {
  using Link = platform::FileSystem::Link;
  test::TempDir dir;
  Win32Platform os;
  const std::string source = File(dir, "Trellan.mde", "installed front-end");
  const std::wstring wide = Widen(source);
  for (DWORD sharing : {DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
                        DWORD{FILE_SHARE_READ | FILE_SHARE_DELETE}}) {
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
  hold->Flush();
  ASSERT_EQ(os.LinkFileNew(source, dir.Text() + "\\TrellanBak.mde"), Link::Made);
  hold->BeforeReplace();
  const std::string staged = File(dir, "Trellan.mde.new", "new front-end");
  os.ReplaceFile(staged, source);
  EXPECT_TRUE(hold->Kept());
  hold.reset();
  EXPECT_EQ(ReadAll(source), "new front-end");
  EXPECT_EQ(ReadAll(dir.Text() + "\\TrellanBak.mde"), "installed front-end");
}

// The names of a file in the folders that start with a prefix: its second names there, no
// other file's, none behind a folder's link.
TEST(Win32Platform, NamesInFindsTheSecondNamesOfAFile) {
  test::TempDir dir;
  Win32Platform os;
  const std::string installed = File(dir, "Trellan.mde", "installed");
  ASSERT_TRUE(CreateDirectoryW(Widen(dir.Text() + "\\Back202701031200").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(Widen(dir.Text() + "\\Other").c_str(), nullptr));
  const std::string linked = dir.Text() + "\\Back202701031200\\TrellanBak.mde";
  ASSERT_TRUE(CreateHardLinkW(Widen(linked).c_str(), Widen(installed).c_str(), nullptr));
  ASSERT_TRUE(CreateHardLinkW(Widen(dir.Text() + "\\Other\\TrellanBak.mde").c_str(),
                              Widen(installed).c_str(), nullptr));
  File(dir, "Back202701031200\\TrellanBak1.mde", "a copy");
  EXPECT_EQ(os.NamesIn(installed, dir.Text(), "back"), std::vector<std::string>{linked});
  EXPECT_TRUE(os.NamesIn(dir.Text() + "\\None.mde", dir.Text(), "Back").empty());
}

// A started copy waits under a temporary name for its own; a taken name leaves it for the next,
// one never named is removed.
TEST(Win32Platform, StartedCopyTakesItsNameLater) {
  test::TempDir dir;
  Win32Platform os;
  const std::string source = File(dir, "Trellan.mde", "installed front-end");
  File(dir, "TrellanBak.mde", "earlier backup");
  auto copy = os.StartCopy(source, dir.Text() + "\\TrellanBak.mde");
  EXPECT_EQ(CopyLeftovers(dir).size(), 1u);
  EXPECT_FALSE(copy->NameNew(dir.Text() + "\\TRELLANBAK.MDE"));
  EXPECT_EQ(ReadAll(dir.Text() + "\\TrellanBak.mde"), "earlier backup");
  EXPECT_TRUE(copy->NameNew(dir.Text() + "\\TrellanBak1.mde"));
  EXPECT_EQ(ReadAll(dir.Text() + "\\TrellanBak1.mde"), "installed front-end");
  copy.reset();
  EXPECT_TRUE(CopyLeftovers(dir).empty());
  os.StartCopy(source, dir.Text() + "\\TrellanBak2.mde").reset();
  EXPECT_TRUE(CopyLeftovers(dir).empty());
  EXPECT_FALSE(os.EntryExists(dir.Text() + "\\TrellanBak2.mde"));
}

// The copy is made under a temporary name and moved onto its destination only once whole and
// flushed: a destination in use, or a source that cannot be read, leaves the destination as it
// was and no temporary file; a read-only source's copy is flushed too and keeps its attribute.
TEST(Win32Platform, CopyGoesThroughAFlushedTemporaryFile) {
  test::TempDir dir;
  Win32Platform os;
  const std::string source = File(dir, "OPT.new.MDB", "new supplier list");
  const std::string dest = File(dir, "OPT.MDB", "old supplier list");
  HANDLE held = CreateFileW(Widen(dest).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(NumberOf([&] { os.CopyFile(source, dest); }), error::PermissionDenied);
  EXPECT_EQ(SaidBy([&] { os.CopyFile(source, dest); }),
            "Permission denied: " + dest + " is in use by another program");
  CloseHandle(held);
  EXPECT_EQ(ReadAll(dest), "old supplier list");
  EXPECT_TRUE(CopyLeftovers(dir).empty());

  const std::string readOnly =
      File(dir, "RO.MDB", "read-only release file", FILE_ATTRIBUTE_READONLY);
  os.CopyFile(readOnly, dest);
  EXPECT_EQ(ReadAll(dest), "read-only release file");
  EXPECT_TRUE(GetFileAttributesW(Widen(dest).c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(CopyLeftovers(dir).empty());
}

// The start-up clean-up removes the copies' leftovers, but not one a copy still holds open, nor
// any other name.
TEST(Win32Platform, RemovesOnlyTemporaryFilesNoCopyHolds) {
  test::TempDir dir;
  Win32Platform os;
  CreateDirectoryW(Widen(dir.Text() + "\\Back202612180905").c_str(), nullptr);
  const std::string left = File(dir, "Back202612180905\\.TnUpdater-copy-a1b2c3", "left");
  const std::string leftReadOnly =
      File(dir, ".TnUpdater-copy-0f0f0f", "left", FILE_ATTRIBUTE_READONLY);
  const std::string held = File(dir, "Back202612180905\\.TnUpdater-copy-d4e5f6", "in progress");
  const std::string other = File(dir, ".TnUpdater-copy-toolong", "not ours");
  const std::string backup = File(dir, "Back202612180905\\TrellanBak.mde", "backup");
  HANDLE writing = CreateFileW(Widen(held).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writing, INVALID_HANDLE_VALUE);
  os.RemoveTemporaryFiles(dir.Text());
  EXPECT_FALSE(os.EntryExists(left));
  EXPECT_EQ(GetFileAttributesW(Widen(leftReadOnly).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(ReadAll(held), "in progress");
  EXPECT_EQ(ReadAll(other), "not ours");
  EXPECT_EQ(ReadAll(backup), "backup");
  CloseHandle(writing);
  os.RemoveTemporaryFiles(dir.Text());
  EXPECT_EQ(GetFileAttributesW(Widen(held).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Win32Platform, FlushesReachTheFileAndTheFolder) {
  test::TempDir dir;
  Win32Platform os;
  const std::string file = File(dir, "TrellanBak.mde", "backup");
  EXPECT_EQ(NumberOf([&] { os.FlushFile(file); }), 0);
  EXPECT_EQ(NumberOf([&] { os.FlushFolder(dir.Text()); }), 0);
  EXPECT_EQ(NumberOf([&] { os.FlushFile(dir.Text() + "\\none.mde"); }), error::FileNotFound);
  EXPECT_EQ(NumberOf([&] { os.FlushFolder(dir.Text() + "\\None"); }), error::FileNotFound);
}

TEST(Win32Platform, FolderHoldKeepsOutASecondHolderAndGoesWithIt) {
  test::TempDir dir;
  Win32Platform os;
  {
    const auto hold = os.LockFolder(dir.Text());
    EXPECT_EQ(NumberOf([&] { os.LockFolder(dir.Text() + "\\"); }), error::PermissionDenied);
  }
  EXPECT_EQ(NumberOf([&] { os.LockFolder(dir.Text()); }), 0);
  // Nothing stays behind in the data folder.
  EXPECT_EQ(GetFileAttributesW(Widen(dir.Text() + "\\TnUpdater.lck").c_str()),
            INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(NumberOf([&] { os.LockFolder(dir.Text() + "\\None"); }), 0);
}

// One mutex for the user on this machine, whatever session the program starts in.
TEST(Win32Platform, InstanceMutexIsPerUserAcrossSessions) {
  const std::wstring name = InstanceMutexName();
  EXPECT_EQ(name.rfind(L"Global\\TnUpdater.Instance.", 0), 0u) << Narrow(name);
  EXPECT_GT(name.size(), std::wstring(L"Global\\TnUpdater.Instance.").size());
}

}  // namespace
}  // namespace tn::win32
