// The Win32 window at the system's DPI: geometry from the design table, border and buttons of
// the frame, fonts, the hidden text box, and the close box.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/win32/Utf.h"
#include "platform/win32/Win32Platform.h"
#include "platform/win32/WinApi.h"
#include "ui/Form1.h"
#include "ui/win32/Dpi.h"
#include "ui/win32/Form1Win32.h"

namespace tn::ui::win32 {
namespace {

class Form1Window : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = std::make_unique<Form1>(MakeForm1View);
    hwnd_ = tn::win32::MainWindow();
    ASSERT_NE(hwnd_, nullptr);
    dpi_ = WindowDpi(hwnd_);
  }
  HWND Child(Control c) const { return GetDlgItem(hwnd_, 1000 + static_cast<int>(c)); }
  int Px(int twips) const { return TwipsToPixels(twips, dpi_); }

  std::unique_ptr<Form1> form_;
  HWND hwnd_ = nullptr;
  UINT dpi_ = 96;
};

TEST_F(Form1Window, ControlsSitWhereTheDesignPutsThem) {
  RECT client;
  GetClientRect(hwnd_, &client);
  EXPECT_EQ(client.right, Px(ClientWidthTwips));
  EXPECT_EQ(client.bottom, Px(ClientHeightTwips));
  for (const ControlDesign& d : Controls) {
    HWND child = Child(d.id);
    ASSERT_NE(child, nullptr) << d.name;
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(HWND_DESKTOP, hwnd_, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, Px(d.left)) << d.name;
    EXPECT_EQ(r.top, Px(d.top)) << d.name;
    EXPECT_EQ(r.right - r.left, Px(d.width)) << d.name;
    EXPECT_EQ(r.bottom - r.top, Px(d.height)) << d.name;
    // Text1 holds the captured settings and is never shown.
    const bool shown = (GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) != 0;
    EXPECT_EQ(shown, d.id != Control::Text1) << d.name;
  }
}

TEST_F(Form1Window, FixedBorderWithOnlyTheCloseBox) {
  const LONG style = GetWindowLongW(hwnd_, GWL_STYLE);
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  EXPECT_NE(style & WS_SYSMENU, 0);
  for (LONG unwanted : {WS_THICKFRAME, WS_MAXIMIZEBOX, WS_MINIMIZEBOX}) {
    EXPECT_EQ(style & unwanted, 0) << std::hex << unwanted;
  }
  EXPECT_NE(GetWindowLongW(Child(Control::Text1), GWL_STYLE) & ES_MULTILINE, 0);
}

TEST_F(Form1Window, UpdateButtonsUseTahomaAtFourteenAndAQuarterPoints) {
  for (const ControlDesign& d : Controls) {
    auto font = reinterpret_cast<HFONT>(SendMessageW(Child(d.id), WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr) << d.name;
    LOGFONTW lf{};
    GetObjectW(font, sizeof lf, &lf);
    if (d.bigFont) {
      EXPECT_EQ(tn::win32::Narrow(lf.lfFaceName), "Tahoma") << d.name;
      EXPECT_EQ(lf.lfHeight, -MulDiv(1425, static_cast<int>(dpi_), 7200)) << d.name;
    } else {
      // The system's 8-point dialog font, at the window's DPI.
      EXPECT_NE(tn::win32::Narrow(lf.lfFaceName), "Tahoma") << d.name;
      // (within a pixel: the system's own font rounds its size to whole pixels).
      EXPECT_NEAR(std::abs(lf.lfHeight), 8.0 * dpi_ / 72, 1.0) << d.name;
    }
  }
}

TEST_F(Form1Window, TitleAndEnabledStatesReachTheControls) {
  form_->View().SetTitle("Trellan Updater  Ver 2.3   Build  4-Oct-2017");
  wchar_t title[128];
  GetWindowTextW(hwnd_, title, 128);
  EXPECT_EQ(tn::win32::Narrow(title), "Trellan Updater  Ver 2.3   Build  4-Oct-2017");
  for (bool enabled : {false, true}) {
    form_->View().SetEnabled(Control::Command3, enabled);
    EXPECT_EQ(IsWindowEnabled(Child(Control::Command3)) != FALSE, enabled);
  }
}

TEST_F(Form1Window, BusyShowsTheWaitCursorOverTheWindowAndItsButtons) {
  const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  for (bool busy : {true, false}) {
    form_->View().SetBusy(busy);
    for (HWND over : {hwnd_, Child(Control::Command2), Child(Control::Command1)}) {
      SetCursor(LoadCursorW(nullptr, IDC_ARROW));
      // What the system sends when the mouse moves over a child: the window decides first.
      SendMessageW(hwnd_, WM_SETCURSOR, reinterpret_cast<WPARAM>(over),
                   MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
      EXPECT_EQ(GetCursor() == wait, busy);
    }
  }
}

TEST_F(Form1Window, TheCloseBoxUnloadsAndEndsTheLoop) {
  SendMessageW(hwnd_, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(hwnd_));
  EXPECT_EQ(tn::win32::MainWindow(), nullptr);
  // The window's destruction posted the quit that ends the program's message loop.
  MSG msg;
  bool quit = false;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) quit = quit || msg.message == WM_QUIT;
  EXPECT_TRUE(quit);
}

}  // namespace
}  // namespace tn::ui::win32
