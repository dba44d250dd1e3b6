/*
 * Builds shapes as distance functions with bounding boxes and paints them onto a float canvas
 * whose y axis points down. The shape builders capture their arguments by value, so a shape
 * outlives the values it was made from, and the combining ones wrap the distance functions of
 * their inputs. Fill and Erase both go through Cover, which visits only the pixels near the bounds
 * and turns distance into coverage; bounds that are too small therefore clip the drawing. Each
 * call works on what earlier calls left, so their order matters, and Rgba8 converts the result to
 * bytes at the end.
 */
#include "raster.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sprites {

namespace {
constexpr float kPi = 3.14159265358979f;
float Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
float Len(Vec a) { return std::sqrt(Dot(a, a)); }
float Clamp01(float v) { return std::min(1.f, std::max(0.f, v)); }

float SegmentDistance(Vec p, Vec a, Vec b) {
  Vec pa = p - a, ba = b - a;
  float len2 = Dot(ba, ba);
  float h = len2 > 0 ? Clamp01(Dot(pa, ba) / len2) : 0.f;
  return Len(pa - ba * h);
}

Shape Bounded(std::function<float(Vec)> d, float x0, float y0, float x1, float y1) {
  return Shape{std::move(d), x0, y0, x1, y1};
}
}  // namespace

// Reads 0xRRGGBB and ignores higher bits: 0xFF8000 gives about 1, 0.502, 0.
Color Hex(uint32_t rgb, float alpha) {
  return {((rgb >> 16) & 255) / 255.f, ((rgb >> 8) & 255) / 255.f, (rgb & 255) / 255.f, alpha};
}
Color WithAlpha(Color c, float alpha) { return {c.r, c.g, c.b, alpha}; }
Color Mix(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Color Paint::At(Vec p) const {
  // Outside the gradient's span the end colours continue flat, because t is clamped. A gradient
  // without length or radius gives c0 instead of dividing by zero.
  switch (kind) {
    case Kind::Solid: return c0;
    case Kind::Linear: {
      Vec d = p1 - p0;
      float len2 = Dot(d, d);
      return Mix(c0, c1, len2 > 0 ? Clamp01(Dot(p - p0, d) / len2) : 0.f);
    }
    case Kind::Radial: return Mix(c0, c1, radius > 0 ? Clamp01(Len(p - p0) / radius) : 0.f);
  }
  return c0;
}
Paint Solid(Color c) { return Paint{Paint::Kind::Solid, c, c, {}, {}, 1}; }
Paint Linear(Vec a, Color ca, Vec b, Color cb) { return Paint{Paint::Kind::Linear, ca, cb, a, b, 1}; }
Paint Radial(Vec centre, float radius, Color inner, Color outer) {
  return Paint{Paint::Kind::Radial, inner, outer, centre, {}, radius};
}

Shape Circle(Vec c, float r) {
  return Bounded([=](Vec p) { return Len(p - c) - r; }, c.x - r, c.y - r, c.x + r, c.y + r);
}

Shape Ellipse(Vec c, float rx, float ry) {
  // Distance scaled by the smaller radius: exact on the axes, close enough elsewhere for the
  // one-pixel edge it is used for.
  float m = std::min(rx, ry);
  return Bounded(
      [=](Vec p) {
        Vec q{(p.x - c.x) / rx, (p.y - c.y) / ry};
        return (Len(q) - 1.f) * m;
      },
      c.x - rx, c.y - ry, c.x + rx, c.y + ry);
}

Shape RoundRect(float x0, float y0, float x1, float y1, float radius) {
  Vec c{(x0 + x1) / 2, (y0 + y1) / 2};
  Vec half{(x1 - x0) / 2, (y1 - y0) / 2};
  // Limiting the radius to the shorter half side keeps the corner arcs from overlapping; a larger
  // value gives a capsule, or a circle for a square.
  float r = std::min({radius, half.x, half.y});
  return Bounded(
      [=](Vec p) {
        // q measures from the rectangle left after insetting by r. For 0..20 by 0..10 with r = 2,
        // the point (21,5) has q = (3,-3), so the result is 3 + 0 - 2 = 1; the centre gives 0 - 3
        // - 2 = -5.
        Vec q{std::fabs(p.x - c.x) - half.x + r, std::fabs(p.y - c.y) - half.y + r};
        Vec outside{std::max(q.x, 0.f), std::max(q.y, 0.f)};
        return Len(outside) + std::min(std::max(q.x, q.y), 0.f) - r;
      },
      x0, y0, x1, y1);
}

Shape Polygon(std::vector<Vec> pts) {
  float x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = -x0, y1 = -x0;
  for (Vec v : pts) {
    x0 = std::min(x0, v.x), y0 = std::min(y0, v.y), x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
  }
  return Bounded(
      [pts](Vec p) {
        float d = std::numeric_limits<float>::max();
        bool inside = false;
        // j starts at the last point, so the closing edge is included without repeating the first
        // point in the list.
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
          Vec a = pts[i], b = pts[j];
          d = std::min(d, SegmentDistance(p, a, b));
          // Counts crossings of a ray going right from p; an odd count means inside. Comparing
          // both ends with the same strict test counts a shared corner consistently, and it skips
          // horizontal edges before the division by b.y - a.y.
          if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
        }
        return inside ? -d : d;
      },
      x0, y0, x1, y1);
}

