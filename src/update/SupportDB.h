#pragma once

#include <string>
#include <vector>

namespace tn::update {

// The files the support database steps read and write (withOpt: the main installation's).
std::vector<std::string> SupportPaths(bool withOpt);

// Replaces the supplier database from the release (main installation only).
void CopyOptDB();
// Replaces the temporary database when the release carries one.
void CopyTempDB();

}  // namespace tn::update
