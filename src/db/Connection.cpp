#include "db/Connection.h"

#include <exception>

#include "base/Failure.h"
#include "platform/Platform.h"
#include "startup/state/State.h"

namespace tn::db {

namespace {

constexpr int kModeReadWrite = 3;  // adModeReadWrite
constexpr int kModeRead = 1;       // adModeRead
constexpr int kOptionsUnspecified = -1;
constexpr const char* kPasswordKey = "Jet OLEDB:Database Password=";
constexpr const char* kHidden = "****";

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  if (what.empty()) return;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

}  // namespace

// A provider may echo what it was given; a report must never carry the password. Masked are
// the whole connection string, its password piece and a provider text that is nothing but the
// password. The password's characters elsewhere stay: a four-digit password also occurs in
// dates, paths and numbers (a backup folder "Back202401011200" with "2024"), and masking those
// would garble the very report that tells the user where the backup is.
std::string WithoutPassword(std::string description) {
  // The read-only string is the other one and more: it goes first.
  ReplaceAll(description, ConnectionString(DBAccess::Read), kHidden);
  ReplaceAll(description, ConnectionString(DBAccess::ReadWrite), kHidden);
  if (DBPassword.empty()) return description;
  if (description == DBPassword) return kHidden;
  ReplaceAll(description, kPasswordKey + DBPassword, std::string(kPasswordKey) + kHidden);
  return description;
}

std::string ConnectionString(DBAccess access) {
  std::string cs = std::string("Provider=Microsoft.Jet.OLEDB.4.0;") + "Data Source=" + sDBPath +
                   ";" + kPasswordKey + DBPassword + ";" + "Persist Security Info=False";
  if (access == DBAccess::Read) cs += ";Mode=Read";
  return cs;
}

bool OpenDB(DBAccess access) {
  // Already open: the connection is kept, even when sDBPath has changed since.
  if (bDBOpen) return true;
  const std::string connectionString = ConnectionString(access);

  std::int32_t number = 0;
  std::string description;
  try {
    if (!cnDB)
      throw Failure(adoerr::ObjectClosed, "Operation is not allowed when the object is closed.");
    cnDB->ErrorsClear();
    cnDB->SetMode(access == DBAccess::Read ? kModeRead : kModeReadWrite);
    cnDB->Open(connectionString, "", "", kOptionsUnspecified);
    bDBOpen = true;
    return true;
  } catch (const Failure& f) {
    number = f.Number();
    description = f.Description();
  } catch (const std::exception& e) {
    // Anything else the provider lets escape is reported like ADO's unspecified error.
    number = adoerr::Unspecified;
    description = e.what();
  }

  // The one failure the program catches: shown in its own words, then the caller goes on.
  bDBOpen = false;
  platform::CurrentDialogs().MessageBox(std::to_string(number) + " " + WithoutPassword(description),
                                        platform::Icon::Critical);
  if (cnDB) cnDB->ErrorsClear();
  return false;
}

void CloseDB() {
  if (!bDBOpen) return;
  cnDB->Close();
  bDBOpen = false;
}

}  // namespace tn::db
