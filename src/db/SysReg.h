// Carries the installation's settings row over from the installed front-end into the new one.
#pragma once

#include <string>

namespace tn::db {

inline constexpr const char* SysRegQuery = "SELECT * FROM Sys_Reg ";

void ReadSysReg();
void WriteSysReg();
// Reads the row back and compares it with aSysReg, column by column, each captured value as the
// provider converts it to its new column's type; a column that does not hold it (or a table
// without a row to hold them) is a failure naming it.
void VerifySysReg();
// Checks the front-end cnDB has open, the release's copy that took the row, before it may take
// the installed name: its catalog and Sys_Reg agree with their indexes (Connection::CheckFile).
// The failure keeps the provider's number and names releaseFile, whose copy it is.
void CheckNewFrontEnd(const std::string& releaseFile);

}  // namespace tn::db
