/*
 * Swaps the queue out under the lock, then runs it unlocked, so jobs can post without deadlock.
 */
#include "platform/dispatch.h"

namespace vn {

void Dispatcher::Drain() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(mu_);
    batch.swap(queue_);
  }
  for (auto& fn : batch) fn();
}

}  // namespace vn
