/*
 * Makes the input components known to the scene loader and publishes their callable methods as UI
 * actions. Components and fields go into the registry passed in, while the actions go through the
 * static UiActions::Register and are not tied to that registry. Scene documents refer to both by
 * the literal strings, so a C++ member can be renamed freely, but changing a string breaks the
 * documents that use it.
 */
#include "movement/buton_manager.h"
#include "movement/control_types_manager.h"
#include "movement/input_manager.h"
#include "movement/joystick_img.h"
#include "movement/registration.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace vn {

void RegisterInputComponents(ComponentRegistry& r) {
  r.Register<InputManager>("InputManager").Field("firstInput", &InputManager::firstInput);
  using C = ControlTypesManager;
  r.Register<C>("ControlTypesManager")
      .Field("joystick_leftWheel", &C::joystick_leftWheel)
      .Field("joystick_leftWheel_autowalk", &C::joystick_leftWheel_autowalk)
      .Field("joystick_dpad", &C::joystick_dpad)
      .Field("joystick_jump", &C::joystick_jump)
      .Field("joystick_jump_pnl", &C::joystick_jump_pnl)
      .Field("joystick_180", &C::joystick_180)
      .Field("tap_left", &C::tap_left)
      .Field("tap_right", &C::tap_right)
      .Field("tap_leftHalf", &C::tap_leftHalf)
      .Field("tap_rightHalf", &C::tap_rightHalf)
      .Field("splitTouch_old", &C::splitTouch_old);
  r.Register<JoystickImg>("JoystickImg")
      .Field("rt", &JoystickImg::rt)
      .Field("inputData", &JoystickImg::inputData)
      .Field("horizontalOnly", &JoystickImg::horizontalOnly);
  // These are data fields only. ButonManager's methods are published below as actions, so a new
  // button handler needs an entry there.
  r.Register<ButonManager>("ButonManager")
      .Field("tapX", &ButonManager::tapX)
      .Field("b_tableft", &ButonManager::b_tableft)
      .Field("b_tabright", &ButonManager::b_tabright);
  // What the level's buttons can call from a scene document.
  UiActions::Register("ButonManager.OnTryAgain", &ButonManager::OnTryAgain);
  UiActions::Register("ButonManager.OnRewardedButton", &ButonManager::OnRewardedButton);
  UiActions::Register("ButonManager.OnMainMenu", &ButonManager::OnMainMenu);
  UiActions::Register("ButonManager.OnRandomClicked", &ButonManager::OnRandomClicked);
  // What the on-screen controls call as a finger goes down and lifts.
  UiActions::Register("InputManager.PointerDown", &InputManager::PointerDown);
  UiActions::Register("InputManager.PointerUp", &InputManager::PointerUp);
  UiActions::Register("ButonManager.OnTabControllerLeft", &ButonManager::OnTabControllerLeft);
  UiActions::Register("ButonManager.OnTabControllerRight", &ButonManager::OnTabControllerRight);
}

}  // namespace vn
