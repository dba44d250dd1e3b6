#pragma once
// The optional numbered-room joiner: where a designer places one, it joins the room
// "<server map name>/<room number>" when the server registers the connection.
#include <string>

#include <nlohmann/json.hpp>

#include "movement/network_link.h"

namespace vn {

class SocketIoComponent;

class MPManager : public RemotePlayersLink {
 public:
  std::string thisPlayerId;

  void Awake() override;
  void OnDestroy() override;

  void OnRegister(const nlohmann::ordered_json& e);
  void SendRoomInfo();
  void OnDisconnected(const nlohmann::ordered_json& e);
  // RemotePlayersLink: the mode managers call it after they pick a map.
  void MapChanged() override;

 private:
  SocketIoComponent* socket_ = nullptr;
};

}  // namespace vn
