#pragma once
// The per-player input record. The input layer fills it every frame; the movement controller and
// the view turn read it.
#include "platform/math.h"
#include "platform/object.h"

namespace vn {

class InputData : public Component {
 public:
  bool left = false, right = false;  // side slide
  bool fwd = false, bck = false;     // throttle
  bool jump = false;
  bool run = false;  // no reader
  bool up = false, down = false;
  float look_x = 0.f, look_y = 0.f;
  float analog_x = 0.f, analog_y = 0.f;  // -1 to 1
  Vec3 direction{0.f};                   // sum of the held flags' unit vectors; no reader

  // Clears the eight flags and the four floats; `direction` stays.
  void ResetInput() {
    left = right = fwd = bck = jump = run = up = down = false;
    look_x = look_y = analog_x = analog_y = 0.f;
  }
};

}  // namespace vn
