#pragma once
// The analog stick's knob: follows the stick deflection, 100 pixels at full deflection.
#include "movement/input_data.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/ui.h"

namespace vn {

class JoystickImg : public Component {
 public:
  Ref<RectTransform> rt;      // the knob; its own rectangle when not set
  Ref<InputData> inputData;   // the player's record; the input manager's when not set
  bool horizontalOnly = false;
  Vec3 startPos{0.f};  // the knob's rest position, taken when it starts

  void Start() override;
  void Update() override;
};

}  // namespace vn
