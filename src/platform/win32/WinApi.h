// <windows.h> without the macros that rename the platform interface's own operations
// (DeleteFile, CopyFile, MessageBox, ReplaceFile would otherwise become ...W in every file that
// sees both). The program calls the W functions by their full names.
#pragma once

#include <windows.h>
// Needs the types windows.h declares.
#include <sddl.h>

#undef DeleteFile
#undef CopyFile
#undef MessageBox
#undef ReplaceFile
