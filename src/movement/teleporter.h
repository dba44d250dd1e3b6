#pragma once
// A pad that moves the player to a target point. On some maps passing it finishes the run for the
// room's best-player ranking ("king"), and on others the first player through ends everyone else's run.
#include "platform/object.h"

namespace vn {

class Teleporter : public Component {
 public:
  // Where the player lands (its position and rotation).
  Ref<GameObject> TeleportTarget;
  // Mark the level so that another player's completion ends the local run.
  bool DieOnLevelComplete = false;
  // Report the run as completed to the room's best-player ranking.
  bool SendKing = false;

  void OnCollisionEnter(const Collision& c) override;
};

}  // namespace vn
