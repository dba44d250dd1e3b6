#include "movement/mouse_look.h"

#include <algorithm>
#include <cmath>

namespace vn {

void MouseLook::Init(Transform& character, Transform* camera) {
  m_CharacterTargetRot = character.localRotation();
  m_CameraTargetRot = camera ? camera->localRotation() : QuatIdentity();
}

Quat MouseLook::ClampRotationAroundXAxis(Quat q) const {
  // A turn of exactly 180 degrees from the rest pose leaves w at 0 (at the pitch limit one frame of
  // 90 degrees does it); dividing by it would fill the camera with NaN, and it stays broken.
  if (std::fabs(q.w) < 1e-6f) q.w = std::copysign(1e-6f, q.w);
  q.x /= q.w;
  q.y /= q.w;
  q.z /= q.w;
  q.w = 1.f;
  float pitch = 2.f * kRad2Deg * std::atan(q.x);
  pitch = std::clamp(pitch, MinimumX, MaximumX);
  q.x = std::tan(0.5f * kDeg2Rad * pitch);
  return glm::normalize(q);
}

void MouseLook::LookRotation(Transform& character, Transform* camera) {
  // No look this frame leaves the body's pose untouched, so physics has nothing to resync.
  if (mouse_x != 0.f)
    character.SetLocalRotation(character.localRotation() * AngleAxis(mouse_x * XSensitivity, {0, 1, 0}));
  m_CharacterTargetRot = character.localRotation();
  if (!camera || mouse_y == 0.f) return;
  Quat q = camera->localRotation() * AngleAxis(-mouse_y * YSensitivity, {1, 0, 0});
  if (clampVerticalRotation) q = ClampRotationAroundXAxis(q);
  camera->SetLocalRotation(q);
  m_CameraTargetRot = q;
}

}  // namespace vn
