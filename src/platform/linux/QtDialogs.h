// The Linux build's message boxes, through Qt.
#pragma once

#include <string>

#include "base/Failure.h"
#include "platform/Dialogs.h"

namespace tn::platform {

// Modal, OK only, titled with the application title, over the main window when there is one.
void ShowMessage(const std::string& text, Icon icon);

// The report of a failure nothing caught (ReportText); the caller then ends the program.
void ShowFailureReport(const Failure& failure);

// The object name the main window carries, so dialogs can find their parent.
inline constexpr const char* MainWindowObjectName = "Form1";

}  // namespace tn::platform
