#include "db/SysReg.h"
