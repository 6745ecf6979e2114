// Where a test's Windows paths live on the host. The program's entry point hands its platform's
// path mapping to the database engine; a test installs one for its scope, and the engine's files
// (PlatformFiles.h), the stand-in text database and the fault decorator's torn copies reach the
// host through it. Header-only, so that the engine's tests need nothing beside the engine.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace tn::test {

using PathMap = std::function<std::filesystem::path(const std::string&)>;

namespace detail {
inline PathMap& InstalledPaths() {
  static PathMap map;
  return map;
}
}  // namespace detail

// The host path of windowsPath under the mapping installed now.
inline std::filesystem::path NativePath(const std::string& windowsPath) {
  const PathMap& map = detail::InstalledPaths();
  // As with the platform's services, a use before the test installed one is a programming error.
  if (!map) std::abort();
  return map(windowsPath);
}

// Installs a mapping for the scope's lifetime.
class ScopedHostPaths {
 public:
  explicit ScopedHostPaths(PathMap map) { detail::InstalledPaths() = std::move(map); }
  ~ScopedHostPaths() { detail::InstalledPaths() = nullptr; }
  ScopedHostPaths(const ScopedHostPaths&) = delete;
  ScopedHostPaths& operator=(const ScopedHostPaths&) = delete;
};

}  // namespace tn::test
