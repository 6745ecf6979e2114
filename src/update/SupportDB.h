// The support databases (OPT.MDB, TNTMP.MDB) replaced from the release, each in one step.
#pragma once

#include <string>
#include <vector>

namespace tn::update {

// The files the support database steps read and write (withOpt: the main installation's).
std::vector<std::string> SupportPaths(bool withOpt);
// The support databases the steps copy from and replace (withOpt: the main installation's).
std::vector<std::string> SupportFiles(bool withOpt);
// Where the new support databases are made before they take their names; a run cut short may
// leave them.
std::vector<std::string> SupportStagingNames();

// Replaces the supplier database from the release (main installation only). A failure leaves
// the old file and says so.
void CopyOptDB();
// Replaces the temporary database when the release carries one.
void CopyTempDB();

}  // namespace tn::update
