// The two update commands behind "Update Trellan" and "Update Trellan Client".
#pragma once

#include <string>

#include "startup/state/Layout.h"

namespace tn::update {

void UpdateFrontEnd(layout::FrontEndKind kind);

// Start-up: removes the staging files and the platform's temporary copies that a run cut short
// (killed, power lost) left in the data folder and beside the program. Only names the program
// makes; nothing while another run holds the data folder.
void RemoveLeftovers();
// The front-end an update replaced keeps its blocks until this, the next update or the end of
// the program: freeing them can cost as much as a flush, and nothing the user waits for needs
// them sooner. The window calls it when it unloads.
void LetGoOfReplaced();
inline void UpdateMain() {
  UpdateFrontEnd(layout::FrontEndKind::Main);
}
inline void UpdateClient() {
  UpdateFrontEnd(layout::FrontEndKind::Client);
}

}  // namespace tn::update
