/*
 * Hands descriptors to a worker thread that closes them in batches. Close queues one and starts
 * the thread if needed; Run takes the whole queue under the mutex and closes it unlocked. Drain
 * waits on that thread, and the destructor joins it.
 */
#include "platform/linux/DeferredRelease.h"

namespace tn::platform::host {

DeferredRelease::~DeferredRelease() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void DeferredRelease::Close(UniqueFd fd) {
  {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(fd));
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  work_.notify_one();
}

bool DeferredRelease::Drain() {
  std::unique_lock lock(mutex_);
  if (pending_.empty() && !closing_) return false;
  done_.wait(lock, [this] { return pending_.empty() && !closing_; });
  return true;
}

void DeferredRelease::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stop_ || !pending_.empty(); });
    if (pending_.empty()) return;  // stopping with nothing left
    std::vector<UniqueFd> batch = std::move(pending_);
    pending_.clear();
    // Set before unlocking: pending_ is already empty, and Drain would otherwise return while the
    // batch is still open.
    closing_ = true;
    lock.unlock();
    batch.clear();  // the closes, where the file system frees the blocks
    lock.lock();
    closing_ = false;
    done_.notify_all();
  }
}

}  // namespace tn::platform::host
