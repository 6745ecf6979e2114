// What the front-end's and the support databases' replacements share: the staging file's name,
// removing a file that may or may not be there, a staging file while a failure unwinds, and a
// failure told with a note.
#pragma once

#include <string>

#include "platform/FileSystem.h"

namespace tn::update {

// Where a new file (a front-end taking its row, a support database) is made before it takes the
// installed name: beside the installed file, so that the replace is one rename in one folder.
std::string StagingName(const std::string& installed);
// Removes whatever file stands at path, hidden and system files included; none is fine.
void RemoveAnyFile(platform::FileSystem& os, const std::string& path);
// Removes a staging file while a failure unwinds; one that cannot go now is removed at the next
// start.
void DropStaging(platform::FileSystem& os, const std::string& staging) noexcept;
// Called in a handler: the failure that is unwinding, with note added to its description.
[[noreturn]] void RethrowWith(const std::string& note);

}  // namespace tn::update
