// Whole-file copies by the fastest path the file systems offer.
#pragma once

#include <cstdint>
#include <system_error>

namespace tn::platform::host {

enum class CopyPath { Reflink, CopyFileRange, ReadWrite };

struct CopyResult {
  CopyPath path = CopyPath::ReadWrite;
  std::uint64_t bytes = 0;
};

// A system call of a copy that failed: its errno, and which call it was.
class CopyCallError : public std::system_error {
 public:
  CopyCallError(int err, const char* call)
      : std::system_error(err, std::generic_category(), call), call_(call) {}
  const char* Call() const noexcept { return call_; }

 private:
  const char* call_;
};

// Copies all of in (from its start) into out, an empty file: a reflink where the file system
// shares extents, else copy_file_range, else read and write; the disk is started on each stretch
// written as the copy goes on (not waited for: the caller still flushes). Throws
// CopyCallError on a system error. The caller checks the sizes (CopiedWhole).
CopyResult CopyFileData(int in, int out);

// True when out now has exactly in's size; a copy that stopped early, or a source that changed
// under it, gives false.
bool CopiedWhole(int in, int out, std::uint64_t bytes);

}  // namespace tn::platform::host
