#include "startup/state/State.h"

namespace tn {

std::string sBackPath;
bool bHasMain = false;
bool bHasClient = false;
std::string sDBPath;
bool bDBOpen = false;
std::unique_ptr<db::Connection> cnDB;
std::vector<SysRegField> aSysReg;
std::string DBPassword;

void ResetState() {
  sBackPath.clear();
  bHasMain = false;
  bHasClient = false;
  sDBPath.clear();
  bDBOpen = false;
  cnDB.reset();
  aSysReg.clear();
  DBPassword.clear();
}

}  // namespace tn
