#pragma once

#include <string>

namespace tn::update {

// Copies source into the backup folder under wanted, or under the first free numbered name.
void BackupDB(const std::string& source, const std::string& wanted);

}  // namespace tn::update
