#pragma once
// Turns touches, on-screen buttons and keys into the player's input record. The left half of the
// screen is an analog stick (how far the finger has moved since it touched down), drags on the
// right half turn the view (the fastest finger's movement this frame), on-screen buttons and keys
// set the direction and jump flags. Both touch readings are in screen-size-independent units, so a
// drag across the same share of a screen means the same on every phone.
//
// A locked cursor (the desktop while playing) also turns the view with the mouse: each count of
// mouse movement adds a fixed amount of look, whatever the screen.
//
// A game controller plays as well: its left stick is the analog stick (leaning as far as it is
// tilted, where it leans further than the finger), its right stick turns the view at a rate per
// second, its south button jumps.
//
// Disabling the component (DisableControls) stops the frame step; the on-screen buttons still work.
#include <string_view>

#include "movement/input_data.h"
#include "platform/event.h"
#include "platform/math.h"
#include "platform/object.h"

namespace vn {

class InputManager : public Component {
 public:
  // The live manager of the level, published when it wakes.
  static Ref<InputManager> i;
  // Look per count of mouse movement. The view turn makes a unit of look 8.75 degrees of yaw and
  // 2.5 degrees of pitch on a desktop at sensitivity 1, so a count turns about 0.1 degree either way.
  static constexpr float kMouseLookX = 0.1f / 8.75f;
  static constexpr float kMouseLookY = 0.1f / 2.5f;
  // Look per second of a game controller's right stick tilted all the way: 180 degrees of yaw and
  // 90 of pitch a second at sensitivity 1.
  static constexpr float kPadLookX = 180.f / 8.75f;
  static constexpr float kPadLookY = 90.f / 2.5f;
  // The controller button that jumps, as the jump key does (the south face button).
  static constexpr int kPadJump = 0;

  Ref<InputData> input;     // the record on this manager's own object
  bool firstInput = false;  // the first-input event has fired in this run
  // Raised once per run, at the first movement button or key (the run controller starts the clock).
  Event<> OnFirstInput;
  float screenInch = 0.f;  // screen diagonal in inches, measured when the manager starts
  Vec2 t_delta_r{0.f}, t_delta_l{0.f};  // this frame's fastest right-half and left-half movement
  Vec2 t_delta_l_sum{0.f};              // the left finger's movement since it touched down

  // Bound to the press and release of the on-screen buttons: "left", "right", "fwd", "bck", "down",
  // "up", "jump", "run" ("run" also holds "fwd"). Other names do nothing.
  void PointerDown(std::string_view dir);
  void PointerUp(std::string_view dir);
  // The player fell: the frame step stops and the record is cleared.
  void DisableControls();
  void ResetInputData();

  // Screen diagonal in inches. The editor on Windows and Mac reports no useful dpi, so it counts as
  // 428; a reported dpi outside 25 to 1000 is not believed and counts as 150.
  static float ScreenInch(int width, int height, float dpi, bool editor, std::string_view operatingSystem);

  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  bool* Flag(std::string_view dir);
  void FirstInput();
};

}  // namespace vn
