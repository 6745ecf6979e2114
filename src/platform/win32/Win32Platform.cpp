#include "platform/win32/Win32Platform.h"

#include <cwchar>
#include <memory>
#include <optional>
#include <vector>

#include "base/Failure.h"
#include "platform/win32/FileErrors.h"
#include "platform/win32/Utf.h"
#include "tn/Version.h"

namespace tn::win32 {

namespace {

HWND g_mainWindow = nullptr;

UINT IconFlags(platform::Icon icon) {
  switch (icon) {
    case platform::Icon::Critical:
      return MB_ICONERROR;
    case platform::Icon::Information:
      return MB_ICONINFORMATION;
    case platform::Icon::None:
      break;
  }
  return 0;
}

void ShowBox(const std::string& text, UINT flags) {
  // Without a window the box is task-modal so it cannot hide behind another program's window.
  HWND owner = g_mainWindow;
  if (owner == nullptr) flags |= MB_TASKMODAL | MB_SETFOREGROUND;
  MessageBoxW(owner, Widen(text).c_str(), Widen(platform::AppTitle()).c_str(), MB_OK | flags);
}

}  // namespace

void SetMainWindow(HWND window) {
  g_mainWindow = window;
}
HWND MainWindow() {
  return g_mainWindow;
}

void DispatchOne(MSG& msg) {
  if (g_mainWindow != nullptr && IsDialogMessageW(g_mainWindow, &msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

namespace {
// The user's security identifier as text; the user name when the token cannot be read.
std::wstring UserId() {
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    UniqueHandle owned(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    LPWSTR text = nullptr;
    if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
      std::wstring sid(text);
      LocalFree(text);
      return sid;
    }
  }
  wchar_t name[257];
  DWORD length = 257;
  return GetUserNameW(name, &length) ? std::wstring(name) : std::wstring(L"unknown");
}
}  // namespace

std::wstring InstanceMutexName() {
  // Global: a second session of the same user (a remote desktop, a scheduled task) sees it too.
  return L"Global\\" + Widen(version::ProductName) + L".Instance." + UserId();
}

std::wstring FolderOf(const std::wstring& fileName) {
  const auto slash = fileName.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return fileName;
  std::wstring folder = fileName.substr(0, slash);
  // "C:" alone would name the drive's current folder, not its root.
  if (folder.size() == 2 && folder[1] == L':') folder += L'\\';
  return folder;
}

std::string Win32Platform::AppPath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) throw FileFailure(GetLastError(), "");
    if (n < buffer.size()) return Narrow(FolderOf(std::wstring(buffer.data(), n)));
    buffer.resize(buffer.size() * 2);
  }
}

bool Win32Platform::PrevInstance() {
  if (!prevInstanceKnown_) {
    const std::wstring name = InstanceMutexName();
    instanceMutex_ = UniqueHandle(CreateMutexW(nullptr, FALSE, name.c_str()));
    const DWORD failure = GetLastError();
    prevInstance_ = instanceMutex_.Get() != nullptr && failure == ERROR_ALREADY_EXISTS;
    // No mutex (one of that name that this user may not open, made by someone else): this run
    // cannot tell whether another one runs.
    if (instanceMutex_.Get() == nullptr) {
      instanceLockFailure_ = "The mutex " + Narrow(name) + ": " +
                             ErrorText(FileErrorNumber(failure)) + " (Windows error " +
                             std::to_string(failure) + ")";
    }
    prevInstanceKnown_ = true;
  }
  return prevInstance_;
}

std::string Win32Platform::InstanceLockFailure() {
  PrevInstance();
  return instanceLockFailure_;
}

platform::LocalTime Win32Platform::Now() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

bool Win32Platform::FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  return (attributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
}

bool Win32Platform::EntryExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
  return (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
}

void Win32Platform::MakeFolder(const std::string& path) {
  if (!CreateDirectoryW(Widen(path).c_str(), nullptr)) throw FileFailure(GetLastError(), path);
}

