// The program's dialogs and its event pump, the toolkit's part of the services.
#pragma once

#include <string>

namespace tn::platform {

enum class Icon { None, Critical, Information };

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // Modal, one OK button, titled with the application title.
  virtual void MessageBox(const std::string& text, Icon icon) = 0;
  // Handles every pending window event, then returns.
  virtual void PumpEvents() = 0;
};

// Passes every call to other Dialogs: a decorator overrides only what it changes.
class DialogsProxy : public Dialogs {
 public:
  explicit DialogsProxy(Dialogs& inner) : inner_(inner) {}

  void MessageBox(const std::string& text, Icon icon) override { inner_.MessageBox(text, icon); }
  void PumpEvents() override { inner_.PumpEvents(); }

 protected:
  Dialogs& Inner() { return inner_; }

 private:
  Dialogs& inner_;
};

// The application title on message boxes.
const char* AppTitle();

}  // namespace tn::platform
