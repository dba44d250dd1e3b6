/*
 * Turns one SDL event at a time into zero or more InputEvents, while PointerState keeps what a
 * single event cannot tell: the window's scale, the finger the mouse plays, finger ids, and each
 * pad's axes and held buttons. TranslateEvent() is the entry point, and the helpers map keys,
 * buttons, positions and sticks for it. The caller must fill in the window sizes and cursor flags
 * before a batch, and register a pad with AddPad() before its events count. Held pad buttons and
 * the mouse finger are remembered so that presses and releases come in pairs.
 */
#include "platform/window_events.h"

#include <algorithm>

namespace vn {

namespace {

// Keys by what is printed on them, so the layout the player uses decides.
KeyCode ToKeyCode(SDL_Keycode k) {
  // The three range mappings rely on KeyCode listing A to Z, Alpha0 to Alpha9 and F1 to F12
  // without gaps and in order: SDLK_c is SDLK_a + 2 and becomes KeyCode::A + 2.
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (k - SDLK_F1));
  switch (k) {
    case SDLK_SPACE: return KeyCode::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KeyCode::Return;
    case SDLK_ESCAPE: return KeyCode::Escape;
    case SDLK_TAB: return KeyCode::Tab;
    case SDLK_BACKSPACE: return KeyCode::Backspace;
    case SDLK_DELETE: return KeyCode::Delete;
    case SDLK_LSHIFT: return KeyCode::LeftShift;
    case SDLK_RSHIFT: return KeyCode::RightShift;
    case SDLK_LCTRL: return KeyCode::LeftControl;
    case SDLK_RCTRL: return KeyCode::RightControl;
    case SDLK_LALT: return KeyCode::LeftAlt;
    case SDLK_RALT: return KeyCode::RightAlt;
    case SDLK_UP: return KeyCode::UpArrow;
    case SDLK_DOWN: return KeyCode::DownArrow;
    case SDLK_LEFT: return KeyCode::LeftArrow;
    case SDLK_RIGHT: return KeyCode::RightArrow;
    default: return KeyCode::None;
  }
}

// SDL counts left 1, middle 2, right 3, while the input model has right before middle. Other
// buttons give -1, which the caller drops.
int ToMouseButton(Uint8 b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
  }
}

// A window position in points (y down) as the input model's pixels (y up).
Vec2 ToPixels(const PointerState& s, float x, float y) {
  // A size that is not known yet scales by 1 instead of dividing by zero.
  const float sx = s.windowWidth > 0 ? static_cast<float>(s.drawableWidth) / static_cast<float>(s.windowWidth) : 1.f;
  const float sy = s.windowHeight > 0 ? static_cast<float>(s.drawableHeight) / static_cast<float>(s.windowHeight) : 1.f;
  // In a 1280x720 window with a 2560x1440 drawable, the point (100, 20) becomes (200, 1400).
  return Vec2(x * sx, (static_cast<float>(s.windowHeight) - y) * sy);
}

// A touch screen's fingers take the lowest id that is free, from 1 (0 is the mouse's).
int FingerId(PointerState& s, SDL_FingerID finger) {
  // A finger keeps its id from down to up. With ids 1 and 3 in use, a new finger gets 2.
  if (auto it = s.fingers.find(finger); it != s.fingers.end()) return it->second;
  int id = kMouseFinger + 1;
  for (bool taken = true; taken; ) {
    taken = false;
    for (const auto& [sdl, ours] : s.fingers)
      if (ours == id) {
        taken = true;
        // The map is ordered by SDL's ids, not ours, so after each clash the scan starts over with
        // the next candidate.
        ++id;
        break;
      }
  }
  s.fingers.emplace(finger, id);
  return id;
}

}  // namespace

