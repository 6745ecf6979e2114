// The running program and its instance: where it was started from, whether another instance of
// it runs, and the local time.
#pragma once

#include <string>

namespace tn::platform {

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

class Program {
 public:
  virtual ~Program() = default;

  // Folder of the executable as a Windows path, no trailing separator except at a drive root.
  virtual std::string AppPath() = 0;
  // True when another instance of this program runs for this user.
  virtual bool PrevInstance() = 0;
  // Why PrevInstance could not tell (no lock against a second instance could be had): each
  // lock tried and what was wrong with it, one a line. Empty when its answer holds. A run that
  // cannot tell does not start, or two could work on the same files at once.
  virtual std::string InstanceLockFailure() { return {}; }
  virtual LocalTime Now() = 0;
};

// Passes every call to another Program: a decorator overrides only what it changes.
class ProgramProxy : public Program {
 public:
  explicit ProgramProxy(Program& inner) : inner_(inner) {}

  std::string AppPath() override { return inner_.AppPath(); }
  bool PrevInstance() override { return inner_.PrevInstance(); }
  std::string InstanceLockFailure() override { return inner_.InstanceLockFailure(); }
  LocalTime Now() override { return inner_.Now(); }

 protected:
  Program& Inner() { return inner_; }

 private:
  Program& inner_;
};

}  // namespace tn::platform
