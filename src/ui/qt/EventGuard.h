// Qt cannot carry an exception out of an event handler. Each handler's work runs through
// RunGuarded: a failure it throws is kept, every event loop is told to end, and the entry
// point, back from exec(), takes it and reports it as it reports any other.
#pragma once

#include <exception>
#include <functional>

namespace tn::ui::qt {

void RunGuarded(const std::function<void()>& work);
// The first failure an event handler threw, once; null when none did.
std::exception_ptr TakeEventFailure();

}  // namespace tn::ui::qt
