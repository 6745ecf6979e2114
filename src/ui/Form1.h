// The program's one window: its behaviour is portable, the drawing belongs to a toolkit that
// implements Form1View.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "db/provider/Provider.h"
#include "ui/Form1Design.h"

namespace tn::ui {

// What the window's behaviour needs of the toolkit.
class Form1View {
 public:
  virtual ~Form1View() = default;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void SetEnabled(Control control, bool enabled) = 0;
  virtual void SetText1(const std::string& text) = 0;
  // While busy, clicks, keys and the close box do nothing and a wait cursor shows.
  virtual void SetBusy(bool busy) = 0;
  virtual void Show() = 0;
  // Closes the window; with it gone the program's event loop ends.
  virtual void Close() = 0;
};

class Form1 {
 public:
  // The toolkit's view is made by the factory, which gets this form to send its events to.
  using ViewFactory = std::function<std::unique_ptr<Form1View>(Form1&)>;

  explicit Form1(const ViewFactory& factory);
  ~Form1();

  // The window's events, called by the toolkit.
  void Load();
  void Unload();
  void Command1_Click();
  void Command2_Click();
  void Command3_Click();
  // The window system destroyed the window (not a close the user asked for): the program ends
  // as Exit ends it, after the update that runs, if one does.
  void WindowDestroyed();
  // The toolkit asks before it lets the window close: never while an update runs.
  bool CanClose() const { return !busy_; }
  bool Busy() const { return busy_; }

  db::Recordset& rsSysReg() { return *rsSysReg_; }
  Form1View& View() { return *view_; }

  // The title after Load: design title, version and build date.
  static std::string VersionedTitle();

 private:
  void RunUpdate(const std::function<void()>& command);

  std::unique_ptr<Form1View> view_;
  std::unique_ptr<db::Recordset> rsSysReg_;
  bool busy_ = false;
  bool unloaded_ = false;
  bool closeAfterUpdate_ = false;
};

// The toolkit the entry point chose; ShowForm1 creates the window (Load runs) and shows it.
void SetViewFactory(Form1::ViewFactory factory);
void ShowForm1();
// The loaded window, or null before ShowForm1 and after it was destroyed.
Form1* ActiveForm1();
void DestroyForm1();

}  // namespace tn::ui
