#include "platform/Platform.h"

#include <cstdlib>

#include "tn/Version.h"

namespace tn::platform {

namespace {
Services g_current;

// Using the services before the entry point installed them is a programming error.
template <class T>
T& Installed(T* service) {
  if (service == nullptr) std::abort();
  return *service;
}
}  // namespace

void SetCurrent(const Services& services) {
  g_current = services;
}

Program& CurrentProgram() {
  return Installed(g_current.program);
}

FileSystem& CurrentFiles() {
  return Installed(g_current.files);
}

Dialogs& CurrentDialogs() {
  return Installed(g_current.dialogs);
}

const char* AppTitle() {
  return version::ProductName;
}

}  // namespace tn::platform