namespace {

// A read-only file is deleted or replaced too, as DeleteFileW and MoveFileExW alone refuse it
// (a copy's replace lifts hidden and system as well): the attributes are lifted for the operation
// and given back unless it succeeded.
class ReadOnlyLifted {
 public:
  explicit ReadOnlyLifted(std::wstring file, DWORD lift = FILE_ATTRIBUTE_READONLY)
      : file_(std::move(file)), attributes_(GetFileAttributesW(file_.c_str())) {
    lifted_ = attributes_ != INVALID_FILE_ATTRIBUTES && !(attributes_ & FILE_ATTRIBUTE_DIRECTORY) &&
              (attributes_ & lift);
    if (lifted_) SetFileAttributesW(file_.c_str(), attributes_ & ~lift);
  }
  ~ReadOnlyLifted() {
    if (lifted_) SetFileAttributesW(file_.c_str(), attributes_);
  }
  ReadOnlyLifted(const ReadOnlyLifted&) = delete;
  ReadOnlyLifted& operator=(const ReadOnlyLifted&) = delete;
  // The file is gone or replaced: nothing to give back.
  void Done() { lifted_ = false; }

 private:
  std::wstring file_;
  DWORD attributes_;
  bool lifted_ = false;
};

}  // namespace

void Win32Platform::DeleteFile(const std::string& path) {
  const std::wstring file = Widen(path);
  // Only a missing file or one in use makes the delete fail.
  ReadOnlyLifted writable(file);
  if (!DeleteFileW(file.c_str())) {
    const DWORD failure = GetLastError();
    // A file in a folder that is not there is as missing as any other.
    throw NameChangeFailure(failure == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : failure, path);
  }
  writable.Done();
}

namespace {

// Size of a file, or nothing when its attributes cannot be read.
std::optional<ULONGLONG> FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The copies' temporary files: this prefix and six hexadecimal digits.
constexpr wchar_t kTempPrefix[] = L".TnUpdater-copy-";
constexpr std::size_t kTempSuffix = 6;

bool IsOwnTemporary(const std::wstring& name) {
  const std::wstring prefix(kTempPrefix);
  return name.size() == prefix.size() + kTempSuffix && name.compare(0, prefix.size(), prefix) == 0;
}

// A name for a new temporary file in folder; the copy that makes it refuses one that is there.
std::wstring TemporaryName(const std::wstring& folder) {
  static unsigned counter = 0;
  const unsigned long mixed =
      (GetCurrentProcessId() * 2654435761u) ^ (GetTickCount() * 40503u) ^ (++counter * 69069u);
  wchar_t suffix[16];
  swprintf(suffix, 16, L"%06lx", mixed & 0xFFFFFFul);
  std::wstring path = folder;
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return path + kTempPrefix + suffix;
}

// Removes a temporary file unless it has been given its name.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::wstring path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (path_.empty()) return;
    SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);  // a read-only source's copy
    DeleteFileW(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::wstring& Path() const { return path_; }
  void Committed() { path_.clear(); }

 private:
  std::wstring path_;
};

// The file's data on the disk. A copy of a read-only source is read-only: the attribute is
// lifted for the flush.
DWORD FlushData(const std::wstring& file) {
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
  const bool readOnly = attributes & FILE_ATTRIBUTE_READONLY;
  if (readOnly) SetFileAttributesW(file.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  DWORD failure = ERROR_SUCCESS;
  {
    UniqueHandle handle(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle || !FlushFileBuffers(handle.Get())) failure = GetLastError();
  }
  if (readOnly) SetFileAttributesW(file.c_str(), attributes);
  return failure;
}

}  // namespace

namespace {

using Kind = platform::FileSystem::Kind;

// Win32Platform::KindOf of a path already wide.
Kind KindOfWide(const std::wstring& file, bool followLast) {
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::File;
  if (attributes != INVALID_FILE_ATTRIBUTES && !followLast) return Kind::Other;
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD failure = GetLastError();
    if (failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND) return Kind::None;
  }
  // A link followed to what it reaches; and what has no attributes to show, as Wine shows a FIFO
  // or a device of the host: opened for no access at all, which never waits, and asked what it
  // is.
  const UniqueHandle handle(
      CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return Kind::None;  // whatever comes next names what is wrong with it
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle.Get()) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(handle.Get(), &info))
    return Kind::Other;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::File;
}

