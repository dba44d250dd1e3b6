/*
 * Once per frame, one component pins its object to the player and the other snaps a strayed object
 * back.
 */
#include "movement/position_keepers.h"

#include "movement/rigidbody_fps_controller.h"
#include "state/game_state.h"

namespace vn {

void PlayeraTasi::Update() {
  RigidbodyFirstPersonController* player = GameState::playerRigidBody.get();
  if (!player) return;
  // The offset is along world axes and does not turn with the player.
  transform().SetPosition(player->transform().position() + offset);
}

void ResetPosition::Start() { startPosition = transform().position(); }

void ResetPosition::Update() {
  if (glm::distance(transform().position(), startPosition) >= distanceToReset) transform().SetPosition(startPosition);
}

}  // namespace vn
