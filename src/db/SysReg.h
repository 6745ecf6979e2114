// Carries the installation's settings row over from the installed front-end into the new one.
#pragma once

namespace tn::db {

inline constexpr const char* SysRegQuery = "SELECT * FROM Sys_Reg ";

void ReadSysReg();
void WriteSysReg();
// Reads the row back and compares it with aSysReg, column by column, each captured value as the
// provider converts it to its new column's type; a column that does not hold it (or a table
// without a row to hold them) is a failure naming it.
void VerifySysReg();

}  // namespace tn::db
