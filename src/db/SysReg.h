// Carries the installation's settings row over from the installed front-end into the new one.
#pragma once

namespace tn::db {

inline constexpr const char* SysRegQuery = "SELECT * FROM Sys_Reg ";

void ReadSysReg();
void WriteSysReg();

}  // namespace tn::db