// The source of a copy: a missing one is named as such, wherever on its way the path breaks off.
void CheckCopySource(const std::wstring& from, const std::string& source) {
  const DWORD attributes = GetFileAttributesW(from.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD failure = GetLastError();
    if (KindOfWide(from, true) == Kind::Other) throw NotARegularFile(source);
    throw FileFailure(failure == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : failure, source);
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) throw tn::FileFailure(error::PathFileAccess, source);
}

// Copies from whole into the new temporary file temp, not yet flushed. False when the name is
// another run's, or the copy was taken away before it was checked (a clean-up of another run can
// take it once the copy has closed it): the caller starts again under another name.
bool CopyToTemporary(const std::wstring& from, TemporaryFile& temp, const std::string& source,
                     const std::string& dest) {
  if (!CopyFileW(from.c_str(), temp.Path().c_str(), TRUE)) {
    const DWORD failure = GetLastError();
    if (failure == ERROR_FILE_EXISTS || failure == ERROR_ALREADY_EXISTS) {
      temp.Committed();  // another run's file: not ours to remove
      return false;
    }
    // The temporary file is new and this run's: a file held elsewhere is the source.
    const bool held = failure == ERROR_SHARING_VIOLATION || failure == ERROR_LOCK_VIOLATION;
    throw FileFailure(failure, held ? source : dest);
  }
  // A copy that came out shorter than its source is a failure, not a success.
  const auto want = FileSize(from);
  const auto got = FileSize(temp.Path());
  if (!got && GetLastError() == ERROR_FILE_NOT_FOUND) return false;
  if (!want || !got || *want != *got) throw IncompleteCopy(source, dest);
  return true;
}

bool Taken(DWORD failure) {
  return failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS;
}

