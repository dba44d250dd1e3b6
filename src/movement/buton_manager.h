#pragma once
// The in-level button handler. This part holds the tap buttons of the tap control scheme: two
// on-screen buttons, left and right, whose held state gives the tap value the movement controller
// steers with. (The level's other buttons join this class with the menus.)
#include "platform/object.h"

namespace vn {

class ButonManager : public Component {
 public:
  // The live handler of the level, published when it wakes.
  static Ref<ButonManager> i;

  float tapX = 0.f;         // -1, 0 or 1: the held tap button
  bool b_tableft = false;   // the left tap button is held
  bool b_tabright = false;  // the right tap button is held

  // Bound to the press (true) and release (false) of the two tap buttons.
  void OnTabControllerLeft(bool held);
  void OnTabControllerRight(bool held);
  // Sets the tap value directly.
  void OnTapController(float value) { tapX = value; }
  // Right wins while held, whether or not left is; then left; else nothing.
  void UpdateTapX();
  // Lets go of both tap buttons of the live handler (none: nothing happens).
  static void ResetTapController();
  static void DisableTapMode();
  // The live handler's tap value; 0 while the level has none.
  static float GetTapX();

  void Awake() override;
};

}  // namespace vn
