// The project's own Jet engine behind the provider interface: the binding between the
// engine (tn_jet, which knows no provider and no platform) and the program, in a small library
// of its own (tn_jet_provider). It lives outside jet/ so that the engine stands alone:
// jetdump, mkfrontend and the fuzzers link the engine without the program's interfaces.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "db/provider/Provider.h"
#include "jet/PageFile.h"

namespace tn::jet {

// Opens the file a connection names by its Windows path, for reading and writing or only for
// reading.
using StoreOpener =
    std::function<std::unique_ptr<PageStore>(const std::string& windowsPath, bool write)>;

// Where the file a Windows path names is on this machine: the caller's path mapping (the
// entry point gives its platform's).
using PathMapping = std::function<std::filesystem::path(const std::string& windowsPath)>;

// The real files, found through the mapping (OpenFileStore).
StoreOpener FileOpener(PathMapping toNative);

// Every connection of the provider opens its file through open: FileOpener for real files,
// or, for fuzzing, one that serves bytes in memory.
std::unique_ptr<db::Provider> MakeProvider(StoreOpener open);

}  // namespace tn::jet
