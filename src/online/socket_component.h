#pragma once
// The level's game-server connection as a scene component. The session, the position timer and
// the remote-player manager sit on the same object and share its one client; each registers its
// own handlers under its own name and removes only its own (a restart of the session must not take
// away the position timer's handler).
//
// Which client is made is the program's choice: the game installs the real client in `Factory`,
// tests install one that hands out in-memory clients. With no factory installed there is no
// client, and the level plays offline.
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/socketio.h"

namespace vn {

class SocketIoComponent : public Component {
 public:
  using Handler = SocketIoClient::Handler;
  using RawHandler = SocketIoClient::RawHandler;
  static inline std::function<std::unique_ptr<SocketIoClient>()> Factory;

  std::string url;
  bool autoConnect = false;

  void Awake() override;
  void OnDestroy() override;

  // The client, or nullptr when no factory was installed.
  SocketIoClient* client() const { return client_.get(); }
  bool IsConnected() const { return client_ && client_->IsOpen(); }

  // Off: closes the connection and stops wanting one. On: connects to `url` (when not empty).
  void SetSocketEnabled(bool on);
  bool socketEnabled() const { return socketEnabled_; }

  void On(const Component* owner, const std::string& event, Handler handler);
  // The event as text (SocketIoClient::OnRaw), on the main thread like every other handler.
  void OnRaw(const Component* owner, const std::string& event, RawHandler handler);
  // "open" handlers run on the client's network thread.
  void OnOpen(const Component* owner, std::function<void()> handler);
  // Removes every handler `owner` registered.
  void Off(const Component* owner);

  void Emit(std::string_view event, const nlohmann::ordered_json& payload);
  void Emit(std::string_view event);

 private:
  struct Entry {
    const Component* owner;
    std::string event;  // "open" for open handlers
    std::shared_ptr<Handler> handler;
    std::shared_ptr<std::function<void()>> open;
    std::shared_ptr<RawHandler> raw;
  };
  void Hook(const std::string& event);
  void HookRaw(const std::string& event);
  // The handlers of one kind (`slot`) registered for `event` at this moment.
  template <class H>
  std::vector<std::shared_ptr<H>> Calls(const std::string& event, std::shared_ptr<H> Entry::*slot) {
    std::lock_guard lock(mu_);
    std::vector<std::shared_ptr<H>> calls;
    for (auto& e : entries_)
      if (e.*slot && e.event == event) calls.push_back(e.*slot);
    return calls;
  }

  std::mutex mu_;
  std::vector<Entry> entries_;
  std::set<std::string> hooked_, hookedRaw_;
  bool socketEnabled_ = false;
  // Last: it goes first, so its network thread is stopped before the table it calls into.
  std::unique_ptr<SocketIoClient> client_;
};

}  // namespace vn
