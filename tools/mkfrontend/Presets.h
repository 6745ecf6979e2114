// The Sys_Reg of a Trellan installation and of a release, as requests to the writer of new
// files: mkfrontend's --preset, the demo, the tests, the fuzzer and the benchmark start from
// them (library mkfrontend_presets).
#pragma once

#include "jet/create/FrontEndWriter.h"

namespace tn::jet::create {

FrontEndRequest TrellanInstalled(JetVersion version);
FrontEndRequest TrellanRelease(JetVersion version);

}  // namespace tn::jet::create
