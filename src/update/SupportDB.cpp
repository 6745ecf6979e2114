#include "update/SupportDB.h"

#include <string>

#include "platform/Platform.h"
#include "startup/state/Layout.h"
#include "update/FileSteps.h"

namespace tn::update {

namespace {

std::string OptDest() {
  return std::string(layout::SupplierFolder) + layout::OptDB;
}
std::string TempDest() {
  return std::string(layout::DataFolder) + layout::TempDB;
}

// Support databases are replaced outright: no backup, nothing carried over. The new file is
// made whole and flushed beside the old one and takes its name in one step, so a failure (a
// full disk, a kill, a power cut) leaves the old file in place; the folder is flushed before
// the update may say it succeeded.
void Replace(platform::FileSystem& os, const std::string& source, const std::string& dest,
             const char* folder) {
  const std::string staging = StagingName(dest);
  try {
    // A leftover of a run that was cut short may carry a read-only release file's mode.
    RemoveAnyFile(os, staging);
    // Whole and flushed before it has the staging name; the replace gives it the old file's
    // owner and mode.
    os.CopyFileToReplace(source, staging, dest);
    os.ReplaceFile(staging, dest);  // the old file's blocks go at once: it is small
    os.FlushFolder(folder);
  } catch (...) {
    DropStaging(os, staging);
    // The number stays the copy's own: a full disk is tried again with more room.
    RethrowWith(". " + dest + " was not replaced; the front-end itself was updated.");
  }
}

std::string OptSource() {
  return layout::UpdateFolderCopied(platform::CurrentProgram().AppPath()) + layout::OptDB;
}
std::string TempSource() {
  return layout::UpdateFolderCopied(platform::CurrentProgram().AppPath()) + layout::TempDB;
}
}  // namespace

std::vector<std::string> SupportPaths(bool withOpt) {
  std::vector<std::string> paths{TempSource(), TempDest(), StagingName(TempDest())};
  if (withOpt) {
    paths.push_back(OptSource());
    paths.push_back(OptDest());
    paths.push_back(StagingName(OptDest()));
  }
  return paths;
}

std::vector<std::string> SupportFiles(bool withOpt) {
  std::vector<std::string> paths{TempSource(), TempDest()};
  if (withOpt) {
    paths.push_back(OptSource());
    paths.push_back(OptDest());
  }
  return paths;
}

std::vector<std::string> SupportStagingNames() {
  return {StagingName(OptDest()), StagingName(TempDest())};
}

void CopyOptDB() {
  auto& os = platform::CurrentFiles();
  // The release always holds it: start-up stops when it is missing.
  Replace(os, OptSource(), OptDest(), layout::SupplierFolder);
}

void CopyTempDB() {
  auto& os = platform::CurrentFiles();
  const std::string source = TempSource();
  if (!os.FileExists(source)) return;
  Replace(os, source, TempDest(), layout::DataFolder);
}

}  // namespace tn::update
