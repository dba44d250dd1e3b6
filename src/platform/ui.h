#pragma once
// The retained UI model that game code reads and writes. Headless runs keep the state; the window
// build draws it. Widgets are components on scene objects, so hiding one is deactivating its object.
#include <string>

#include "platform/object.h"

namespace vn {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
};

// A text label. `text` may hold rich-text colour tags (<color=#rrggbb>...</color>).
class Text : public Component {
 public:
  std::string text;
  Color color;
  int fontSize = 14;
};

}  // namespace vn
