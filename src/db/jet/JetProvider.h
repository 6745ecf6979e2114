// The project's own Jet engine behind the provider interface.
#pragma once

#include <memory>

#include "db/Provider.h"

namespace tn::jet {

std::unique_ptr<db::Provider> MakeProvider();

}  // namespace tn::jet
