#pragma once
// The finish of a map: the player touching it completes the run and, online, reports the time.
#include "platform/object.h"

namespace vn {

class LevelSonu : public Component {
 public:
  // The part of the current run's score already added to the stored point total.
  static inline int KaydedilenPuan = 0;

  void OnCollisionEnter(const Collision& c) override;
  void OnTriggerEnter(Collider& other) override;

 private:
  void Touched(GameObject* other);
};

}  // namespace vn
