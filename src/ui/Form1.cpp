#include "ui/Form1.h"

#include <utility>

#include "startup/state/State.h"
#include "tn/Version.h"
#include "update/UpdateCommands.h"

namespace tn::ui {

namespace {
Form1::ViewFactory g_factory;
// No object of static lifetime owns the window: a toolkit that ends the process from inside its
// event loop (Qt's on a lost X connection calls exit) would then have it destroyed after the
// toolkit's own globals. The entry point destroys it before the toolkit; exit leaves it be.
Form1* g_form = nullptr;
}  // namespace

Form1::Form1(const ViewFactory& factory) : view_(factory(*this)) {}

Form1::~Form1() {
  // A window destroyed without its Unload (an uncaught failure) still lets go of the file; a
  // failure of that close has nowhere to go from a destructor, and the failure being reported
  // is the one that matters.
  if (unloaded_) return;
  try {
    Unload();
  } catch (...) {
  }
}

std::string Form1::VersionedTitle() {
  return std::string(DesignTitle) + "  Ver " + std::to_string(version::Major) + "." +
         std::to_string(version::Minor) + "   Build " + BuildDate;
}

void Form1::Load() {
  cnDB = db::CurrentProvider().CreateConnection();
  rsSysReg_ = db::CurrentProvider().CreateRecordset();
  view_->SetEnabled(Control::Command3, bHasClient);
  view_->SetEnabled(Control::Command2, bHasMain);
  view_->SetTitle(VersionedTitle());
}

void Form1::Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  if (bDBOpen && cnDB) cnDB->Close();  // the flag stays as it is
  cnDB.reset();
  update::LetGoOfReplaced();
}

void Form1::Command1_Click() {
  if (busy_) return;
  view_->Close();
}

void Form1::WindowDestroyed() {
  if (busy_) {
    closeAfterUpdate_ = true;
    return;
  }
  view_->Close();
}

void Form1::Command2_Click() {
  RunUpdate(update::UpdateMain);
}
void Form1::Command3_Click() {
  RunUpdate(update::UpdateClient);
}

void Form1::RunUpdate(const std::function<void()>& command) {
  // Input that arrives during an update must not start another one: both would share
  // sDBPath, cnDB and aSysReg in the middle of the sequence.
  if (busy_) return;
  {
    struct BusyScope {
      Form1& form;
      explicit BusyScope(Form1& f) : form(f) {
        form.busy_ = true;
        form.view_->SetBusy(true);
      }
      ~BusyScope() {
        form.busy_ = false;
        form.view_->SetBusy(false);
      }
    } scope(*this);
    command();
  }
  // The window was taken away while the update ran; the finished update now ends the program.
  if (closeAfterUpdate_) view_->Close();
}

void SetViewFactory(Form1::ViewFactory factory) {
  g_factory = std::move(factory);
}

void ShowForm1() {
  auto form = std::make_unique<Form1>(g_factory);
  DestroyForm1();
  g_form = form.release();
  g_form->Load();
  g_form->View().Show();
}

Form1* ActiveForm1() {
  return g_form;
}

void DestroyForm1() {
  delete std::exchange(g_form, nullptr);
}

}  // namespace tn::ui
