#pragma once
// Look input applied to the player body (yaw) and the camera (pitch, clamped).
#include "platform/object.h"

namespace vn {

class MouseLook {
 public:
  float mouse_x = 0.f, mouse_y = 0.f;  // look input of this frame, written by the view turn
  float XSensitivity = 5.f, YSensitivity = 5.f;
  bool clampVerticalRotation = true;
  float MinimumX = -90.f, MaximumX = 90.f;
  Quat m_CharacterTargetRot = QuatIdentity();
  Quat m_CameraTargetRot = QuatIdentity();

  void Init(Transform& character, Transform* camera);
  void LookRotation(Transform& character, Transform* camera);
  // Pitch clamp on a rotation about x, as the camera keeps it.
  Quat ClampRotationAroundXAxis(Quat q) const;
};

}  // namespace vn
