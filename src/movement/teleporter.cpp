/*
 * Moves a player who hits the pad, then marks the level and reports the finish as its flags ask; a
 * missing target only logs, so both later steps still run.
 */
#include "movement/teleporter.h"

#include "movement/network_link.h"
#include "movement/run_link.h"
#include "persistence/prefs.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "state/game_state.h"

namespace vn {

void Teleporter::OnCollisionEnter(const Collision& c) {
  log::Warning("Teleporter OnCollisionEnter");
  GameObject* player = c.gameObject;
  if (!player || !player->CompareTag("Player")) return;

  if (TeleportTarget) {
    const Transform& target = TeleportTarget->transform();
    player->transform().SetPositionAndRotation(target.position(), target.rotation());
    Rigidbody* body = c.rigidbody ? c.rigidbody : player->GetComponent<Rigidbody>();
    // Without this the body would keep its arrival speed at the target.
    if (body) body->SetVelocity(Vec3(0.f));
  } else {
    log::Error("Teleporter '{}' has no TeleportTarget, please report to Quennel", gameObject().name);
  }

  // Only sets the mark: a pad without the flag leaves an earlier one standing.
  if (DieOnLevelComplete) GameState::DieOnLevelComplete = true;

  if (SendKing && NetworkLink::i && NetworkLink::i->IsConnected()) {
    // Without a run timer (a map played without its shell) the run counts from start-up.
    const float start = RunLink::i ? RunLink::i->TimerStartTime() : 0.f;
    // A timer started at 12 s and a touch at 47.5 s report 35.5 s.
    NetworkLink::i->SendLevelComplete(Prefs::ServerNick(), GameState::ServerScore, Time::time() - start);
    log::Warning("Teleporter SendKing");
  }
}

}  // namespace vn
