#pragma once
// Fall detection on the player: below ResetY (checked once a second) or touching a death floor
// (tagged "zemin", at once) ends the run through the live mode manager.
#include "platform/object.h"

namespace vn {

class PlayerDownControl : public Component {
 public:
  // The height below which the player counts as fallen.
  float ResetY = -5.f;

  void Start() override;
  void OnCollisionEnter(const Collision& c) override;
  void OnTriggerEnter(Collider& other) override;

 private:
  void Fell();
};

}  // namespace vn
