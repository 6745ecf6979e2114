#include "update/FileSteps.h"

#include <exception>

#include "base/Failure.h"

namespace tn::update {

std::string StagingName(const std::string& installed) {
  return installed + ".new";
}

void RemoveAnyFile(platform::FileSystem& os, const std::string& path) {
  try {
    os.DeleteFile(path);
  } catch (const Failure& f) {
    if (f.Number() != error::FileNotFound) throw;
  }
}

void DropStaging(platform::FileSystem& os, const std::string& staging) noexcept {
  try {
    RemoveAnyFile(os, staging);
  } catch (...) {
  }
}

void RethrowWith(const std::string& note) {
  try {
    throw;
  } catch (const Failure& f) {
    throw Failure(f.Number(), f.Description() + note);
  } catch (const std::exception& e) {
    throw InternalFailure(e.what() + note);
  }
}

}  // namespace tn::update
