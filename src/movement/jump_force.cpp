#include "movement/jump_force.h"

#include <algorithm>

#include "movement/level_fizik.h"
#include "movement/rigidbody_fps_controller.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "session/i_game_manager.h"
#include "state/game_state.h"

namespace vn {

void JumpForce::Start() { LevelFizik::MaxHizYDisabled = false; }

void JumpForce::OnCollisionEnter(const Collision& c) {
  GameObject* go = c.gameObject;
  if (!go || !go->CompareTag("Player")) return;
  // Contacts are reported after the step, so a fast fall arrives sunk into the pad; that depth
  // comes out first.
  float depth = 0.f;
  for (const ContactPoint& cp : c.contacts) depth = std::max(depth, -cp.separation);
  Launch(*go, c.rigidbody ? c.rigidbody : go->GetComponent<Rigidbody>(), depth);
}

void JumpForce::OnTriggerEnter(Collider& other) {
  Rigidbody* body = other.attachedRigidbody();
  GameObject& go = body ? body->gameObject() : other.gameObject();
  if (!go.CompareTag("Player")) return;
  Launch(go, body ? body : go.GetComponent<Rigidbody>(), 0.f);
}

void JumpForce::Launch(GameObject& go, Rigidbody* body, float depth) {
  // A pad with a volume over it may meet one landing twice, the volume first and then the pad: the
  // second launch sets the same rising speed again.
  log::Info("jumpforce.");
  // Lift it 0.05 clear of the pad, so the next physics step finds it airborne: on the ground the
  // controller would stop and put to sleep a slow player, and the launch with it.
  Transform& t = go.transform();
  t.SetPosition(t.position() + t.up() * (depth + 0.05f));
  if (body) {
    // The fall speed is dropped, so every launch reaches the same height.
    const Vec3 v = body->velocity();
    body->SetVelocity(Vec3(v.x, 0.2f, v.z));
    body->AddForce(Vec3(0.f, JumpForcePower, 0.f), ForceMode::VelocityChange);
  }
  if (auto* controller = go.GetComponent<RigidbodyFirstPersonController>()) controller->aktif180Sifirla(this, nullptr);
  if (IGameManager* gm = GameState::GameManager.get()) gm->Olay_CarpismaZiplamaKutusu(this, nullptr);
  if (disableMaxHizY) LevelFizik::MaxHizYDisabled = true;
}

}  // namespace vn
