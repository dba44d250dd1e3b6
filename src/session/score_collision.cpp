/*
 * Collision and trigger contacts both end in Touched, which reports a player's landing to the game
 * manager when a different surface was recorded before, then records this one.
 */
#include "session/score_collision.h"

#include "movement/level_fizik.h"
#include "movement/rigidbody_fps_controller.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "session/i_game_manager.h"
#include "state/game_state.h"

namespace vn {

void ScoreCollision::OnCollisionEnter(const Collision& c) { Touched(c.gameObject); }

void ScoreCollision::OnTriggerEnter(Collider& other) { Touched(&other.gameObject()); }

void ScoreCollision::Touched(GameObject* other) {
  LastPlane = gameObject().name;
  GameObject* self = &gameObject();
  // LastTrigger still holds the previous surface here, so it must be overwritten after this check.
  // On the first contact it is empty and nothing is reported.
  if (LastTrigger && LastTrigger.get() != self && other && other->CompareTag("Player")) {
    GameState::LastPlane = gameObject().name;
    if (auto* c = other->GetComponent<RigidbodyFirstPersonController>()) c->active180 = false;
    if (GameState::GameManager) GameState::GameManager->Olay_CarpismaSkorKutusu(this, nullptr);
    GameState::SurfSliding = CompareTag("surfslide");
    if (GameState::SurfSliding) log::Warning("++ +surfslide");
  }
  LastTrigger = self;
  LevelFizik::MaxHizYDisabled = false;
}

}  // namespace vn
