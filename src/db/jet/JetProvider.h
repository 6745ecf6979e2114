// The project's own Jet engine behind the provider interface.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "db/Provider.h"
#include "db/jet/PageFile.h"

namespace tn::jet {

// Opens the file a connection names by its Windows path, for reading and writing or only for
// reading.
using StoreOpener =
    std::function<std::unique_ptr<PageStore>(const std::string& windowsPath, bool write)>;

// Without an opener the files are the real ones, found through the platform's path mapping;
// fuzzing gives one that serves bytes in memory.
std::unique_ptr<db::Provider> MakeProvider(StoreOpener open = {});

}  // namespace tn::jet
