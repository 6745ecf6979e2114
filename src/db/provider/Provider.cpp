/*
 * Keeps the run's provider as a plain pointer it doesn't own; asking before one is installed
 * aborts.
 */
#include "db/provider/Provider.h"

#include <cstdlib>

namespace tn::db {

namespace {
Provider* g_provider = nullptr;
}

Provider& CurrentProvider() {
  if (g_provider == nullptr) std::abort();
  return *g_provider;
}

void SetCurrentProvider(Provider* provider) {
  g_provider = provider;
}

}  // namespace tn::db
