#include "Harness.h"

#include "base/Failure.h"
#include "startup/state/State.h"

namespace tn::test {

Harness::Harness(Backend& backend, std::string pw)
    : provider(backend.Provider(), plan), password(std::move(pw)), backend_(backend) {
  ResetState();
  platform::SetCurrent(Installed());
  db::SetCurrentProvider(&provider);
  DBPassword = password;
  sBackPath = ws.BackPath();
  bHasMain = bHasClient = true;
  ui::SetViewFactory([this](ui::Form1&) {
    auto view = std::make_unique<RecordingView>();
    view_ = view.get();
    return view;
  });
  ui::ShowForm1();
}

Harness::~Harness() {
  ui::DestroyForm1();
  ResetState();
  db::SetCurrentProvider(nullptr);
  platform::SetCurrent({});
}

void Harness::MakeFrontEnd(const std::string& windowsPath, Table table) {
  if (table.password.empty()) table.password = password;
  backend_.Make(ws.HostPath(windowsPath), table);
}

Row Harness::RowOf(const std::string& windowsPath) {
  return ReadRow(backend_.Provider(), windowsPath, password);
}

std::optional<Harness::Ended> Harness::Click(bool main) {
  try {
    if (main)
      ui::ActiveForm1()->Command2_Click();
    else
      ui::ActiveForm1()->Command3_Click();
  } catch (const Failure& f) {
    return Ended{f.Number(), f.Description()};
  }
  return std::nullopt;
}

}  // namespace tn::test
