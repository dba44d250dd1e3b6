/*
 * Fans the events of one socket client out to handlers registered by several components.
 * Registering adds an entry to a mutex-guarded table and puts one dispatcher per event name and
 * kind on the client; the dispatcher looks up the matching entries at each event. Awake must come
 * first, since without a client no dispatcher is installed.
 */
#include "online/socket_component.h"

namespace vn {

void SocketIoComponent::Awake() {
  if (Factory) client_ = Factory();
}

void SocketIoComponent::OnDestroy() {
  if (client_) client_->Close();
  client_.reset();
}

void SocketIoComponent::SetSocketEnabled(bool on) {
  socketEnabled_ = on;
  if (!client_) return;
  if (!on) {
    client_->Close();
    return;
  }
  if (!url.empty()) client_->Connect(url);
}

void SocketIoComponent::Hook(const std::string& event) {
  // The client test comes first, so a name counts as hooked only once a dispatcher really goes in.
  if (!client_ || !hooked_.insert(event).second) return;
  // One dispatcher per event name on the client; it calls the owners' handlers of the moment.
  if (event == "open") {
    client_->OnOpen([this] {
      // Calls copies the list and releases the lock before any handler runs, so a handler may
      // itself register or call Off; the shared pointers keep its function alive meanwhile.
      for (auto& c : Calls("open", &Entry::open)) (*c)();
    });
    return;
  }
  client_->On(event, [this, event](const nlohmann::ordered_json& payload) {
    for (auto& c : Calls(event, &Entry::handler)) (*c)(payload);
  });
}

void SocketIoComponent::HookRaw(const std::string& event) {
  if (!client_ || !hookedRaw_.insert(event).second) return;
  client_->OnRaw(event, [this, event](std::string_view args) {
    for (auto& c : Calls(event, &Entry::raw)) (*c)(args);
  });
}

void SocketIoComponent::On(const Component* owner, const std::string& event, Handler handler) {
  {
    std::lock_guard lock(mu_);
    entries_.push_back({owner, event, std::make_shared<Handler>(std::move(handler)), nullptr, nullptr});
  }
  Hook(event);
}

void SocketIoComponent::OnRaw(const Component* owner, const std::string& event, RawHandler handler) {
  {
    std::lock_guard lock(mu_);
    entries_.push_back({owner, event, nullptr, nullptr, std::make_shared<RawHandler>(std::move(handler))});
  }
  HookRaw(event);
}

void SocketIoComponent::OnOpen(const Component* owner, std::function<void()> handler) {
  {
    std::lock_guard lock(mu_);
    entries_.push_back({owner, "open", nullptr, std::make_shared<std::function<void()>>(std::move(handler)), nullptr});
  }
  Hook("open");
}

void SocketIoComponent::Off(const Component* owner) {
  // Dispatchers and hooked names stay behind, so registering again needs only a new entry.
  std::lock_guard lock(mu_);
  std::erase_if(entries_, [owner](const Entry& e) { return e.owner == owner; });
}

void SocketIoComponent::Emit(std::string_view event, const nlohmann::ordered_json& payload) {
  if (client_) client_->Emit(event, payload);
}

void SocketIoComponent::Emit(std::string_view event) {
  if (client_) client_->Emit(event);
}

}  // namespace vn
