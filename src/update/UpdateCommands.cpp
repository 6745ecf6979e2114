#include "update/UpdateCommands.h"

namespace tn::update {
void UpdateFrontEnd(layout::FrontEndKind) {}  // filled in by the update work
}  // namespace tn::update