Shape Line(Vec a, Vec b, float width) {
  float h = width / 2;
  return Bounded([=](Vec p) { return SegmentDistance(p, a, b) - h; }, std::min(a.x, b.x) - h,
                 std::min(a.y, b.y) - h, std::max(a.x, b.x) + h, std::max(a.y, b.y) + h);
}

Shape Polyline(std::vector<Vec> pts, float width, bool closed) {
  float h = width / 2;
  float x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = -x0, y1 = -x0;
  for (Vec v : pts) {
    x0 = std::min(x0, v.x), y0 = std::min(y0, v.y), x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
  }
  return Bounded(
      [=](Vec p) {
        float d = std::numeric_limits<float>::max();
        for (size_t i = 0; i + 1 < pts.size(); ++i) d = std::min(d, SegmentDistance(p, pts[i], pts[i + 1]));
        // With two points the closing segment would only retrace the first one.
        if (closed && pts.size() > 2) d = std::min(d, SegmentDistance(p, pts.back(), pts.front()));
        return d - h;
      },
      x0 - h, y0 - h, x1 + h, y1 + h);
}

Shape Arc(Vec c, float r, float a0, float a1, float width) {
  float h = width / 2;
  // Sine is subtracted because y grows downwards, so angles increase counter-clockwise on screen.
  Vec e0{c.x + r * std::cos(a0), c.y - r * std::sin(a0)};
  Vec e1{c.x + r * std::cos(a1), c.y - r * std::sin(a1)};
  return Bounded(
      [=](Vec p) {
        float ang = std::atan2(-(p.y - c.y), p.x - c.x);
        // Bring the angle into [a0, a0 + 2 pi) and see whether it falls inside the sweep.
        float t = ang - a0;
        while (t < 0) t += 2 * kPi;
        while (t >= 2 * kPi) t -= 2 * kPi;
        // Inside the sweep the nearest point is on the circle, elsewhere it is one of the end
        // caps. With a0 = 5.5 and a1 = 7, a point at angle 0.3 gets t = -5.2 + 6.28 = 1.08, within
        // the sweep of 1.5. a1 must not be below a0, or only the caps are drawn.
        float d = t <= a1 - a0 ? std::fabs(Len(p - c) - r) : std::min(Len(p - e0), Len(p - e1));
        return d - h;
      },
      c.x - r - h, c.y - r - h, c.x + r + h, c.y + r + h);
}

Shape Ring(Vec c, float r, float width) {
  float h = width / 2;
  return Bounded([=](Vec p) { return std::fabs(Len(p - c) - r) - h; }, c.x - r - h, c.y - r - h, c.x + r + h,
                 c.y + r + h);
}

Shape Outline(Shape s, float width) {
  float h = width / 2;
  auto d = s.distance;
  // The absolute value makes the old edge the centre line, so half the width falls on either side.
  return Bounded([=](Vec p) { return std::fabs(d(p)) - h; }, s.x0 - h, s.y0 - h, s.x1 + h, s.y1 + h);
}

Shape Grow(Shape s, float by) {
  auto d = s.distance;
  // Shrinking keeps the old bounds, which still enclose the smaller shape.
  float m = std::max(by, 0.f);
  return Bounded([=](Vec p) { return d(p) - by; }, s.x0 - m, s.y0 - m, s.x1 + m, s.y1 + m);
}

Shape Union(Shape a, Shape b) {
  auto da = a.distance, db = b.distance;
  return Bounded([=](Vec p) { return std::min(da(p), db(p)); }, std::min(a.x0, b.x0), std::min(a.y0, b.y0),
                 std::max(a.x1, b.x1), std::max(a.y1, b.y1));
}

