// The engine's own failures, with the numbers and wording ADO and Jet give for the same cases.
#pragma once

#include <string>

#include "db/Provider.h"
#include "platform/Failure.h"

namespace tn::jet {

// A file whose content contradicts the format (a pointer out of the file, a chain that loops, a
// length past its page): never read past it, say what was wrong.
[[noreturn]] inline void ThrowDamaged(const std::string& what) {
  throw Failure(db::adoerr::Unspecified, "The database file is damaged: " + what + ".");
}

[[noreturn]] inline void ThrowUnrecognized(const std::string& windowsPath) {
  throw Failure(db::adoerr::Unspecified, "Unrecognized database format '" + windowsPath + "'.");
}

[[noreturn]] inline void ThrowCannotOpen(const std::string& windowsPath) {
  throw Failure(db::adoerr::Unspecified,
                "The Microsoft Jet database engine cannot open the file '" + windowsPath +
                    "'.  It is already opened exclusively by another user, or you need "
                    "permission to view its data.");
}

}  // namespace tn::jet
