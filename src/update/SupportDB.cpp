#include "update/SupportDB.h"

#include <string>

#include "platform/Platform.h"
#include "startup/Layout.h"

namespace tn::update {

namespace {
// Support databases are replaced outright: no backup, nothing carried over.
void Replace(platform::Platform& os, const std::string& source, const std::string& dest) {
  if (os.FileExists(dest)) os.DeleteFile(dest);
  os.CopyFile(source, dest);
}
}  // namespace

void CopyOptDB() {
  auto& os = platform::Current();
  // The release always holds it: start-up stops when it is missing.
  const std::string source = layout::UpdateFolderCopied(os.AppPath()) + layout::OptDB;
  Replace(os, source, std::string(layout::SupplierFolder) + layout::OptDB);
}

void CopyTempDB() {
  auto& os = platform::Current();
  const std::string source = layout::UpdateFolderCopied(os.AppPath()) + layout::TempDB;
  if (!os.FileExists(source)) return;
  Replace(os, source, std::string(layout::DataFolder) + layout::TempDB);
}

}  // namespace tn::update
