#pragma once
// Thread-safe queue of work for the main thread. Network and worker threads post; the engine
// drains it once per frame, in posting order, before socket events and HTTP completions.
#include <functional>
#include <mutex>
#include <vector>

namespace vn {

class Dispatcher {
 public:
  void Post(std::function<void()> fn) {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(fn));
  }
  // Runs what was queued before the call; work posted while draining waits for the next drain.
  void Drain();
  size_t Pending() const {
    std::lock_guard lock(mu_);
    return queue_.size();
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::function<void()>> queue_;
};

}  // namespace vn
