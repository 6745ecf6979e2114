// The numbered backup copy of an installed front-end, made before anything replaces it.
#pragma once

#include <string>

namespace tn::update {

// Copies source into the backup folder under wanted, or under the first free numbered name,
// and returns the name it copied to: the update puts that copy back if it fails later.
std::string BackupDB(const std::string& source, const std::string& wanted);

// The name BackupDB tries for a counter value: wanted itself for 0, else the number goes in
// before the extension (the last four characters of wanted).
std::string BackupCandidate(const std::string& wanted, int n);

}  // namespace tn::update
