// The Win32 services against a real (Wine or Windows) file system in a temporary folder.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "platform/Failure.h"
#include "platform/win32/FileErrors.h"
#include "platform/win32/Utf.h"
#include "platform/win32/Win32Platform.h"

namespace tn::win32 {
namespace {

class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    path_ = Narrow(base) + "tnwin-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(GetTickCount());
    CreateDirectoryW(Widen(path_).c_str(), nullptr);
  }
  ~TempFolder() {
    // Best effort: the files of one test, then the folder.
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(Widen(path_ + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring full = Widen(path_ + "\\") + name;
        SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveDirectoryW(full.c_str());
        } else {
          DeleteFileW(full.c_str());
        }
      } while (FindNextFileW(h, &fd));
      FindClose(h);
    }
    RemoveDirectoryW(Widen(path_).c_str());
  }
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name, const std::string& content = "x",
                   DWORD attributes = 0) const {
    const std::string full = path_ + "\\" + name;
    std::ofstream(Widen(full).c_str(), std::ios::binary) << content;
    if (attributes) SetFileAttributesW(Widen(full).c_str(), attributes);
    return full;
  }

 private:
  std::string path_;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(Widen(path).c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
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

TEST(FileErrors, MapToTheRuntimeNumbers) {
  const struct {
    DWORD win32;
    std::int32_t number;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, error::FileNotFound},
      {ERROR_PATH_NOT_FOUND, error::PathNotFound},
      {ERROR_ACCESS_DENIED, error::PermissionDenied},
      {ERROR_SHARING_VIOLATION, error::PermissionDenied},
      {ERROR_DISK_FULL, error::DiskFull},
      {ERROR_ALREADY_EXISTS, error::PathFileAccess},
  };
  for (const auto& c : cases) {
    const Failure f = FileFailure(c.win32, "C:\\Trellan\\x.mde");
    EXPECT_EQ(f.Number(), c.number) << c.win32;
    // The words and the path as the Linux build gives them.
    EXPECT_EQ(f.Description(), std::string(ErrorText(c.number)) + ": C:\\Trellan\\x.mde");
  }
}

TEST(Win32Platform, FileExistsCountsOnlyPlainFiles) {
  TempFolder dir;
  Win32Platform os;
  const std::string plain = dir.File("plain.mde");
  const std::string hidden = dir.File("hidden.mde", "x", FILE_ATTRIBUTE_HIDDEN);
  const std::string system = dir.File("system.mde", "x", FILE_ATTRIBUTE_SYSTEM);
  const std::string readOnly = dir.File("readonly.mde", "x", FILE_ATTRIBUTE_READONLY);
  const std::string folder = dir.Path() + "\\Folder";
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
      {dir.Path() + "\\none", false, false},
      {dir.Path() + "\\PLAIN.MDE", true, true},  // names compare without regard to case
  };
  for (const auto& c : cases) {
    EXPECT_EQ(os.FileExists(c.path), c.file) << c.path;
    EXPECT_EQ(os.EntryExists(c.path), c.entry) << c.path;
  }
}

TEST(Win32Platform, FileOperationsFailWithRuntimeNumbers) {
  TempFolder dir;
  Win32Platform os;
  const std::string source = dir.File("source.mdb", "release bytes");
  const std::string missing = dir.Path() + "\\missing.mdb";
  const std::string noFolder = dir.Path() + "\\NoFolder\\x.mdb";

  auto numberOf = [](auto&& operation) {
    try {
      operation();
    } catch (const Failure& f) {
      return f.Number();
    }
    return 0;
  };
  EXPECT_EQ(numberOf([&] { os.CopyFile(missing, dir.Path() + "\\out.mdb"); }), error::FileNotFound);
  // A missing folder on the way is a missing file too, as in the Linux build.
  EXPECT_EQ(numberOf([&] { os.CopyFile(noFolder, dir.Path() + "\\out.mdb"); }),
            error::FileNotFound);
  EXPECT_EQ(numberOf([&] { os.DeleteFile(noFolder); }), error::FileNotFound);
  EXPECT_EQ(numberOf([&] { os.CopyFile(dir.Path(), dir.Path() + "\\out.mdb"); }),
            error::PathFileAccess);
  // Wine shows the host's files on Z:; procfs states no size for a file that has content, so
  // the copy comes out longer than the source claims: an incomplete copy, and none is left.
  const std::string stated = "Z:\\proc\\self\\status";
  if (GetFileAttributesW(Widen(stated).c_str()) != INVALID_FILE_ATTRIBUTES) {
    EXPECT_EQ(numberOf([&] { os.CopyFile(stated, dir.Path() + "\\status"); }), error::DeviceIO);
    EXPECT_FALSE(os.EntryExists(dir.Path() + "\\status"));
  }
  EXPECT_EQ(numberOf([&] { os.CopyFile(source, noFolder); }), error::PathNotFound);
  EXPECT_EQ(numberOf([&] { os.DeleteFile(missing); }), error::FileNotFound);
  EXPECT_EQ(numberOf([&] { os.MakeFolder(dir.Path() + "\\a\\b"); }), error::PathNotFound);
  EXPECT_EQ(numberOf([&] { os.MakeFolder(dir.Path()); }), error::PathFileAccess);

  // A file held open without delete sharing cannot be deleted.
  HANDLE held = CreateFileW(Widen(source).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(numberOf([&] { os.DeleteFile(source); }), error::PermissionDenied);
  CloseHandle(held);
}

TEST(Win32Platform, CopyReplacesTheDestinationAndDeleteRemovesIt) {
  TempFolder dir;
  Win32Platform os;
  const std::string source = dir.File("new.mdb", "new contents, longer than before");
  const std::string dest = dir.File("old.mdb", "old");
  os.CopyFile(source, dest);
  EXPECT_EQ(ReadAll(dest), "new contents, longer than before");
  os.DeleteFile(dest);
  EXPECT_FALSE(os.FileExists(dest));
  // A hidden file of the destination's name is replaced too (Windows' CopyFileW alone refuses).
  const std::string hidden = dir.File("hidden.mdb", "old");
  SetFileAttributesW(Widen(hidden).c_str(), FILE_ATTRIBUTE_HIDDEN);
  os.CopyFile(source, hidden);
  EXPECT_EQ(ReadAll(hidden), "new contents, longer than before");
  // A read-only file is deleted too (DeleteFileW alone refuses it).
  const std::string readOnly = dir.File("readonly.mdb", "old");
  SetFileAttributesW(Widen(readOnly).c_str(), FILE_ATTRIBUTE_READONLY);
  os.DeleteFile(readOnly);
  EXPECT_FALSE(os.EntryExists(readOnly));
  os.MakeFolder(dir.Path() + "\\Back202612181000");
  EXPECT_TRUE(os.EntryExists(dir.Path() + "\\Back202612181000"));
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
    TempFolder dir;
    Win32Platform os;
    const std::string source = dir.File("new.mde", "release bytes");
    const std::string dest = dir.File("Trellan.mde", "installed bytes", c.attributes);
    const DWORD before = GetFileAttributesW(Widen(dest).c_str());
    ASSERT_EQ(before & c.attributes, c.attributes);
    // Held open without sharing: the copy cannot read the source.
    HANDLE held =
        CreateFileW(Widen(source).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::int32_t number = 0;
    try {
      os.CopyFile(source, dest);
    } catch (const Failure& f) {
      number = f.Number();
    }
    CloseHandle(held);
    EXPECT_EQ(number, error::PermissionDenied);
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
}

int NumberOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const Failure& f) {
    return f.Number();
  }
  return 0;
}

