#include "movement/level_manager_columns.h"

#include "platform/instantiate.h"
#include "movement/rigidbody_fps_controller.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "state/game_state.h"

namespace vn {

void LevelManagerColumns::Start() {
  RigidbodyFirstPersonController* c = GameState::playerRigidBody.get();
  if (!c) c = engine().FindObjectOfType<RigidbodyFirstPersonController>();
  if (c)
    player = &c->gameObject();
  else
    log::Error("LevelManagerColumns: player not found, please report to Quennel");
  lastAdded = Vec3(0.f, 0.f, 50.f);
  if (!segmentTemplate) log::Error("LevelManagerColumns '{}' has no segment template, please report to Quennel", gameObject().name);
}

void LevelManagerColumns::Update() {
  if (!player) return;
  fark = lastAdded.z - player->transform().position().z;
  if (fark >= kOndeMesafe) return;
  // One segment per frame at most: a player far ahead is caught up with over the next frames.
  lastAdded += bosluk;
  if (segmentTemplate) Instantiate(*segmentTemplate, lastAdded);
}

}  // namespace vn
