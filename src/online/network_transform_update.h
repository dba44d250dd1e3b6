#pragma once
// The position timer of a level: ten times a second it hands the local player's transform to the
// session, which sends it when it changed; when the room is joined it sends it unconditionally.
#include <nlohmann/json.hpp>

#include "platform/object.h"

namespace vn {

class SocketIoComponent;

class NetworkTransformUpdate : public Component {
 public:
  static inline Ref<NetworkTransformUpdate> i;

  Ref<GameObject> player;  // the local player's body (designer-set)
  float rate = 0.1f;       // seconds between position sends

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // Sends `rt` times a second from now on.
  void setRate(int rt);
  void UpdatePos();
  void OnConnectToRoom(const nlohmann::ordered_json& e);

 private:
  SocketIoComponent* socket_ = nullptr;
};

}  // namespace vn
