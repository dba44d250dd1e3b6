#pragma once
// Ground probes that pick the run / idle / jump / surf animations: one for the local player's
// third-person model (driven by the movement controller), one for each remote player's avatar
// (driven by the positions the network reports).
#include "platform/object.h"

namespace vn {

class Animator;

// Animator parameters both probes write.
inline constexpr const char* kAnimIsSurfMode = "isSurfMode";
inline constexpr const char* kAnimIsRunning = "isRunning";
inline constexpr const char* kAnimIsIdle = "isIdle";
inline constexpr const char* kAnimIsJumping = "isJumping";
inline constexpr const char* kAnimSpeed = "speed";

class TpsGroundCheck : public Component {
 public:
  Ref<Animator> anim;  // designer; the model's own animator when left empty
  float dist = 10.f;   // ray length
  float distRayCast = 1.1f;
  float mag2mult = 10.f;

  bool isRunning = false, isJumping = false, isIdle = false, isGroundRayCast = false, isFalling = false;
  bool b_surf = false;
  float speed = 0.f, mag = 0.f, mag2 = 0.f;
  // The player's pose of this frame.
  Vec3 playerPosition{0.f}, playerLocalPosition{0.f};

  void Awake() override;
  void OnEnable() override;
  void Update() override;
};

class MpGroundCheck : public Component {
 public:
  Ref<Animator> anim;  // designer; the avatar's own animator when left empty
  float dist = 10.f;   // ray length
  float dist3 = 1.1f;  // hits closer than this count as standing

  // Fed by the avatar after each frame in which it moved.
  Vec3 localPosition{0.f}, position{0.f};
  Quat rotation = QuatIdentity();
  bool isOnMovingPlatform = false;
  Vec3 d_localPosition{0.f}, d_position{0.f};

  bool isRunning = false, isJumping = false, isIdle = false;
  float magmin = 0.f, a1 = 0.f, a2 = 0.f, dist2 = 0.f;

  void SetLocalPosition(float x, float y, float z);
  void SetPosition(float x, float y, float z);
  void SetRotation(float x, float y, float z, float w);
  void SetIsOnMovingPlatform(bool on);

  void Awake() override;
  void Update() override;
};

}  // namespace vn
