#include "movement/control_types_manager.h"

#include "movement/buton_manager.h"
#include "persistence/prefs.h"
#include "state/game_state.h"

namespace vn {

Ref<ControlTypesManager> ControlTypesManager::i;

namespace {
void Show(const Ref<GameObject>& go, bool on) {
  if (go) go->SetActive(on);
}
}  // namespace

void ControlTypesManager::Awake() { i = this; }

void ControlTypesManager::Start() { Reload(); }

void ControlTypesManager::DisableAll() {
  for (const Ref<GameObject>* go :
       {&joystick_leftWheel, &joystick_leftWheel_autowalk, &joystick_dpad, &joystick_jump, &joystick_jump_pnl,
        &joystick_180, &tap_left, &tap_right, &tap_leftHalf, &tap_rightHalf, &splitTouch_old})
    Show(*go, false);
  // A tap button hidden while held would never see its release.
  ButonManager::ResetTapController();
}

void ControlTypesManager::Reload() {
  DisableAll();
  switch (Prefs::ControlType()) {
    case ControlTypes::Tap:
      Show(tap_left, true);
      Show(tap_right, true);
      break;
    case ControlTypes::Standart:
      GameState::TapMode = false;
      Show(joystick_jump, true);
      Show(joystick_jump_pnl, true);
      Show(joystick_dpad, true);
      break;
    case ControlTypes::Analog:
      GameState::TapMode = false;
      Show(joystick_jump, true);
      Show(joystick_jump_pnl, true);
      Show(joystick_leftWheel, true);
      break;
    case ControlTypes::Autowalk:
      GameState::TapMode = false;
      Show(joystick_jump, true);
      Show(joystick_jump_pnl, true);
      break;
    default: break;  // the touch-only schemes have no on-screen controls
  }
}

void ControlTypesManager::ShowAll() {
  Show(joystick_leftWheel, true);
  // The jump button sits on its panel; showing one without the other shows nothing.
  Show(joystick_jump, true);
  Show(joystick_jump_pnl, true);
  Show(joystick_180, false);
}

}  // namespace vn
