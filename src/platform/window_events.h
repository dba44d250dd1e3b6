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
};

// The finger id the left mouse button plays as; touch-screen fingers take 1 and up.
inline constexpr int kMouseFinger = 0;

// Appends what `e` means to the game to `out`. Keys, buttons and pointer motion become their
// events; with the cursor free, or under a touch scheme, the left button's press, drag and release
// also become a touch; a touch screen's fingers become touches, and the mouse events SDL makes up
// from them are dropped so a finger counts once. F11 and window events are left to the window.
void TranslateEvent(const SDL_Event& e, PointerState& s, std::vector<InputEvent>& out);

}  // namespace vn