Vec2 StickValue(Sint16 x, Sint16 y) {
  // SDL's range is lopsided: -32768 / 32767 falls just below -1, and the clamp brings it back.
  auto axis = [](Sint16 v) { return std::clamp(static_cast<float>(v) / 32767.f, -1.f, 1.f); };
  const Vec2 v(axis(x), -axis(y));
  const float lean = glm::length(v);
  // Returning here also keeps a centred stick from being divided by a lean of zero below.
  if (lean <= kStickDeadZone) return Vec2(0.f);
  // A lean of 0.5 gives (0.5 - 0.15) / 0.85, about 0.41. A corner push can lean up to 1.41, and
  // the cap brings its length back to 1.
  const float scaled = std::min((lean - kStickDeadZone) / (1.f - kStickDeadZone), 1.f);
  return v * (scaled / lean);
}

int AddPad(PointerState& s, SDL_JoystickID id) {
  // Adding a known controller again returns the number it already has and leaves its state alone.
  if (auto it = s.pads.find(id); it != s.pads.end()) return it->second.pad;
  int n = 0;
  for (bool taken = true; taken;) {
    taken = false;
    for (const auto& [sdl, p] : s.pads)
      if (p.pad == n) {
        taken = true;
        ++n;
        break;
      }
  }
  // The entry starts with centred axes and no buttons held. With pads 0 and 1 known and 0
  // unplugged, the next controller becomes 0 again.
  s.pads[id].pad = n;
  return n;
}

