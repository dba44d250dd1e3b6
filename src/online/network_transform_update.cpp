/*
 * Drives the session's position sends from a repeating timer on the local player's body. Start
 * sets up the timer and listens for the room join, after which one forced send goes out without
 * waiting for movement. Both paths do nothing while the session or the player is absent.
 */
#include "online/network_transform_update.h"

#include "online/network.h"
#include "online/protocol/protocol.h"
#include "online/socket_component.h"
#include "platform/log.h"

namespace vn {

void NetworkTransformUpdate::Awake() { i = this; }

void NetworkTransformUpdate::Start() {
  socket_ = GetComponent<SocketIoComponent>();
  InvokeRepeating("UpdatePos", rate, rate, [this] { UpdatePos(); });
  setRate(10);
  if (socket_)
    socket_->On(this, "connectToRoom", [this](const nlohmann::ordered_json& e) { OnConnectToRoom(e); });
  else
    log::Warning("NetworkTransformUpdate: no SocketIoComponent on '{}'", gameObject().name);
}

void NetworkTransformUpdate::OnDestroy() {
  // The connection may go first when the whole object goes.
  if (auto* s = GetComponent<SocketIoComponent>()) s->Off(this);
  // Cleared only if it still names this object, so a newer instance keeps its place.
  if (i == this) i.Reset();
}

void NetworkTransformUpdate::setRate(int rt) {
  log::Info("setRate: {}", rt);
  // A rate of zero or less keeps the running timer and avoids dividing by zero; 10 gives a period
  // of 0.1 seconds.
  if (rt <= 0) return;
  rate = 1.f / static_cast<float>(rt);
  CancelInvoke();
  InvokeRepeating("UpdatePos", 0.f, rate, [this] { UpdatePos(); });
}

void NetworkTransformUpdate::UpdatePos() {
  if (Network* n = Network::i.get(); n && player) n->Move(player->transform());
}

void NetworkTransformUpdate::OnConnectToRoom(const nlohmann::ordered_json& e) {
  try {
    auto r = protocol::ReadConnectToRoom(e);
    if (!r) return log::Error("NetworkTransformUpdate OnConnectToRoom: {}", r.error);
    log::Info("OnConnectToRoom NetworkTransformUpdate.cs: {}", r->roomText);
    if (Network* n = Network::i.get(); n && player) n->MoveForce(player->transform());
  } catch (const std::exception& ex) {
    log::Error("NetworkTransformUpdate OnConnectToRoom: {}", ex.what());
  }
}

}  // namespace vn
