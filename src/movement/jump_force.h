#pragma once
// Jump pad: launches the player straight up on contact, whatever its fall speed and mass.
#include "platform/object.h"

namespace vn {

class JumpForce : public Component {
 public:
  float JumpForcePower = 30.f;  // upward speed added on contact
  bool disableMaxHizY = false;  // let the launch climb past the vertical speed cap

  void Start() override;
  void OnCollisionEnter(const Collision& c) override;
};

}  // namespace vn
