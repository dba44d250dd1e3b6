#include "movement/ground_checks.h"

#include <algorithm>

#include "movement/rigidbody_fps_controller.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "state/game_state.h"

namespace vn {

namespace {

const Vec3 kDown{0.f, -1.f, 0.f};

// Downward probe that skips trigger volumes (a platform's catcher is no floor) and `own`.
bool ProbeGround(Component& self, float reach, const Rigidbody* own, RaycastHit& hit) {
  return self.engine().physics().Raycast(self.transform().position(), kDown, hit, reach, QueryTriggers::Ignore, own);
}

}  // namespace

// ---------------------------------------------------------------- third-person model

void TpsGroundCheck::Awake() {
  if (!anim) anim = GetComponent<Animator>();
}

void TpsGroundCheck::OnEnable() { log::Info("TpsGroundCheck OnEnable"); }

void TpsGroundCheck::Update() {
  isGroundRayCast = isRunning = isJumping = false;
  RaycastHit hit;
  // The model hangs below the player's body, which must not count as its floor.
  const Rigidbody* own = gameObject().GetComponentInParent<Rigidbody>();
  if (ProbeGround(*this, dist, own, hit) && hit.distance < distRayCast) isGroundRayCast = true;

  RigidbodyFirstPersonController* c = GameState::playerRigidBody.get();
  if (!c) return;  // nothing to animate before the player has registered
  isFalling = c->vel.y < 0.f;
  playerPosition = c->transform().position();
  playerLocalPosition = c->transform().localPosition();

  if (c->m_Jumping || c->m_Jump || !c->Grounded()) {
    isRunning = false;
    isJumping = true;
  }
  if (isGroundRayCast) {
    isRunning = true;
    isJumping = false;
  }
  mag = c->mag;
  mag2 = c->mag2;
  if (mag < 0.0001f) isRunning = false;
  if (mag2 > 0.f && !isJumping) isRunning = true;
  isIdle = !isRunning;

  Animator* a = anim.get();
  if (!a || !a->isInitialized()) return;
  b_surf = GameState::SurfModeAnim();
  if (b_surf) isJumping = !c->m_IsGrounded;
  speed = std::max(mag * 0.15f, mag2 * mag2mult);
  if (c->input_y < 0.f) speed = -speed;

  a->SetBool(kAnimIsSurfMode, b_surf);
  a->SetBool(kAnimIsRunning, isRunning);
  a->SetBool(kAnimIsIdle, !isRunning);
  a->SetBool(kAnimIsJumping, isJumping);
  a->SetFloat(kAnimSpeed, speed);
}

// ---------------------------------------------------------------- remote avatar

void MpGroundCheck::SetLocalPosition(float x, float y, float z) {
  const Vec3 p(x, y, z);
  d_localPosition = p - localPosition;
  localPosition = p;
}

void MpGroundCheck::SetPosition(float x, float y, float z) {
  const Vec3 p(x, y, z);
  d_position = p - position;
  position = p;
}

void MpGroundCheck::SetRotation(float x, float y, float z, float w) { rotation = MakeQuat(x, y, z, w); }

void MpGroundCheck::SetIsOnMovingPlatform(bool on) { isOnMovingPlatform = on; }

void MpGroundCheck::Awake() {
  if (!anim) anim = GetComponent<Animator>();
}

void MpGroundCheck::Update() {
  isIdle = false;
  RaycastHit hit;
  // Only the avatar's own body is skipped: riding a platform makes the platform's body an ancestor.
  if (ProbeGround(*this, dist, GetComponent<Rigidbody>(), hit) && hit.distance < dist3) {
    isRunning = true;
    isJumping = false;
    dist2 = hit.distance;
    // On a moving platform the world step includes the ride and the local step does not; standing
    // still in either frame is standing still.
    magmin = std::min(glm::length(d_localPosition), glm::length(d_position));
    if (magmin < 0.01f) {
      isIdle = true;
      isRunning = false;
    }
    const Vec3 fwd = transform().forward();
    a1 = Angle(d_position, fwd);
    a2 = Angle(d_localPosition, fwd);
  } else {
    isRunning = false;
    isJumping = true;
  }

  Animator* a = anim.get();
  if (!a || !a->isInitialized()) return;
  a->SetBool(kAnimIsSurfMode, GameState::SurfModeAnim());
  a->SetBool(kAnimIsRunning, isRunning);
  a->SetBool(kAnimIsIdle, isIdle);
  a->SetBool(kAnimIsJumping, isJumping);
  a->SetFloat(kAnimSpeed, a2 > 90.f ? magmin * -7.5f : magmin * 7.5f);
}

}  // namespace vn
