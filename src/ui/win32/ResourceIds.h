// Resource ids shared by the window code and the executable's resource script.
#pragma once

#define TN_IDI_APP 1
#define TN_IDB_LOGO 101
