/*
 * Joins a numbered room once the server has registered the connection. Awake publishes this
 * object, points the socket at the server URL and subscribes to its events; a readable "register"
 * event stores the player id and leads straight to the "joinroom" message. Without a socket
 * component the object stays published but connects and sends nothing.
 */
#include "online/mp_manager.h"

#include "online/protocol/protocol.h"
#include "online/socket_component.h"
#include "platform/log.h"
#include "state/game_state.h"

namespace vn {

void MPManager::Awake() {
  GameState::MPManager = this;
  RemotePlayersLink::i = this;
  socket_ = GetComponent<SocketIoComponent>();
  if (!socket_) {
    log::Warning("MPManager: no SocketIoComponent on '{}'", gameObject().name);
    return;
  }
  socket_->url = GameState::ServerURL;
  socket_->SetSocketEnabled(true);
  socket_->On(this, "register", [this](const nlohmann::ordered_json& e) { OnRegister(e); });
  socket_->On(this, "disconnected", [this](const nlohmann::ordered_json& e) { OnDisconnected(e); });
}

void MPManager::OnDestroy() {
  // The connection may go first when the whole object goes.
  if (auto* s = GetComponent<SocketIoComponent>()) s->Off(this);
  // Each shared pointer is cleared only while it still names this object, so destroying an old
  // instance cannot wipe the entry of one that took its place.
  if (GameState::MPManager == this) GameState::MPManager = nullptr;
  if (RemotePlayersLink::i == this) RemotePlayersLink::i.Reset();
}

void MPManager::OnRegister(const nlohmann::ordered_json& e) {
  log::Info("Succesfully registered, with id: {}", e.dump());
  auto r = protocol::ReadRegister(e);
  if (!r) return log::Error("MPManager OnRegister: {}", r.error);
  thisPlayerId = r->id;
  log::Info("thisPlayerId: {}", thisPlayerId);
  // Runs on each readable "register", so a connection that registers again also joins the room
  // again.
  SendRoomInfo();
}

void MPManager::SendRoomInfo() {
  try {
    const protocol::ojson j = protocol::NumberedRoomJoin(GameState::ServerMapIsim(), GameState::ServerRoom);
    log::Info("ConnectToRoom: {}", j["room"].get<std::string>());
    log::Info("SendRoomInfo joinroom");
    if (socket_) socket_->Emit("joinroom", j);
  } catch (const std::exception& ex) {
    log::Error("SendRoomInfo: {}", ex.what());
  }
}

void MPManager::OnDisconnected(const nlohmann::ordered_json& e) { log::Info("player disconnected: {}", e.dump()); }

void MPManager::MapChanged() { log::Info("ServerMapIsim: {}", GameState::ServerMapIsim()); }

}  // namespace vn
