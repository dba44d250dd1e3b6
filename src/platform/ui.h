#pragma once
// The retained UI model that game code reads and writes. Headless runs keep the state; the window
// build draws it. Widgets are components on scene objects, so hiding one is deactivating its object.
#include <string>

#include "platform/math.h"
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

// A picture. `sprite` names the picture in the game's art; an empty name draws nothing. A
// disabled Image keeps its sprite and draws nothing, so a widget can be hidden without losing what
// it shows.
class Image : public Component {
 public:
  std::string sprite;
  Color color;
};

// The rectangle of a widget inside its parent's rectangle, in pixels. The object's transform holds
// the position (localPosition is the transform's local position, relative to the parent
// rectangle's pivot); anchors and pivot are fractions of the parent and of this rectangle.
class RectTransform : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 sizeDelta{100.f, 100.f};  // the size, less what the anchors stretch over in the parent

  Vec3 localPosition() const { return transform().localPosition(); }
  void SetLocalPosition(Vec3 p) { transform().SetLocalPosition(p); }
  // Where the pivot sits relative to the anchors' reference point.
  Vec2 anchoredPosition() const;
  void SetAnchoredPosition(Vec2 p);
  // The rectangle's width and height.
  Vec2 size() const;
  // The parent object's rectangle, or nullptr at the top of a canvas.
  RectTransform* parentRect() const;

 private:
  Vec2 AnchorReference() const;
};

}  // namespace vn
