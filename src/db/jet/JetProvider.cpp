#include "db/jet/JetProvider.h"
