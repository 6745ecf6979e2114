// The Windows program: wires the Win32 services, the Win32 window and the database provider
// (ADO, or the project's own Jet engine where the Jet OLE DB provider is missing), then runs
// Main and the message loop.
// clang-format off
// Windows' own headers first, the common controls' after them: it needs their types.
#include "platform/win32/WinApi.h"
#include <commctrl.h>
// clang-format on

#include <cctype>
#include <memory>

#include "base/Failure.h"
#include "db/provider/JetProvider.h"
#include "db/provider/Provider.h"
#include "db/provider/ado/AdoProvider.h"
#include "platform/Platform.h"
#include "platform/Settings.h"
#include "platform/win32/Com.h"
#include "platform/win32/Win32Platform.h"
#include "startup/modMain.h"
#include "startup/state/State.h"
#include "ui/Form1.h"
#include "ui/win32/Form1Win32.h"

namespace {

bool IsBuiltin(std::string engine) {
  for (char& c : engine) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return engine == "builtin";
}

int Run() {
  tn::win32::ComApartment com;
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);

  tn::win32::Win32Platform os;
  tn::platform::SetCurrent(tn::platform::AllOf(os));

  int status = 0;
  std::unique_ptr<tn::db::Provider> provider;
  try {
    const std::string iniFile = os.AppPath() + "\\" + tn::platform::SettingsFileName;
    const auto loaded =
        tn::platform::LoadSettings(os.NativePath(iniFile), tn::platform::DecodeIniText);
    // A settings file that cannot be read leaves no password and no engine choice: said and
    // ended at once, as in the Linux build, rather than failing later for the missing setting.
    if (!loaded.unreadable.empty()) {
      os.MessageBox(tn::platform::UnreadableSettingsMessage(iniFile, loaded.unreadable),
                    tn::platform::Icon::Critical);
      throw tn::ProgramEnd{1};
    }
    const auto& settings = loaded.settings;
    tn::DBPassword = settings.dbPassword;
    // The engine finds the files a connection names through the platform's path mapping.
    provider = IsBuiltin(settings.engine)
                   ? tn::jet::MakeProvider(tn::jet::FileOpener(
                         [&os](const std::string& path) { return os.NativePath(path); }))
                   : tn::ado::MakeProvider();
    tn::db::SetCurrentProvider(provider.get());
    tn::ui::SetViewFactory(tn::ui::win32::MakeForm1View);

    tn::Main();
    status = tn::ui::win32::RunMessageLoop();
  } catch (const tn::ProgramEnd& end) {
    status = end.status;
  } catch (...) {
    tn::win32::ReportUncaught(tn::CurrentFailure());
    status = 1;
  }

  // Every COM object goes before the apartment closes.
  tn::ui::DestroyForm1();
  tn::cnDB.reset();
  tn::db::SetCurrentProvider(nullptr);
  provider.reset();
  tn::platform::SetCurrent({});
  return status;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  return Run();
}
