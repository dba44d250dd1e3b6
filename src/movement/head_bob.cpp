/*
 * Moves the camera each frame from the player's speed and ground contact. HeadBob advances the
 * landing dip, then takes a stride position from StrideBob or, when the player is still or
 * airborne, goes back to the rest height; the dip is subtracted in both cases. StrideBob reads its
 * curve through EvaluateCurve, and Setup must run first to give it the rest position and interval.
 */
#include "movement/head_bob.h"

#include <algorithm>
#include <cmath>

#include "movement/rigidbody_fps_controller.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/render.h"
#include "state/game_state.h"

namespace vn {

float EvaluateCurve(const std::vector<CurveKey>& keys, float t) {
  if (keys.empty()) return 0.f;
  if (keys.size() == 1 || t <= keys.front().time) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  size_t i = 1;
  while (i + 1 < keys.size() && keys[i].time < t) ++i;
  const CurveKey& a = keys[i - 1];
  const CurveKey& b = keys[i];
  const float span = b.time - a.time;
  if (span <= 0.f) return b.value;
  // Slopes: through the neighbours inside the curve, one-sided at its ends.
  auto slope = [&](size_t k) {
    const CurveKey& lo = keys[k == 0 ? 0 : k - 1];
    const CurveKey& hi = keys[k + 1 < keys.size() ? k + 1 : k];
    const float dt = hi.time - lo.time;
    return dt > 0.f ? (hi.value - lo.value) / dt : 0.f;
  };
  const float s = (t - a.time) / span;
  const float s2 = s * s, s3 = s2 * s;
  // Cubic Hermite blend of two values and two slopes. With the default curve at 0.25, s is 0.5,
  // the slopes are 2 and 0, and the result is 0.125 + 0.5 = 0.625.
  return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * span * slope(i - 1) + (-2 * s3 + 3 * s2) * b.value +
         (s3 - s2) * span * slope(i);
}

// ---------------------------------------------------------------- stride bob

void StrideBob::Setup(const Transform& camera, float strideInterval) {
  origin = camera.localPosition();
  // EvaluateCurve needs the keys in ascending time.
  std::sort(bobCurve.begin(), bobCurve.end(), [](const CurveKey& a, const CurveKey& b) { return a.time < b.time; });
  cycleX = cycleY = bobCurve.empty() ? 0.f : bobCurve.front().time;
  baseInterval = strideInterval;
}

Vec3 StrideBob::DoHeadBob(float speed, float dt) {
  const Vec3 p(origin.x + EvaluateCurve(bobCurve, cycleX) * horizontalBobRange,
               origin.y + EvaluateCurve(bobCurve, cycleY) * verticalBobRange, origin.z);
  if (bobCurve.size() < 2 || baseInterval <= 0.f) return p;
  const float start = bobCurve.front().time;
  const float length = bobCurve.back().time - start;
  if (length <= 0.f) return p;
  // Distance covered over the interval: 4 m/s for 0.5 s at interval 4 moves 0.5 along the curve.
  const float step = speed * dt / baseInterval;
  // Keeps the overshoot so the loop does not jump: with start 0 and length 2, 2.1 becomes 0.1.
  auto wrap = [&](float c) { return start + std::fmod(c - start, length); };
  cycleX = wrap(cycleX + step);
  cycleY = wrap(cycleY + step * verticalToHorizontalRatio);
  return p;
}

// ---------------------------------------------------------------- landing dip

void LandingDip::Advance(float dt) {
  if (!active()) return;
  elapsed += dt;
  if (elapsed >= 2.f * bobDuration) elapsed = -1.f;
}

float LandingDip::Offset() const {
  if (!active() || bobDuration <= 0.f) return 0.f;
  // Linear down, then linear up: with the defaults, 0.075 s gives 0.04, 0.15 s gives 0.08 and
  // 0.225 s gives 0.04 again.
  if (elapsed < bobDuration) return bobAmount * elapsed / bobDuration;
  return bobAmount * (1.f - (elapsed - bobDuration) / bobDuration);
}

// ---------------------------------------------------------------- head bob

void HeadBob::Start() {
  if (!Camera) {
    log::Error("HeadBob on '{}' has no Camera; it stays still", gameObject().name);
    return;
  }
  // The negated test catches NaN as well as zero and below.
  if (!(StrideInterval > 0.f)) {
    log::Error("HeadBob StrideInterval {} is not above 0; using 1", StrideInterval);
    StrideInterval = 1.f;
  }
  motionBob.Setup(Camera->transform(), StrideInterval);
  m_OriginalCameraPosition = Camera->transform().localPosition();
}

void HeadBob::Update() {
  vn::Camera* cam = Camera.get();
  RigidbodyFirstPersonController* c =
      rigidbodyFirstPersonController ? rigidbodyFirstPersonController.get() : GameState::playerRigidBody.get();
  if (!cam || !c) return;
  const float dt = Time::deltaTime();
  jumpAndLandingBob.Advance(dt);
  Transform& t = cam->transform();
  const float speed = glm::length(c->Velocity());
  const bool grounded = c->Grounded();
  Vec3 p;
  if (speed > 0.f && grounded) {
    p = motionBob.DoHeadBob(speed, dt);
    p.y -= jumpAndLandingBob.Offset();
  } else {
    // Only the height is reset; x and z stay where the last stride left them.
    p = t.localPosition();
    p.y = m_OriginalCameraPosition.y - jumpAndLandingBob.Offset();
  }
  t.SetLocalPosition(p);
  // m_PreviouslyGrounded starts false, so the first grounded frame counts as a landing too.
  if (!m_PreviouslyGrounded && grounded) jumpAndLandingBob.Start();
  m_PreviouslyGrounded = grounded;
}

}  // namespace vn