void TranslateEvent(const SDL_Event& e, PointerState& s, std::vector<InputEvent>& out) {
  using K = InputEvent::Kind;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e.key.repeat) break;  // a held key is held
      const KeyCode k = ToKeyCode(e.key.keysym.sym);
      if (k != KeyCode::None) out.push_back(InputEvent::KeyEvent(k, e.type == SDL_KEYDOWN));
      break;
    }
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // a finger, reported as such
      if (s.relative) {
        // Counts of the mouse, y up like the rest of the input.
        const Vec2 d(static_cast<float>(e.motion.xrel), static_cast<float>(-e.motion.yrel));
        // Mouse motion is passed on in raw counts; only the finger below is scaled to pixels.
        out.push_back(InputEvent::MouseEvent(K::MouseMotion, 0, d));
        if (s.mouseTouchDown) {
          // The locked cursor stays put; the finger follows the mouse's counts, scaled to pixels.
          const Vec2 origin = ToPixels(s, 0.f, 0.f), one = ToPixels(s, 1.f, 1.f);
          // The difference between two converted points cancels the window offset and leaves
          // pixels per point. At a scale of 2, a motion of 3 right and 4 down moves the finger by
          // (6, -8).
          s.mouseTouchPos += Vec2(d.x * (one.x - origin.x), d.y * (origin.y - one.y));
          out.push_back(InputEvent::TouchEvent(K::TouchMove, kMouseFinger, s.mouseTouchPos));
        }
      } else {
        const Vec2 p = ToPixels(s, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        out.push_back(InputEvent::MouseEvent(K::MouseMove, 0, p));
        if (s.mouseTouchDown) {
          s.mouseTouchPos = p;
          out.push_back(InputEvent::TouchEvent(K::TouchMove, kMouseFinger, p));
        }
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      const int b = ToMouseButton(e.button.button);
      if (b < 0) break;
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      out.push_back(InputEvent::MouseEvent(down ? K::MouseDown : K::MouseUp, b));
      // Only the left button doubles as a finger.
      if (b != 0) break;
      // The cursor mode matters only at the press. The release below asks just whether the finger
      // is down, so locking the cursor during a drag still ends the touch.
      if (down && !s.mouseTouchDown && (!s.relative || s.mouseTouches)) {
        // With a locked cursor SDL still reports where it is held; the finger starts there.
        s.mouseTouchPos = ToPixels(s, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        s.mouseTouchDown = true;
        out.push_back(InputEvent::TouchEvent(K::TouchDown, kMouseFinger, s.mouseTouchPos));
      } else if (!down && s.mouseTouchDown) {
        s.mouseTouchDown = false;
        // The finger lifts at the last position it was given, not at the one in the release event.
        out.push_back(InputEvent::TouchEvent(K::TouchUp, kMouseFinger, s.mouseTouchPos));
      }
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Positions come as shares of the window, y down.
      const Vec2 p(e.tfinger.x * static_cast<float>(s.drawableWidth),
                   (1.f - e.tfinger.y) * static_cast<float>(s.drawableHeight));
      if (e.type == SDL_FINGERMOTION && !s.fingers.contains(e.tfinger.fingerId)) break;  // down went elsewhere
      const int id = FingerId(s, e.tfinger.fingerId);
      if (e.type == SDL_FINGERUP) {
        // Frees the id for the next finger; `id` is a copy, so the event below still carries it.
        s.fingers.erase(e.tfinger.fingerId);
        out.push_back(InputEvent::TouchEvent(K::TouchUp, id, p));
      } else {
        out.push_back(InputEvent::TouchEvent(e.type == SDL_FINGERDOWN ? K::TouchDown : K::TouchMove, id, p));
      }
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      auto it = s.pads.find(e.cbutton.which);
      if (it == s.pads.end()) break;
      PointerState::Pad& p = it->second;
      const int b = e.cbutton.button;
      // Checking against the held list drops a second press and a release without a press, so the
      // game sees matching pairs.
      const bool held = std::find(p.held.begin(), p.held.end(), b) != p.held.end();
      if (e.type == SDL_CONTROLLERBUTTONDOWN && !held) {
        p.held.push_back(b);
        out.push_back(InputEvent::PadEvent(p.pad, b, true));
      } else if (e.type == SDL_CONTROLLERBUTTONUP && held) {
        std::erase(p.held, b);
        out.push_back(InputEvent::PadEvent(p.pad, b, false));
      }
      break;
    }
    case SDL_CONTROLLERAXISMOTION: {
      auto it = s.pads.find(e.caxis.which);
      // The axis number indexes `axes`, so anything outside the array is turned away first.
      if (it == s.pads.end() || e.caxis.axis >= SDL_CONTROLLER_AXIS_MAX) break;
      PointerState::Pad& p = it->second;
      // An event carries one axis, but the dead zone depends on both, so the raw value is stored
      // and the stick is computed from the stored pair.
      p.axes[e.caxis.axis] = e.caxis.value;
      switch (e.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
        case SDL_CONTROLLER_AXIS_LEFTY:
          out.push_back(InputEvent::PadStickEvent(
              p.pad, 0, StickValue(p.axes[SDL_CONTROLLER_AXIS_LEFTX], p.axes[SDL_CONTROLLER_AXIS_LEFTY])));
          break;
        case SDL_CONTROLLER_AXIS_RIGHTX:
        case SDL_CONTROLLER_AXIS_RIGHTY:
          out.push_back(InputEvent::PadStickEvent(
              p.pad, 1, StickValue(p.axes[SDL_CONTROLLER_AXIS_RIGHTX], p.axes[SDL_CONTROLLER_AXIS_RIGHTY])));
          break;
        default: break;  // the triggers do nothing yet
      }
      break;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto it = s.pads.find(e.cdevice.which);
      if (it == s.pads.end()) break;
      const PointerState::Pad& p = it->second;
      // `p` refers into the map, so the releases and centred sticks are emitted before the entry
      // is erased. Erasing it also frees the pad's number for AddPad().
      for (int b : p.held) out.push_back(InputEvent::PadEvent(p.pad, b, false));
      out.push_back(InputEvent::PadStickEvent(p.pad, 0, Vec2(0.f)));
      out.push_back(InputEvent::PadStickEvent(p.pad, 1, Vec2(0.f)));
      s.pads.erase(it);
      break;
    }
    default: break;
  }
}

}  // namespace vn
