/*
 * Turns the player's touch of the finish, by collision or trigger, into the end of the run: the
 * live mode manager is told first, then the result goes out over the network link if there is one.
 */
#include "session/level_sonu.h"

#include "movement/network_link.h"
#include "movement/rigidbody_fps_controller.h"
#include "persistence/prefs.h"
#include "platform/physics.h"
#include "session/game_manager.h"
#include "session/i_game_manager.h"
#include "session/time_manager.h"
#include "state/game_state.h"

namespace vn {

void LevelSonu::OnCollisionEnter(const Collision& c) { Touched(c.gameObject); }

void LevelSonu::OnTriggerEnter(Collider& other) { Touched(&other.gameObject()); }

void LevelSonu::Touched(GameObject* other) {
  if (!other || !other->CompareTag("Player")) return;
  // A run ends once: touching the finish again after the end (or a second finish) reports nothing.
  if (auto* gm = GameState::gameManagerSingle.get(); gm && !gm->RunOn()) return;
  if (auto* c = other->GetComponent<RigidbodyFirstPersonController>()) c->aktif180Sifirla(this, nullptr);
  if (GameState::GameManager) GameState::GameManager->Olay_LevelTamamlandi(this, nullptr);
  if (!NetworkLink::i) return;
  int score = 0;
  float seconds = 0.f;
  // Score and time are read only after the mode manager has handled the finish. With no run
  // controller, both are sent as 0.
  if (auto* gm = GameState::gameManagerSingle.get()) {
    score = gm->Score();
    if (gm->m_TimeManager) seconds = static_cast<float>(gm->m_TimeManager->Seconds());
  }
  NetworkLink::i->SendLevelComplete(Prefs::ServerNick(), score, seconds);
}

}  // namespace vn
