// The engine's own failures, with the numbers and wording ADO and Jet give for the same cases.
#pragma once

#include <string>

#include "base/AdoNumbers.h"
#include "base/Failure.h"

namespace tn::jet {

inline constexpr const char* kDamagedPrefix = "The database file is damaged: ";

// A file whose content contradicts the format (a pointer out of the file, a chain that loops, a
// length past its page): never read past it, say what was wrong.
[[noreturn]] inline void ThrowDamaged(const std::string& what) {
  throw Failure(db::adoerr::Unspecified, std::string(kDamagedPrefix) + what + ".");
}

// Runs f; a damaged-file failure from it names the file, which the place that found the damage
// does not know: "The database file '<path>' is damaged: ...".
template <typename F>
decltype(auto) NamingFile(const std::string& windowsPath, F&& f) {
  try {
    return f();
  } catch (const Failure& e) {
    const std::string& d = e.Description();
    if (!d.starts_with(kDamagedPrefix)) throw;
    throw Failure(e.Number(), "The database file '" + windowsPath + "' is damaged: " +
                                  d.substr(std::char_traits<char>::length(kDamagedPrefix)));
  }
}

// A value that does not convert to its column's type (Values.h): ADO's multiple-step failure.
[[noreturn]] inline void ThrowMultipleStep() {
  throw Failure(db::adoerr::MultipleStep,
                "Multiple-step operation generated errors. Check each status value.");
}

[[noreturn]] inline void ThrowUnrecognized(const std::string& windowsPath) {
  throw Failure(db::adoerr::Unspecified, "Unrecognized database format '" + windowsPath + "'.");
}

// A file the connection names that is not there.
[[noreturn]] inline void ThrowNotFound(const std::string& windowsPath) {
  throw Failure(db::adoerr::Unspecified, "Could not find file '" + windowsPath + "'.");
}

// A read, write, flush or size of an open file that the system refused.
[[noreturn]] inline void ThrowDiskError(const char* what) {
  throw Failure(db::adoerr::Unspecified, std::string("Disk or network error (") + what + ").");
}

[[noreturn]] inline void ThrowCannotOpen(const std::string& windowsPath) {
  throw Failure(db::adoerr::Unspecified,
                "The Microsoft Jet database engine cannot open the file '" + windowsPath +
                    "'.  It is already opened exclusively by another user, or you need "
                    "permission to view its data.");
}

}  // namespace tn::jet
