#include "update/SupportDB.h"