// StartCopy's copy, held open without delete sharing while it waits, so that no clean-up
// sharing the folder takes it; should it be gone all the same, it is made again.
class PendingWin32Copy : public platform::FileSystem::PendingCopy {
 public:
  PendingWin32Copy(Win32Platform& os, std::string source, std::unique_ptr<TemporaryFile> temp)
      : os_(os), source_(std::move(source)), temp_(std::move(temp)) {
    hold_ = UniqueHandle(CreateFileW(temp_->Path().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  }

  bool NameNew(const std::string& dest) override {
    const std::wstring to = Widen(dest);
    if (GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    hold_.Reset();  // the flush needs write access, the move delete access
    if (!flushed_) {
      const DWORD failure = FlushData(temp_->Path());
      if (failure == ERROR_FILE_NOT_FOUND) return os_.CopyFileNew(source_, dest);
      if (failure != ERROR_SUCCESS) throw FileFailure(failure, dest);
      flushed_ = true;
    }
    if (MoveFileExW(temp_->Path().c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
      temp_->Committed();
      return true;
    }
    const DWORD failure = GetLastError();
    if (Taken(failure)) return false;
    if (failure == ERROR_FILE_NOT_FOUND &&
        GetFileAttributesW(temp_->Path().c_str()) == INVALID_FILE_ATTRIBUTES)
      return os_.CopyFileNew(source_, dest);
    throw FileFailure(failure, dest);
  }

 private:
  Win32Platform& os_;
  std::string source_;
  std::unique_ptr<TemporaryFile> temp_;
  UniqueHandle hold_;
  bool flushed_ = false;
};

// A file that may take a second name: no folder or link, none of the attributes that a delete
// or replace of one of its names would have to lift (they are the file's, on every name), and
// open in no other program (held, with the sole hold below, by this one: heldHere), whatever
// sharing that program allowed: one that lets a delete through still writes the data both names
// reach, and a replace that fails on it would leave the second name on the installed file.
bool Linkable(const std::wstring& file, bool heldHere) {
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                     FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0)
    return false;
  if (heldHere) return true;
  const UniqueHandle probe(
      CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  return static_cast<bool>(probe);
}

// A handle that lets no other program write or delete the file while it is open, taken where no
// other handle of the file existed at all. The replace fails on any file another program holds
// open, so the hold lets go just before it (then a program that opens the file makes the replace
// fail, and a replace that went through leaves no program with the old file).
class SoleHandle : public platform::FileSystem::SoleHold {
 public:
  SoleHandle(Win32Platform& os, UniqueHandle handle, std::string path, std::wstring* heldHere)
      : os_(os), handle_(std::move(handle)), path_(std::move(path)), heldHere_(heldHere) {}
  ~SoleHandle() override { LetGo(); }
  void Flush() override {
    if (!FlushFileBuffers(handle_.Get())) throw FileFailure(GetLastError(), path_);
  }
  void BeforeReplace() override { LetGo(); }
  bool Kept() override { return true; }
  // Not reached while Kept holds; the platform's copy replaces name with a file of its own.
  void ReplaceWithCopy(const std::string& name) override {
    LetGo();
    os_.CopyFile(name, name);
  }

 private:
  void LetGo() {
    handle_.Reset();
    if (heldHere_) heldHere_->clear();
    heldHere_ = nullptr;
  }
  Win32Platform& os_;
  UniqueHandle handle_;
  std::string path_;
  std::wstring* heldHere_;
};

// The volume and file index of a file, which every name of it shares.
std::optional<std::pair<DWORD, ULONGLONG>> FileIdOf(const std::wstring& path) {
  const UniqueHandle file(CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!file || !GetFileInformationByHandle(file.Get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return std::nullopt;
  return std::make_pair(info.dwVolumeSerialNumber,
                        (ULONGLONG{info.nFileIndexHigh} << 32) | info.nFileIndexLow);
}

}  // namespace

void Win32Platform::CopyFile(const std::string& source, const std::string& dest) {
  Copy(source, dest, true);
}

platform::FileSystem::Kind Win32Platform::KindOf(const std::string& path, bool followLast) {
  return KindOfWide(Widen(path), followLast);
}

// A new file takes what the folder's inheritance gives, as any copy does.
void Win32Platform::CopyFileToReplace(const std::string& source, const std::string& dest,
                                      const std::string&) {
  Copy(source, dest, true);
}

bool Win32Platform::CopyFileNew(const std::string& source, const std::string& dest) {
  return Copy(source, dest, false);
}

bool Win32Platform::Copy(const std::string& source, const std::string& dest, bool replace) {
  const std::wstring from = Widen(source);
  const std::wstring to = Widen(dest);
  CheckCopySource(from, source);
  if (!replace && GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES) return false;

  // The copy is made whole under a temporary name beside dest, flushed, and only then moved to
  // dest in one step: a failure or a kill leaves dest as it was. A clean-up of another run that
  // takes the temporary file between the steps makes the copy start again.
  const std::wstring folder = FolderOf(to);
  for (int attempt = 0; attempt < 16; ++attempt) {
    TemporaryFile temp(TemporaryName(folder));
    if (!CopyToTemporary(from, temp, source, dest)) continue;
    if (const DWORD failure = FlushData(temp.Path()); failure != ERROR_SUCCESS) {
      if (failure == ERROR_FILE_NOT_FOUND) continue;
      throw FileFailure(failure, dest);
    }
    DWORD failure;
    {
      // MoveFileExW will not replace a read-only file; hidden and system ones go the same way.
      ReadOnlyLifted writable(
          to,
          replace ? FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM : 0);
      const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
      if (MoveFileExW(temp.Path().c_str(), to.c_str(), flags)) {
        writable.Done();
        temp.Committed();
        return true;
      }
      failure = GetLastError();
    }
    if (!replace && Taken(failure)) return false;
    if (failure == ERROR_FILE_NOT_FOUND &&
        GetFileAttributesW(temp.Path().c_str()) == INVALID_FILE_ATTRIBUTES)
      continue;
    throw NameChangeFailure(failure, dest);
  }
  throw FileFailure(ERROR_FILE_EXISTS, dest);
}

std::unique_ptr<platform::FileSystem::PendingCopy> Win32Platform::StartCopy(
    const std::string& source, const std::string& dest) {
  const std::wstring from = Widen(source);
  CheckCopySource(from, source);
  const std::wstring folder = FolderOf(Widen(dest));
  // Not flushed here: the system's lazy writer takes it to the disk meanwhile.
  for (int attempt = 0; attempt < 16; ++attempt) {
    auto temp = std::make_unique<TemporaryFile>(TemporaryName(folder));
    if (CopyToTemporary(from, *temp, source, dest))
      return std::make_unique<PendingWin32Copy>(*this, source, std::move(temp));
  }
  throw FileFailure(ERROR_FILE_EXISTS, dest);
}

platform::FileSystem::Link Win32Platform::LinkFileNew(const std::string& source,
                                                      const std::string& dest) {
  const std::wstring from = Widen(source);
  const std::wstring to = Widen(dest);
  if (!Linkable(from, from == soleHeld_)) return Link::Refused;
  if (GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES) return Link::Taken;
  // Fails with the name taken (tested in the same step), another volume, a file system or
  // share without links.
  if (CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) return Link::Made;
  return Taken(GetLastError()) ? Link::Taken : Link::Refused;
}

bool Win32Platform::CanLink(const std::string& source, const std::string& folder) {
  const std::wstring from = Widen(source);
  if (!Linkable(from, from == soleHeld_)) return false;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::wstring probe = TemporaryName(Widen(folder));
    if (CreateHardLinkW(probe.c_str(), from.c_str(), nullptr)) {
      DeleteFileW(probe.c_str());
      return true;
    }
    if (!Taken(GetLastError())) return false;
  }
  return false;
}

std::unique_ptr<platform::FileSystem::SoleHold> Win32Platform::HoldAlone(const std::string& path) {
  const std::wstring file = Widen(path);
  // First a handle that shares nothing: it opens only where no other handle of the file exists.
  if (!UniqueHandle(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)))
    return nullptr;
  // Then the one held (write access for the flush): it shares reading alone, so while it is
  // open nothing else may write or delete the file; it opens only where no other handle may
  // either, whoever came in between.
  UniqueHandle handle(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle) return nullptr;
  soleHeld_ = file;
  return std::make_unique<SoleHandle>(*this, std::move(handle), path, &soleHeld_);
}

std::unique_ptr<platform::FileSystem::ReplacedFile> Win32Platform::ReplaceFile(
    const std::string& source, const std::string& dest) {
  const std::wstring from = Widen(source);
  const std::wstring to = Widen(dest);
  ReadOnlyLifted writable(to);  // a read-only installed file is replaced too
  // One rename in the folder: the installed name names the old file or the new one, never none.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    throw NameChangeFailure(GetLastError(), dest);
  writable.Done();
  return nullptr;  // Windows frees the replaced file's space when it will
}

void Win32Platform::FlushFile(const std::string& path) {
  UniqueHandle file(CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) throw FileFailure(GetLastError(), path);
  if (!FlushFileBuffers(file.Get())) throw FileFailure(GetLastError(), path);
}

void Win32Platform::FlushFolder(const std::string& path) {
  const std::wstring folder = Widen(path);
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) throw FileFailure(GetLastError(), path);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) throw FileFailure(ERROR_DIRECTORY, path);
  // A folder handle with write access can be flushed where the file system allows it. NTFS
  // writes folder entries through its journal and the replace asks for write-through, so a file
  // system (or a user's rights) that refuses the folder flush leaves nothing undone here.
  UniqueHandle handle(CreateFileW(folder.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return;
  if (!FlushFileBuffers(handle.Get())) {
    const DWORD failure = GetLastError();
    if (failure != ERROR_INVALID_FUNCTION && failure != ERROR_ACCESS_DENIED &&
        failure != ERROR_NOT_SUPPORTED && failure != ERROR_INVALID_HANDLE) {
      throw FileFailure(failure, path);
    }
  }
}

bool Win32Platform::Ambiguous(const std::string&) {
  // Windows finds names without regard to case: a folder cannot hold two that differ in case.
  return false;
}

namespace {
class HeldFile : public platform::FileSystem::FolderLock {
 public:
  explicit HeldFile(HANDLE handle) : handle_(handle) {}

 private:
  UniqueHandle handle_;
};
}  // namespace

std::unique_ptr<platform::FileSystem::FolderLock> Win32Platform::LockFolder(
    const std::string& path) {
  std::wstring file = Widen(path);
  if (!file.empty() && file.back() != L'\\') file += L'\\';
  file += Widen(version::ProductName) + L".lck";
  // Opened without sharing and removed by the system when the handle closes, also when the
  // process is killed: a second run cannot open it while this one lives.
  HANDLE handle = CreateFileW(
      file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD failure = GetLastError();
    // Only another holder's open handle is a run in progress; a folder the user may not
    // write to is reported as itself.
    if (failure == ERROR_SHARING_VIOLATION) {
      throw Failure(error::PermissionDenied,
                    "Permission denied: " + path + " is being updated by another run");
    }
    throw FileFailure(failure, path);
  }
  return std::make_unique<HeldFile>(handle);
}

namespace {
// Calls each for every entry of folder but "." and "..".
template <class Each>
void ForEachEntry(const std::wstring& folder, Each each) {
  WIN32_FIND_DATAW data;
  // Closed however each leaves.
  const UniqueFind find(FindFirstFileW((folder + L"\\*").c_str(), &data));
  if (!find) return;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") each(name, data.dwFileAttributes);
  } while (FindNextFileW(find.Get(), &data));
}
}  // namespace

void Win32Platform::RemoveTemporaryFiles(const std::string& folder) {
  std::wstring top = Widen(folder);
  while (!top.empty() && top.back() == L'\\') top.pop_back();
  std::vector<std::wstring> folders{top};
  ForEachEntry(top, [&](const std::wstring& name, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      folders.push_back(top + L"\\" + name);
  });
  for (const auto& f : folders) {
    ForEachEntry(f, [&](const std::wstring& name, DWORD attributes) {
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) || !IsOwnTemporary(name)) return;
      // A copy still writing it holds it open without delete sharing: the delete fails then.
      ReadOnlyLifted writable(f + L"\\" + name);
      if (DeleteFileW((f + L"\\" + name).c_str())) writable.Done();
    });
  }
}

