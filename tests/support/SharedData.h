// The Jet samples and fixtures kept beside the project, in ../shared. A fresh clone has no such
// folder and the tests that need it skip, saying which file they missed; where the folder is
// there (as in CI) every file a test needs must be too, and a missing one fails the test.
// TN_SHARED_REQUIRED=1 or =0 in the environment overrides that choice. A test program that
// reads the folder is built with TN_SHARED_DIR, its path.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tn::test {

// Whether a test that misses a file of ../shared fails (true) or skips.
inline bool SharedExpected(const std::filesystem::path& sharedDir) {
  if (const char* env = std::getenv("TN_SHARED_REQUIRED"); env && *env)
    return std::string_view(env) != "0";
  std::error_code ec;
  return std::filesystem::is_directory(sharedDir, ec);
}

#ifdef TN_SHARED_DIR
inline std::filesystem::path SharedDir() {
  return TN_SHARED_DIR;
}
// A front-end fixture of ../shared/fixtures.
inline std::filesystem::path Fixture(const std::string& name) {
  return SharedDir() / "fixtures" / name;
}
// The files of these folders of ../shared whose names end in extension, sorted. A folder that is
// not there, or holds no such file, stands in the list as a name that is not there
// (FOLDER/*EXTENSION), so that the test given it meets TN_NEED_SHARED as for a missing file
// instead of running on a smaller set. A folder that is there but cannot be read throws.
inline std::vector<std::filesystem::path> SharedFiles(const std::vector<std::string>& folders,
                                                      const std::string& extension) {
  std::vector<std::filesystem::path> files;
  for (const auto& folder : folders) {
    const std::filesystem::path dir = SharedDir() / folder;
    const std::size_t before = files.size();
    if (std::filesystem::is_directory(dir))
      for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == extension) files.push_back(e.path());
    if (files.size() == before) files.push_back(dir / ("*" + extension));
  }
  std::sort(files.begin(), files.end());
  return files;
}
#endif

}  // namespace tn::test

// In a test's body: skips, or fails where the shared data is expected, when `needed` (a file
// or folder under sharedDir) is not there.
#define TN_NEED_SHARED(sharedDir, needed)                                                    \
  do {                                                                                       \
    const std::filesystem::path tn_need_ = (needed);                                         \
    std::error_code tn_ec_;                                                                  \
    if (!std::filesystem::exists(tn_need_, tn_ec_)) {                                        \
      if (::tn::test::SharedExpected(sharedDir))                                             \
        FAIL() << "test data missing: " << tn_need_.string() << " (the shared test data is " \
               << "expected here)";                                                          \
      GTEST_SKIP() << "no shared test data: " << tn_need_.string() << " is absent";          \
    }                                                                                        \
  } while (0)
