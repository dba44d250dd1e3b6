#pragma once
// What level objects need of the online play of a level. The in-level session and the remote-player
// manager live in the online layer, above this one; they derive from these classes and put
// themselves in `i` when they start. Until one does (offline play, or a level without a session)
// `i` stays empty and the level objects take their offline path. `i` reads as empty again as soon
// as the registered object is destroyed with its scene.
#include <string>

#include "platform/object.h"

namespace vn {

// The in-level game-server session.
class NetworkLink : public Component {
 public:
  static inline Ref<NetworkLink> i;

  // The socket is open and talking to the server.
  virtual bool IsConnected() const = 0;
  // The local player set off trap trigger `trapIdx`; the trap itself runs when the server announces
  // it back to the room.
  virtual void SendTrapActivated(const std::string& nick, int trapIdx) = 0;
  // A finished run for the room's best-player ranking (`time` in seconds).
  virtual void SendLevelComplete(const std::string& nick, int score, float time) = 0;
};

// The manager of the other players' avatars.
class RemotePlayersLink : public Component {
 public:
  static inline Ref<RemotePlayersLink> i;

  // The local player moved to another map of the level; the server map name changed.
  virtual void MapChanged() = 0;
};

}  // namespace vn
