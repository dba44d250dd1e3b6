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
  if (!client_ || !hooked_.insert(event).second) return;
  // One dispatcher per event name on the client; it calls the owners' handlers of the moment.
  if (event == "open") {
    client_->OnOpen([this] {
      std::vector<std::shared_ptr<std::function<void()>>> calls;
      {
        std::lock_guard lock(mu_);
        for (auto& e : entries_)
          if (e.open) calls.push_back(e.open);
      }
      for (auto& c : calls) (*c)();
    });
    return;
  }
  client_->On(event, [this, event](const nlohmann::ordered_json& payload) {
    std::vector<std::shared_ptr<Handler>> calls;
    {
      std::lock_guard lock(mu_);
      for (auto& e : entries_)
        if (e.handler && e.event == event) calls.push_back(e.handler);
    }
    for (auto& c : calls) (*c)(payload);
  });
}

void SocketIoComponent::On(const Component* owner, const std::string& event, Handler handler) {
  {
    std::lock_guard lock(mu_);
    entries_.push_back({owner, event, std::make_shared<Handler>(std::move(handler)), nullptr});
  }
  Hook(event);
}

void SocketIoComponent::OnOpen(const Component* owner, std::function<void()> handler) {
  {
    std::lock_guard lock(mu_);
    entries_.push_back({owner, "open", nullptr, std::make_shared<std::function<void()>>(std::move(handler))});
  }
  Hook("open");
}

void SocketIoComponent::Off(const Component* owner) {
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
