#pragma once
// Shows the on-screen controls of the control scheme the player chose, and hides them all when the
// player falls. The control objects are placed by the level designer.
#include "platform/object.h"

namespace vn {

class ControlTypesManager : public Component {
 public:
  // The live manager of the level, published when it wakes.
  static Ref<ControlTypesManager> i;

  Ref<GameObject> joystick_leftWheel;           // analog wheel
  Ref<GameObject> joystick_leftWheel_autowalk;  // never shown
  Ref<GameObject> joystick_dpad;                // direction pad
  Ref<GameObject> joystick_jump, joystick_jump_pnl;  // jump button and its panel
  Ref<GameObject> joystick_180;                 // the 180-degree turn button; nothing shows it
  Ref<GameObject> tap_left, tap_right;          // tap buttons
  Ref<GameObject> tap_leftHalf, tap_rightHalf;  // never shown
  // The split-touch control object of older levels: only ever hidden.
  Ref<GameObject> splitTouch_old;

  // Shows the controls of the stored scheme (and only those).
  void Reload();
  // Hides every control object and lets go of the tap buttons.
  void DisableAll();
  // The tutorial's view: analog wheel and jump button, no 180 button.
  void ShowAll();

  void Awake() override;
  void Start() override;
};

}  // namespace vn
