// The one connection to the front-end file an update works on.
#pragma once

#include <string>

namespace tn::db {

// The connection string for sDBPath and DBPassword. Holds the password: never show or log it.
std::string ConnectionString();
// Opens cnDB on sDBPath; a failure is shown with its number and description, then false.
bool OpenDB();
void CloseDB();
// A failure's text with the connection string and the password masked, for any report.
std::string WithoutPassword(std::string description);

}  // namespace tn::db
