// The files a test's Jet provider opens: the real ones, found through whichever path mapping
// the test installed (HostPaths.h) when a connection opens, the way the program's entry point
// gives the provider its own platform's path mapping.
#pragma once

#include <string>

#include "HostPaths.h"
#include "db/provider/JetProvider.h"

namespace tn::test {

inline jet::StoreOpener PlatformFiles() {
  return jet::FileOpener([](const std::string& windowsPath) { return NativePath(windowsPath); });
}

}  // namespace tn::test
