// The services the program takes from the operating system and the window toolkit, one
// interface a concern, and how the core reaches the ones of this run. The core calls them
// through these interfaces and never knows which build it runs in.
#pragma once

#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/Program.h"

namespace tn::platform {

// The services of one run. Each build's platform gives all three (AllOf); a test may give each
// from another object.
struct Services {
  Program* program = nullptr;
  FileSystem* files = nullptr;
  Dialogs* dialogs = nullptr;
};

template <class All>
Services AllOf(All& all) {
  return {&all, &all, &all};
}

// The entry point (or a test) installs the services before anything uses them; {} takes them
// away again.
void SetCurrent(const Services& services);

Program& CurrentProgram();
FileSystem& CurrentFiles();
Dialogs& CurrentDialogs();

}  // namespace tn::platform
