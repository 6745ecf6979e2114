// The one connection to the front-end file an update works on.
#pragma once

#include <string>

namespace tn::db {

// What an open may do with the file: the capture of the installed front-end only reads it, so
// its connection cannot change the one file the update must leave as it was.
enum class DBAccess { ReadWrite, Read };

// The connection string for sDBPath and DBPassword; a read-only one says so (Mode=Read) to the
// provider as well. Holds the password: never show or log it.
std::string ConnectionString(DBAccess access = DBAccess::ReadWrite);
// Opens cnDB on sDBPath; a failure is shown with its number and description, then false. A
// read-only connection refuses every write with the provider's failure.
bool OpenDB(DBAccess access = DBAccess::ReadWrite);
void CloseDB();
// A failure's text with the connection string and the password masked, for any report.
std::string WithoutPassword(std::string description);

}  // namespace tn::db
