#include "platform/Platform.h"

#include <cstdlib>

#include "tn/Version.h"

namespace tn::platform {

namespace {
Platform* g_current = nullptr;
}

Platform& Current() {
  // Using the services before the entry point installed them is a programming error.
  if (g_current == nullptr) std::abort();
  return *g_current;
}

void SetCurrent(Platform* platform) {
  g_current = platform;
}

const char* AppTitle() {
  return version::ProductName;
}

}  // namespace tn::platform