Shape Subtract(Shape a, Shape b) {
  auto da = a.distance, db = b.distance;
  // Negating b's distance swaps its inside and outside. The result never reaches beyond a, so a's
  // bounds are enough.
  return Bounded([=](Vec p) { return std::max(da(p), -db(p)); }, a.x0, a.y0, a.x1, a.y1);
}

Shape Intersect(Shape a, Shape b) {
  auto da = a.distance, db = b.distance;
  return Bounded([=](Vec p) { return std::max(da(p), db(p)); }, std::max(a.x0, b.x0), std::max(a.y0, b.y0),
                 std::min(a.x1, b.x1), std::min(a.y1, b.y1));
}

Shape Star(Vec c, float outer, float inner, int points) {
  std::vector<Vec> pts;
  for (int i = 0; i < points * 2; ++i) {
    // Tips and notches alternate at half the tip spacing: 5 points give 10 corners, 36 degrees
    // apart.
    float a = kPi * i / points;
    float r = (i % 2 == 0) ? outer : inner;
    pts.push_back({c.x + r * std::sin(a), c.y - r * std::cos(a)});
  }
  return Polygon(std::move(pts));
}

Shape Regular(Vec c, float r, int sides, float start) {
  std::vector<Vec> pts;
  for (int i = 0; i < sides; ++i) {
    float a = start + 2 * kPi * i / sides;
    pts.push_back({c.x + r * std::sin(a), c.y - r * std::cos(a)});
  }
  return Polygon(std::move(pts));
}

Vec Rotate(Vec p, Vec c, float angle) {
  float s = std::sin(angle), co = std::cos(angle);
  Vec d = p - c;
  // With y pointing down this turns clockwise: (1,0) from the centre goes to (0,1), below it, for
  // a quarter turn.
  return {c.x + d.x * co - d.y * s, c.y + d.x * s + d.y * co};
}

Canvas::Canvas(int width, int height)
    : w_(width), h_(height), scale_(height / 100.f), px_(static_cast<size_t>(width) * height * 4, 0.f) {}

template <class F>
void Canvas::Cover(const Shape& s, F&& apply) {
  // One pixel of margin around the bounds for the soft edge.
  int px0 = std::max(0, static_cast<int>(std::floor(s.x0 * scale_)) - 1);
  int py0 = std::max(0, static_cast<int>(std::floor(s.y0 * scale_)) - 1);
  int px1 = std::min(w_ - 1, static_cast<int>(std::ceil(s.x1 * scale_)) + 1);
  int py1 = std::min(h_ - 1, static_cast<int>(std::ceil(s.y1 * scale_)) + 1);
  for (int y = py0; y <= py1; ++y) {
    for (int x = px0; x <= px1; ++x) {
      Vec p{(x + 0.5f) / scale_, (y + 0.5f) / scale_};
      // Distance is converted to pixels and measured at the pixel's centre: an edge through the
      // centre covers 0.5, and half a pixel further in or out gives 1 or 0.
      float cover = Clamp01(0.5f - s.distance(p) * scale_);
      if (cover <= 0.f) continue;
      apply(&px_[(static_cast<size_t>(y) * w_ + x) * 4], p, cover);
    }
  }
}

void Canvas::Fill(const Shape& s, const Paint& paint) {
  Cover(s, [&](float* d, Vec p, float cover) {
    Color c = paint.At(p);
    float a = c.a * cover;
    // Source-over blending on premultiplied values: alpha 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 =
    // 0.75.
    d[0] = c.r * a + d[0] * (1 - a);
    d[1] = c.g * a + d[1] * (1 - a);
    d[2] = c.b * a + d[2] * (1 - a);
    d[3] = a + d[3] * (1 - a);
  });
}

void Canvas::Erase(const Shape& s) {
  Cover(s, [](float* d, Vec, float cover) {
    // Colour is scaled along with alpha because it is premultiplied; the remaining part keeps its
    // hue.
    for (int i = 0; i < 4; ++i) d[i] *= 1 - cover;
  });
}

std::vector<uint8_t> Canvas::Rgba8() const {
  std::vector<uint8_t> out(px_.size());
  auto byte = [](float v) { return static_cast<uint8_t>(std::lround(Clamp01(v) * 255.f)); };
  for (size_t i = 0; i < px_.size(); i += 4) {
    float a = px_[i + 3];
    // Fully clear pixels carry black so the files do not keep colour nobody can see.
    uint8_t alpha = byte(a);
    if (alpha == 0) continue;
    // Undoes the premultiplication. The skip above ensures that a is not zero here.
    for (int k = 0; k < 3; ++k) out[i + k] = byte(px_[i + k] / a);
    out[i + 3] = alpha;
  }
  return out;
}

}  // namespace sprites
