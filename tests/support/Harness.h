// Everything an update needs in a test, installed in one place: the workstation, the platform
// services over it behind the fault-injecting decorator, the database behind its decorator, the
// program's state as start-up leaves it, and a loaded window with a view that records.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FaultPlan.h"
#include "FaultPlatform.h"
#include "FaultProvider.h"
#include "HostPaths.h"
#include "Workstation.h"
#include "platform/Platform.h"
#include "ui/Form1.h"

namespace tn::test {

// The toolkit's part of the window, reduced to what tests look at.
class RecordingView : public ui::Form1View {
 public:
  void SetTitle(const std::string& title) override { title_ = title; }
  void SetEnabled(ui::Control, bool) override {}
  void SetText1(const std::string& text) override { text1_ = text; }
  void SetBusy(bool busy) override { busy_.push_back(busy); }
  void Show() override {}
  void Close() override { closed_ = true; }

  std::string title_;
  std::string text1_ = "Text1";
  std::vector<bool> busy_;
  bool closed_ = false;
};

class Harness {
 public:
  // The backend's provider serves the update; password is the program's DBPassword setting.
  explicit Harness(Backend& backend, std::string password = "2468");
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  Workstation ws;
  FaultPlan plan;
  FaultPlatform platform{ws.Host(), plan};
  // Installed for the harness's lifetime: the workstation's program, the decorated files, the
  // decorator's dialogs.
  platform::Services Installed() { return {&ws.HostProgram(), &platform, &platform}; }
  FaultProvider provider;
  const std::string password;

  RecordingView& View() { return *view_; }
  // A front-end file with the backend's format and this harness's password unless given.
  void MakeFrontEnd(const std::string& windowsPath, Table table);
  Row RowOf(const std::string& windowsPath);

  // Clicks the kind's update button as a person would. A failure that ends the program is
  // caught and returned; nullopt when the update ran to its end.
  struct Ended {
    std::int32_t number;
    std::string description;
  };
  std::optional<Ended> Click(bool main = true);

 private:
  Backend& backend_;
  RecordingView* view_ = nullptr;
  ScopedHostPaths paths_{
      [this](const std::string& windowsPath) { return ws.HostPath(windowsPath); }};
};

// A harness on the stand-in text database, as the members of a test fixture that needs no Jet
// file.
struct OnTextDb {
  std::unique_ptr<Backend> backend = MakeTextBackend();
  Harness h{*backend};
};

}  // namespace tn::test
