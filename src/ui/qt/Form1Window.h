// The Qt drawing of Form1: a fixed dialog built from the design table, sending its events to
// the portable Form1.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QWidget>
#include <map>
#include <memory>

#include "ui/Form1.h"

class QPlainTextEdit;

namespace tn::ui::qt {

// Also watches the window system's events: on X11 a window can be destroyed by another client
// (xdotool, a session's tools), which Qt does not report; the form is told then.
class Form1Window : public QWidget, public QAbstractNativeEventFilter {
 public:
  explicit Form1Window(Form1& form);
  ~Form1Window() override;

  QWidget* ControlWidget(Control control) const { return controls_.at(control); }
  QPlainTextEdit* Text1() const;
  // Input to this window is dropped while busy; repaints still happen.
  void SetBusy(bool busy);
  // Pixels of a design length in twips at this screen's logical resolution.
  int Pixels(int twips) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  void Build();
  void Clicked(Control control);

  Form1& form_;
  double dpi_;
  std::map<Control, QWidget*> controls_;
  bool busy_ = false;
};

// The view Form1 talks to; it owns the window.
class QtForm1View : public Form1View {
 public:
  explicit QtForm1View(Form1& form);

  void SetTitle(const std::string& title) override;
  void SetEnabled(Control control, bool enabled) override;
  void SetText1(const std::string& text) override;
  void SetBusy(bool busy) override;
  void Show() override;
  void Close() override;

  Form1Window& Window() { return *window_; }

 private:
  std::unique_ptr<Form1Window> window_;
};

// For ui::SetViewFactory.
Form1::ViewFactory ViewFactory();

}  // namespace tn::ui::qt
