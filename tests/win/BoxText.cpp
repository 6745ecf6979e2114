// boxtext [title [seconds]]: waits for a message box of that title (default "TnUpdater") and
// prints, as UTF-8 on standard output, a first line saying whether it shows an icon ("icon"
// or "none") and then its text; exits 1 when none shows up in time. The test then
// dismisses the box itself, with a key press, as a person would.
#include <cstdio>
#include <string>

#include "platform/win32/Utf.h"
#include "platform/win32/WinApi.h"

namespace {

struct Search {
  const wchar_t* title;
  HWND found = nullptr;
};

BOOL CALLBACK FindBox(HWND window, LPARAM param) {
  auto& search = *reinterpret_cast<Search*>(param);
  wchar_t cls[64], title[256];
  GetClassNameW(window, cls, 64);
  GetWindowTextW(window, title, 256);
  // Message boxes are dialogs of the standard dialog class.
  if (std::wstring(cls) == L"#32770" && std::wstring(title) == search.title &&
      IsWindowVisible(window)) {
    search.found = window;
    return FALSE;
  }
  return TRUE;
}

struct Box {
  std::wstring text;
  const char* icon = "none";
};

BOOL CALLBACK CollectText(HWND child, LPARAM param) {
  auto& box = *reinterpret_cast<Box*>(param);
  auto& text = box.text;
  wchar_t cls[64];
  GetClassNameW(child, cls, 64);
  if (_wcsicmp(cls, L"Static") != 0) return TRUE;
  if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
    // Which icon cannot be told from another process (icon handles are not shared with
    // LoadIcon's there), only whether the box shows one.
    const auto icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
    box.icon = icon != nullptr && IsWindowVisible(child) ? "icon" : "none";
    return TRUE;
  }
  const int length = GetWindowTextLengthW(child);
  if (length <= 0) return TRUE;
  std::wstring part(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(child, part.data(), length + 1);
  part.resize(static_cast<std::size_t>(length));
  if (!text.empty()) text += L"\n";
  text += part;
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Search search{argc > 1 ? argv[1] : L"TnUpdater"};
  const int seconds = argc > 2 ? _wtoi(argv[2]) : 20;
  for (int i = 0; i < seconds * 10 && search.found == nullptr; ++i) {
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) Sleep(100);
  }
  if (search.found == nullptr) return 1;
  Box box;
  EnumChildWindows(search.found, CollectText, reinterpret_cast<LPARAM>(&box));
  const std::string utf8 = std::string(box.icon) + "\n" + tn::win32::Narrow(box.text) + "\n";
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  return 0;
}
