#include "ui/qt/EventGuard.h"

#include <QCoreApplication>
#include <QThread>

namespace tn::ui::qt {

namespace {
std::exception_ptr g_failure;
}

void RunGuarded(const std::function<void()>& work) {
  try {
    work();
  } catch (...) {
    // The first failure ends the run; anything after it is a consequence.
    if (!g_failure) g_failure = std::current_exception();
    // Outside every event loop there is none to end, and telling Qt to quit then would make
    // the next loop, a message box's, end at once.
    if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(1);
  }
}

std::exception_ptr TakeEventFailure() {
  return std::exchange(g_failure, nullptr);
}

}  // namespace tn::ui::qt
