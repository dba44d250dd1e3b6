#pragma once
// A scoring surface of a map. Landing on a surface other than the one touched last scores (through
// the live mode manager); the first surface of a level and a second landing on the same surface
// score nothing, so a player cannot farm points by bouncing in place.
#include <string>

#include "platform/object.h"

namespace vn {

class ScoreCollision : public Component {
 public:
  // The surface's score multiplier, set per surface by the designer.
  float SkorCarpani = 1.f;

  // The surface touched last by anything, and its name.
  static inline Ref<GameObject> LastTrigger;
  static inline std::string LastPlane;

  void OnCollisionEnter(const Collision& c) override;
  void OnTriggerEnter(Collider& other) override;

 private:
  void Touched(GameObject* other);
};

}  // namespace vn
