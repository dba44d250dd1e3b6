// Widget rectangles: where a rectangle sits in its parent's, from anchors and pivots.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/ui.h"

using namespace vn;

namespace {

TEST(RectTransformLayout, AnchoredPositionIsMeasuredFromTheAnchorsInTheParent) {
  Engine engine;
  GameObject* canvas = engine.CreateObject("Canvas");
  auto* parent = canvas->AddComponent<RectTransform>();
  parent->sizeDelta = {800, 600};
  parent->pivot = {0.5f, 0.5f};
  GameObject* go = engine.CreateObject("Knob");
  go->transform().SetParent(&canvas->transform(), false);
  auto* rt = go->AddComponent<RectTransform>();

  const struct {
    const char* what;
    Vec2 anchorMin, anchorMax, pivot, sizeDelta;
    Vec2 anchored;
    Vec2 wantLocal, wantSize;
  } cases[] = {
      {"centre anchors", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}, {30, -20}, {30, -20}, {100, 100}},
      {"bottom-left corner", {0, 0}, {0, 0}, {0.5f, 0.5f}, {100, 100}, {50, 40}, {-350, -260}, {100, 100}},
      {"top-right corner", {1, 1}, {1, 1}, {0, 0}, {10, 10}, {-5, -5}, {395, 295}, {10, 10}},
      {"stretched across, pivot left", {0, 0.5f}, {1, 0.5f}, {0, 0.5f}, {-40, 50}, {20, 0}, {-380, 0}, {760, 50}},
  };
  for (auto& c : cases) {
    rt->anchorMin = c.anchorMin;
    rt->anchorMax = c.anchorMax;
    rt->pivot = c.pivot;
    rt->sizeDelta = c.sizeDelta;
    rt->SetAnchoredPosition(c.anchored);
    EXPECT_EQ(Vec2(rt->localPosition()), c.wantLocal) << c.what;
    EXPECT_EQ(rt->anchoredPosition(), c.anchored) << c.what;
    EXPECT_EQ(rt->size(), c.wantSize) << c.what;
  }
  // At the top of a canvas there is no parent rectangle: anchored and local positions agree.
  rt->SetLocalPosition({7, 8, 3});
  go->transform().SetParent(nullptr, false);
  EXPECT_EQ(rt->parentRect(), nullptr);
  EXPECT_EQ(rt->anchoredPosition(), Vec2(7, 8));
  rt->SetAnchoredPosition({1, 2});
  EXPECT_EQ(rt->localPosition(), Vec3(1, 2, 3));
}

}  // namespace
