#include "update/SupportDB.h"

#include <string>

#include "platform/Platform.h"
#include "startup/Layout.h"

namespace tn::update {

namespace {
// Support databases are replaced outright: no backup, nothing carried over.
// Flushed with its folder before the update may say it succeeded.
void Replace(platform::Platform& os, const std::string& source, const std::string& dest,
             const char* folder) {
  if (os.FileExists(dest)) os.DeleteFile(dest);
  os.CopyFile(source, dest);
  os.FlushFile(dest);
  os.FlushFolder(folder);
}

std::string OptSource(platform::Platform& os) {
  return layout::UpdateFolderCopied(os.AppPath()) + layout::OptDB;
}
std::string TempSource(platform::Platform& os) {
  return layout::UpdateFolderCopied(os.AppPath()) + layout::TempDB;
}
}  // namespace

std::vector<std::string> SupportPaths(bool withOpt) {
  auto& os = platform::Current();
  std::vector<std::string> paths{TempSource(os), std::string(layout::DataFolder) + layout::TempDB};
  if (withOpt) {
    paths.push_back(OptSource(os));
    paths.push_back(std::string(layout::SupplierFolder) + layout::OptDB);
  }
  return paths;
}

void CopyOptDB() {
  auto& os = platform::Current();
  // The release always holds it: start-up stops when it is missing.
  Replace(os, OptSource(os), std::string(layout::SupplierFolder) + layout::OptDB,
          layout::SupplierFolder);
}

void CopyTempDB() {
  auto& os = platform::Current();
  const std::string source = TempSource(os);
  if (!os.FileExists(source)) return;
  Replace(os, source, std::string(layout::DataFolder) + layout::TempDB, layout::DataFolder);
}

}  // namespace tn::update
