#include "session/player_down_control.h"

#include "movement/rigidbody_fps_controller.h"
#include "platform/physics.h"
#include "session/i_game_manager.h"
#include "state/game_state.h"

namespace vn {

void PlayerDownControl::Start() {
  // Once a second is soon enough for a height check: the player keeps falling meanwhile and sees
  // nothing of it, and the check costs nothing per frame.
  InvokeRepeating("ResetYKontrol", 0.f, 1.f, [this] {
    if (transform().position().y < ResetY) Fell();
  });
}

void PlayerDownControl::OnCollisionEnter(const Collision& c) {
  if (c.gameObject && c.gameObject->CompareTag("zemin")) Fell();
}

void PlayerDownControl::OnTriggerEnter(Collider& other) {
  if (other.gameObject().CompareTag("zemin")) Fell();
}

void PlayerDownControl::Fell() {
  if (GameState::GameManager) GameState::GameManager->Olay_OyuncuDustu(this, nullptr);
  if (auto* c = GetComponent<RigidbodyFirstPersonController>()) c->aktif180Sifirla(this, nullptr);
}

}  // namespace vn
