#include "update/BackupDB.h"
