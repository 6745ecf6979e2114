#pragma once

namespace tn::update {

// Replaces the supplier database from the release (main installation only).
void CopyOptDB();
// Replaces the temporary database when the release carries one.
void CopyTempDB();

}  // namespace tn::update
