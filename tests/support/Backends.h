// The backends the update's tests run against: the stand-in text database always, and the
// project's Jet engine with mkfrontend's files when this build has them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Workstation.h"

namespace tn::test {

std::vector<std::string> BackendNames();
// Files in the Jet 4 format (Access 2000-2003), or in Jet 3's (Access 97).
std::unique_ptr<Backend> MakeJetBackend(bool jet3 = false);
std::unique_ptr<Backend> MakeBackend(const std::string& name);

// The settings table of an installed front-end: one column of every kind the update carries,
// with one Null.
Table InstalledTable();
// The release's table: the installed columns in reverse order after a release-only column,
// with the release's own values.
Table ReleaseTable();

}  // namespace tn::test
