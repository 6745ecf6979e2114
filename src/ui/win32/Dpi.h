// The window's DPI, from user32's GetDpiForWindow where the system has it (Windows 10 1607
// and later, recent Wine), 96 otherwise.
#pragma once

#include "platform/win32/WinApi.h"

namespace tn::ui::win32 {

UINT WindowDpi(HWND window);
// The DPI the system's stock objects were made for.
UINT SystemDpi();
// AdjustWindowRectEx at the given DPI, with the DPI-aware variant when there is one.
void AdjustForDpi(RECT& rect, DWORD style, DWORD exStyle, UINT dpi);

}  // namespace tn::ui::win32
