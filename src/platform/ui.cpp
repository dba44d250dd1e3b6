#include "platform/ui.h"

namespace vn {

RectTransform* RectTransform::parentRect() const {
  const Transform* p = transform().parent();
  return p ? p->gameObject().GetComponent<RectTransform>() : nullptr;
}

Vec2 RectTransform::size() const {
  const RectTransform* p = parentRect();
  return p ? sizeDelta + (anchorMax - anchorMin) * p->size() : sizeDelta;
}

Vec2 RectTransform::AnchorReference() const {
  // The point between the anchors that the pivot fraction picks, measured from the parent's pivot.
  const RectTransform* p = parentRect();
  if (!p) return Vec2(0.f);
  const Vec2 anchor = anchorMin + (anchorMax - anchorMin) * pivot;
  return (anchor - p->pivot) * p->size();
}

Vec2 RectTransform::anchoredPosition() const {
  const Vec3 l = localPosition();
  return Vec2(l.x, l.y) - AnchorReference();
}

void RectTransform::SetAnchoredPosition(Vec2 p) {
  const Vec2 xy = AnchorReference() + p;
  SetLocalPosition(Vec3(xy.x, xy.y, localPosition().z));
}

}  // namespace vn
