// Form1 drawn with Win32 controls.
#pragma once

#include <memory>

#include "ui/Form1.h"

namespace tn::ui::win32 {

// The view factory for ui::SetViewFactory: creates the (hidden) window for this form.
std::unique_ptr<Form1View> MakeForm1View(Form1& form);

// Runs the thread's message loop until the window is gone; returns the quit code.
int RunMessageLoop();

}  // namespace tn::ui::win32
