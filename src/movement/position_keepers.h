#pragma once
// Two small helpers level designers drop on objects: one keeps an object next to the player, the
// other brings a stray object back to where it started.
#include "platform/object.h"

namespace vn {

// Keeps its object at `offset` from the player (effects and markers that travel with the player).
class PlayeraTasi : public Component {
 public:
  Vec3 offset{0.f};
  void Update() override;
};

class ResetPosition : public Component {
 public:
  float distanceToReset = 5.f;
  Vec3 startPosition{0.f};
  void Start() override;
  void Update() override;
};

}  // namespace vn