std::vector<std::string> Win32Platform::NamesIn(const std::string& file, const std::string& folder,
                                                const std::string& prefix) {
  const auto id = FileIdOf(Widen(file));
  if (!id) return {};
  std::wstring top = Widen(folder);
  while (!top.empty() && top.back() == L'\\') top.pop_back();
  const std::wstring start = Widen(prefix);
  std::vector<std::string> names;
  ForEachEntry(top, [&](const std::wstring& sub, DWORD attributes) {
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        sub.size() < start.size() ||
        CompareStringOrdinal(sub.c_str(), static_cast<int>(start.size()), start.c_str(),
                             static_cast<int>(start.size()), TRUE) != CSTR_EQUAL)
      return;
    const std::wstring in = top + L"\\" + sub;
    ForEachEntry(in, [&](const std::wstring& name, DWORD entry) {
      if (entry & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return;
      if (FileIdOf(in + L"\\" + name) == id) names.push_back(Narrow(in + L"\\" + name));
    });
  });
  return names;
}

void Win32Platform::MessageBox(const std::string& text, platform::Icon icon) {
  ShowBox(text, IconFlags(icon));
}

void Win32Platform::PumpEvents() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The quit belongs to the main loop; put it back for that loop to see.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    DispatchOne(msg);
  }
}

std::filesystem::path Win32Platform::NativePath(const std::string& windowsPath) {
  return std::filesystem::path(Widen(windowsPath));
}

void ReportUncaught(const Failure& failure) {
  ShowBox(ReportText(failure), MB_ICONERROR);
}

}  // namespace tn::win32