// The replace is one rename over the installed file: read-only is no obstacle, a file held
// open by another program (Trellan) is, and then both files stay as they were.
TEST(Win32Platform, ReplaceRenamesOverTheInstalledFileUnlessItIsInUse) {
  TempFolder dir;
  Win32Platform os;
  const std::string staged = dir.File("Trellan.mde.new", "new");
  const std::string installed = dir.File("Trellan.mde", "old", FILE_ATTRIBUTE_READONLY);
  os.ReplaceFile(staged, installed);
  EXPECT_EQ(ReadAll(installed), "new");
  EXPECT_FALSE(os.EntryExists(staged));

  const std::string again = dir.File("Trellan.mde.new", "newer");
  HANDLE held = CreateFileW(Widen(installed).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(NumberOf([&] { os.ReplaceFile(again, installed); }), error::PermissionDenied);
  CloseHandle(held);
  EXPECT_EQ(ReadAll(installed), "new");
  EXPECT_EQ(ReadAll(again), "newer");
  EXPECT_EQ(NumberOf([&] { os.ReplaceFile(dir.Path() + "\\gone", installed); }),
            error::FileNotFound);
}

TEST(Win32Platform, FlushesReachTheFileAndTheFolder) {
  TempFolder dir;
  Win32Platform os;
  const std::string file = dir.File("TrellanBak.mde", "backup");
  EXPECT_EQ(NumberOf([&] { os.FlushFile(file); }), 0);
  EXPECT_EQ(NumberOf([&] { os.FlushFolder(dir.Path()); }), 0);
  EXPECT_EQ(NumberOf([&] { os.FlushFile(dir.Path() + "\\none.mde"); }), error::FileNotFound);
  EXPECT_EQ(NumberOf([&] { os.FlushFolder(dir.Path() + "\\None"); }), error::FileNotFound);
}

TEST(Win32Platform, FolderHoldKeepsOutASecondHolderAndGoesWithIt) {
  TempFolder dir;
  Win32Platform os;
  {
    const auto hold = os.LockFolder(dir.Path());
    EXPECT_EQ(NumberOf([&] { os.LockFolder(dir.Path() + "\\"); }), error::PermissionDenied);
  }
  EXPECT_EQ(NumberOf([&] { os.LockFolder(dir.Path()); }), 0);
  // Nothing stays behind in the data folder.
  EXPECT_EQ(GetFileAttributesW(Widen(dir.Path() + "\\TnUpdater.lck").c_str()),
            INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(NumberOf([&] { os.LockFolder(dir.Path() + "\\None"); }), 0);
}

// One mutex for the user on this machine, whatever session the program starts in.
TEST(Win32Platform, InstanceMutexIsPerUserAcrossSessions) {
  const std::wstring name = InstanceMutexName();
  EXPECT_EQ(name.rfind(L"Global\\TnUpdater.Instance.", 0), 0u) << Narrow(name);
  EXPECT_GT(name.size(), std::wstring(L"Global\\TnUpdater.Instance.").size());
}

}  // namespace
}  // namespace tn::win32
