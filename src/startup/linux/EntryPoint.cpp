// The Linux program: Qt, the settings beside the executable, the platform services, the Jet
// engine and the Qt window wired together, then Main and the window's event loop. A failure
// that nothing caught, at start-up or in an event handler, is reported here and ends the run.
#include <QApplication>
#include <exception>

#include "base/Failure.h"
#include "db/provider/JetProvider.h"
#include "db/provider/Provider.h"
#include "platform/Platform.h"
#include "platform/Settings.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/QtDialogs.h"
#include "platform/linux/SetupCheck.h"
#include "startup/modMain.h"
#include "startup/state/State.h"
#include "ui/Form1.h"
#include "ui/qt/EventGuard.h"
#include "ui/qt/Form1Window.h"

namespace {

// Runs the program and returns its exit status; every failure is reported before it returns.
int Run() {
  try {
    tn::Main();
    // A window exists now (Main ended the run otherwise); it runs until it is closed.
    const int status = QApplication::exec();
    if (auto failure = tn::ui::qt::TakeEventFailure()) std::rethrow_exception(failure);
    return status;
  } catch (const tn::ProgramEnd& end) {
    return end.status;
  } catch (...) {
    tn::platform::ShowFailureReport(tn::CurrentFailure());
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Qt takes its own options from the command line; the program itself reads none.
  QApplication app(argc, argv);

  const auto iniFile = tn::platform::ExecutableFolder() / tn::platform::SettingsFileName;
  const tn::platform::LoadedSettings loaded =
      tn::platform::LoadSettings(iniFile, tn::platform::DecodeIniText);
  tn::DBPassword = loaded.settings.dbPassword;

  auto options = tn::platform::LinuxPlatform::ForThisProcess(loaded.settings);
  if (const auto problem = tn::platform::SetupProblem(iniFile, loaded, options.drives)) {
    tn::platform::ShowMessage(*problem, tn::platform::Icon::Critical);
    return 1;
  }
  tn::platform::LinuxPlatform platform(std::move(options));
  tn::platform::SetCurrent(tn::platform::AllOf(platform));
  // The engine finds the files a connection names through the platform's drive map.
  const auto provider = tn::jet::MakeProvider(tn::jet::FileOpener(
      [&platform](const std::string& path) { return platform.NativePath(path); }));
  tn::db::SetCurrentProvider(provider.get());
  tn::ui::SetViewFactory(tn::ui::qt::ViewFactory());

  int status = Run();
  // The window goes before the provider and the platform it uses. Its Unload (closing an open
  // file) runs here, where a failure of its own can still be reported, not in a destructor.
  if (tn::ui::Form1* form = tn::ui::ActiveForm1()) {
    try {
      form->Unload();
    } catch (...) {
      tn::platform::ShowFailureReport(tn::CurrentFailure());
      status = 1;
    }
  }
  tn::ui::DestroyForm1();
  tn::db::SetCurrentProvider(nullptr);
  tn::platform::SetCurrent({});
  return status;
}
