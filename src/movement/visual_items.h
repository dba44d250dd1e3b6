#pragma once
// Small visual helpers that level designers put on pickups, signs and decorations.
#include "platform/object.h"

namespace vn {

// Spins about the vertical at a steady 150 degrees per second, in step with physics.
class RotateItems : public Component {
 public:
  static constexpr float kDerecePerSaniye = 150.f;
  void FixedUpdate() override;
};

// Faces the same way as the main camera, so flat signs always read square-on.
class Billboard : public Component {
 public:
  void Update() override;
};

// Hides its object `thisTime` seconds after each time it is shown.
class HideThis : public Component {
 public:
  int thisTime = 0;
  // Set while no hide is scheduled for the current showing.
  bool controlStart = true;

  void FixedUpdate() override;
  void HideThisItem();
};

// Switches its own mesh renderer off when it starts: the object stays solid but unseen.
class HideMeshRenderer : public Component {
 public:
  void Start() override;
};

}  // namespace vn
