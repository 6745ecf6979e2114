// The two update commands behind "Update Trellan" and "Update Trellan Client".
#pragma once

#include "startup/Layout.h"

namespace tn::update {

void UpdateFrontEnd(layout::FrontEndKind kind);
inline void UpdateMain() {
  UpdateFrontEnd(layout::FrontEndKind::Main);
}
inline void UpdateClient() {
  UpdateFrontEnd(layout::FrontEndKind::Client);
}

}  // namespace tn::update
