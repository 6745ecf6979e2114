// The files a test's Jet provider opens: the real ones, found through whichever platform is
// installed (platform::Current()) when a connection opens, the way the program's entry point
// gives the provider its own platform's path mapping.
#pragma once

#include <string>

#include "db/provider/JetProvider.h"
#include "platform/Platform.h"

namespace tn::test {

inline jet::StoreOpener PlatformFiles() {
  return jet::FileOpener(
      [](const std::string& windowsPath) { return platform::Current().NativePath(windowsPath); });
}

}  // namespace tn::test
