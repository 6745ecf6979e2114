// <windows.h> without the macros that rename the platform interface's own operations
// (DeleteFile, CopyFile, MessageBox would otherwise become ...W in every file that sees both).
// The program calls the W functions by their full names.
#pragma once

#include <windows.h>

#undef DeleteFile
#undef CopyFile
#undef MessageBox
