#pragma once
// Multicast event: subscribers run synchronously, in subscription order, inside the call that
// raises it. A subscriber may unsubscribe itself (or others) while the event is being raised.
#include <functional>
#include <vector>

namespace vn {

template <class... A>
class Event {
 public:
  using Handler = std::function<void(A...)>;
  int Add(Handler h) {
    handlers_.push_back({++next_, std::move(h)});
    return next_;
  }
  void Remove(int id) {
    for (auto& e : handlers_)
      if (e.id == id) e.fn = nullptr;
  }
  void Raise(A... args) {
    const size_t n = handlers_.size();
    for (size_t i = 0; i < n; ++i)
      if (handlers_[i].fn) {
        auto fn = handlers_[i].fn;  // the vector may grow while it runs
        fn(args...);
      }
    std::erase_if(handlers_, [](const Entry& e) { return !e.fn; });
  }
  size_t size() const { return handlers_.size(); }

 private:
  struct Entry {
    int id;
    Handler fn;
  };
  std::vector<Entry> handlers_;
  int next_ = 0;
};

}  // namespace vn
