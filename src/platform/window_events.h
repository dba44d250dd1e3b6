#pragma once
// SDL's events in the input model's terms. Kept apart from the window so the translation can be
// checked on hand-made events; only the window side of the engine includes this (it names SDL).
#include <SDL2/SDL.h>

#include <map>
#include <vector>

#include "platform/input.h"

namespace vn {

// What the translation needs to know about the window, and what it keeps between events.
struct PointerState {
  // ---- set by the window before each batch of events
  int windowWidth = 0, windowHeight = 0;      // in screen points, as SDL reports mouse positions
  int drawableWidth = 0, drawableHeight = 0;  // in pixels, as the input model counts
  bool relative = false;      // the cursor is locked: the mouse reports motion, not a position
  bool mouseTouches = false;  // the control scheme plays by touch: the left button is a finger even when locked

  // ---- kept between events
  bool mouseTouchDown = false;  // the left button is held as a finger
  Vec2 mouseTouchPos{0.f};
  std::map<SDL_FingerID, int> fingers;  // SDL's finger ids to the input model's

  // Game controllers by SDL's instance id: the input model's number for each (the lowest free,
  // from 0), its raw axes and the buttons it holds.
  struct Pad {
    int pad = 0;
    Sint16 axes[SDL_CONTROLLER_AXIS_MAX] = {};
    std::vector<int> held;
  };
  std::map<SDL_JoystickID, Pad> pads;
};

// A stick's raw axes (SDL's -32768..32767, y down) as the input model's: -1..1, y up. Inside the
// dead zone (a share of full tilt, measured along the stick's lean) it reads (0, 0); beyond it the
// lean grows from 0 to 1 at full tilt, so the stick starts moving the game from nothing.
inline constexpr float kStickDeadZone = 0.15f;
Vec2 StickValue(Sint16 x, Sint16 y);

// A controller plugged in (SDL's instance id): it gets the lowest free number. Events of a
// controller that was never added are ignored.
int AddPad(PointerState& s, SDL_JoystickID id);

// The finger id the left mouse button plays as; touch-screen fingers take 1 and up.
inline constexpr int kMouseFinger = 0;

// Appends what `e` means to the game to `out`. Keys, buttons and pointer motion become their
// events; with the cursor free, or under a touch scheme, the left button's press, drag and release
// also become a touch; a touch screen's fingers become touches, and the mouse events SDL makes up
// from them are dropped so a finger counts once. A controller's buttons keep SDL's numbering (the
// south button is 0, the jump button), its sticks become stick events, and once it is unplugged it
// lets go of its buttons and centres its sticks. F11 and window events are left to the window.
void TranslateEvent(const SDL_Event& e, PointerState& s, std::vector<InputEvent>& out);

}  // namespace vn
