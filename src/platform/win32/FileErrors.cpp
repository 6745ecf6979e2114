#include "platform/win32/FileErrors.h"

#include "platform/win32/Handle.h"
#include "platform/win32/Utf.h"

namespace tn::win32 {

namespace {

// The system's text for a Win32 error, without the line end FormatMessage gives it.
std::string SystemText(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (n == 0 || buffer == nullptr) return {};
  std::wstring text(buffer, n);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.pop_back();
  return Narrow(text);
}

SystemError SystemOf(const Win32Call& call, const std::string& windowsPath) {
  return Win32ErrorOf(call.name, call.on.empty() ? windowsPath : call.on, call.error);
}

}  // namespace

std::int32_t FileErrorNumber(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return error::FileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
      return error::PathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return error::PermissionDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return error::DiskFull;
    default:
      // Anything else (a folder that already exists among them) is the runtime's general
      // path error.
      return error::PathFileAccess;
  }
}

SystemError Win32ErrorOf(const char* call, const std::string& on, DWORD error) {
  return {call, on, SystemError::Kind::Win32, static_cast<std::int64_t>(error), SystemText(error)};
}

Failure FileFailure(DWORD error, const std::string& windowsPath) {
  if ((error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) && !windowsPath.empty())
    return FileInUse(windowsPath);
  return tn::FileFailure(FileErrorNumber(error), windowsPath);
}

Failure FileFailure(const Win32Call& call, const std::string& windowsPath) {
  const Failure told = FileFailure(call.readAs != 0 ? call.readAs : call.error, windowsPath);
  return Failure(told.Number(), told.Description(), SystemOf(call, windowsPath));
}

Failure NameChangeFailure(const Win32Call& call, const std::string& windowsPath) {
  if (call.error == ERROR_ACCESS_DENIED && !windowsPath.empty()) {
    // An open that shares nothing conflicts with any other open of the file's data; rights
    // alone refuse it with access denied again.
    const UniqueHandle probe(CreateFileW(Widen(windowsPath).c_str(), GENERIC_READ, 0, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe && GetLastError() == ERROR_SHARING_VIOLATION)
      return FileInUse(windowsPath, SystemOf(call, windowsPath));
  }
  return FileFailure(call, windowsPath);
}

}  // namespace tn::win32
