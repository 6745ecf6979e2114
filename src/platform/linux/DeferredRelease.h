// Deleted files whose last descriptor is closed off the caller's path. A file system frees a
// file's blocks when its last name and its last descriptor are gone, and for a large file that
// takes a good part of what copying it takes (100 MB: about 65 ms on ext4 mounted with discard,
// 9 ms on XFS dropping shared blocks). The name is gone at once; the blocks go on a thread of
// its own, so an update waits for the copies it makes, not for the file it replaced. (Only where
// the disk has room to spare: the platform's DeleteFile closes at once on a nearly full one.)
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/linux/UniqueFd.h"

namespace tn::platform::host {

class DeferredRelease {
 public:
  DeferredRelease() = default;
  // Closes whatever is still handed over before it returns.
  ~DeferredRelease();
  DeferredRelease(const DeferredRelease&) = delete;
  DeferredRelease& operator=(const DeferredRelease&) = delete;

  // Takes the descriptor of a file that has just lost its last name, and closes it soon.
  void Close(UniqueFd fd);
  // Returns once every descriptor handed over is closed: the space they held is free. True
  // when there was one to wait for.
  bool Drain();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable work_, done_;
  std::vector<UniqueFd> pending_;
  bool closing_ = false;  // the thread is closing a batch it took
  bool stop_ = false;
  std::thread thread_;  // started with the first hand-over
};

}  // namespace tn::platform::host
