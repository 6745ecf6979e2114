// The program's module-level state: set at start-up and by the update, it lives for the whole run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/provider/Provider.h"

namespace tn {

// One captured column of the settings row; Value is empty for Null.
struct SysRegField {
  std::string Name;
  db::FieldValue Value;
};

extern std::string sBackPath;
extern bool bHasMain;
extern bool bHasClient;
extern std::string sDBPath;
extern bool bDBOpen;
extern std::unique_ptr<db::Connection> cnDB;
extern std::vector<SysRegField> aSysReg;

// The database password of the front-end files, from the settings file.
extern std::string DBPassword;

// Back to the state before start-up; tests run several starts in one process.
void ResetState();

}  // namespace tn
