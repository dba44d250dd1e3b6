#pragma once
// Jump pad: launches the player straight up on contact, whatever its fall speed and mass.
#include "platform/object.h"

namespace vn {

class Rigidbody;

class JumpForce : public Component {
 public:
  float JumpForcePower = 30.f;  // upward speed added on contact
  bool disableMaxHizY = false;  // let the launch climb past the vertical speed cap

  void Start() override;
  void OnCollisionEnter(const Collision& c) override;
  // A pad whose collider is a trigger (a thin volume over a solid pad) launches a player entering
  // it: a jump the ground check fires just above the pad would otherwise carry the player off
  // before the pad is ever touched.
  void OnTriggerEnter(Collider& other) override;

 private:
  void Launch(GameObject& player, Rigidbody* body, float depth);
};

}  // namespace vn
