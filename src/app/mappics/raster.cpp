/*
 * Draws shapes and text into a packed array of three bytes per pixel. After construction all
 * painting ends in Set, which drops pixels outside the clip; since SetClip holds the clip within
 * the image, callers may pass coordinates far beyond it. Paint replaces what was there, without
 * blending or smoothing, and a clip stays in force until it is set again or cleared.
 */
#include "raster.h"

#include <algorithm>
#include <cmath>

#include "font.h"

namespace vn::mappics {

Rgb Darker(Rgb c, float by) { return Mix(c, Rgb{0, 0, 0}, by); }

// t runs from 0 for a to 1 for b; outside that range a channel could leave 0 to 255 and wrap in
// the cast. A channel of 200 taken 0.45 of the way to 0 becomes 110.
Rgb Mix(Rgb a, Rgb b, float t) {
  auto ch = [t](uint8_t x, uint8_t y) {
    return static_cast<uint8_t>(std::lround(static_cast<float>(x) + (static_cast<float>(y) - x) * t));
  };
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b)};
}

Image::Image(int width, int height, Rgb fill)
    : w_(std::max(1, width)), h_(std::max(1, height)), clip_{0, 0, w_, h_}, px_(static_cast<size_t>(w_) * h_ * 3) {
  for (size_t i = 0; i < px_.size(); i += 3) {
    px_[i] = fill.r;
    px_[i + 1] = fill.g;
    px_[i + 2] = fill.b;
  }
}

// Reads ignore the clip, and a position outside the image gives the default colour.
Rgb Image::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return {};
  const size_t i = (static_cast<size_t>(y) * w_ + x) * 3;
  return {px_[i], px_[i + 1], px_[i + 2]};
}

// Right and bottom edges are exclusive. A rectangle wholly outside the image clamps to an empty
// clip, so nothing is drawn.
void Image::SetClip(Rect r) {
  clip_ = {std::clamp(r.x0, 0, w_), std::clamp(r.y0, 0, h_), std::clamp(r.x1, 0, w_), std::clamp(r.y1, 0, h_)};
}

void Image::Set(int x, int y, Rgb c) {
  if (x < clip_.x0 || y < clip_.y0 || x >= clip_.x1 || y >= clip_.y1) return;
  const size_t i = (static_cast<size_t>(y) * w_ + x) * 3;
  px_[i] = c.r;
  px_[i + 1] = c.g;
  px_[i + 2] = c.b;
}

void Image::FillRect(Rect r, Rgb c) {
  // Cutting to the clip before looping spares the visits to hidden pixels.
  for (int y = std::max(r.y0, clip_.y0); y < std::min(r.y1, clip_.y1); ++y)
    for (int x = std::max(r.x0, clip_.x0); x < std::min(r.x1, clip_.x1); ++x) Set(x, y, c);
}

void Image::FillPolygon(const std::vector<P2>& pts, Rgb c) {
  if (pts.size() < 3) return;
  float lo = pts[0].y, hi = pts[0].y;
  for (const P2& p : pts) {
    lo = std::min(lo, p.y);
    hi = std::max(hi, p.y);
  }
  const int y0 = std::max(clip_.y0, static_cast<int>(std::floor(lo)));
  const int y1 = std::min(clip_.y1 - 1, static_cast<int>(std::ceil(hi)));
  std::vector<float> xs;
  for (int y = y0; y <= y1; ++y) {
    // Each row is sampled at the height of its pixel centres.
    const float sy = y + 0.5f;
    xs.clear();
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
      const P2 a = pts[j], b = pts[i];
      // An edge counts only if its ends lie on different sides of the row, with a point exactly on
      // it counted as above. A corner is thus not crossed twice in passing, and level edges, which
      // would divide by zero, are skipped.
      if ((a.y <= sy) == (b.y <= sy)) continue;
      xs.push_back(a.x + (sy - a.y) / (b.y - a.y) * (b.x - a.x));
    }
    // Sorted crossings pair up as entry and exit, so hollows in a concave shape stay open.
    // Crossings at 2.3 and 5.6 fill pixels 2 to 5.
    std::sort(xs.begin(), xs.end());
    for (size_t k = 0; k + 1 < xs.size(); k += 2) {
      // Pixels whose centre lies between the two crossings.
      const int from = std::max(clip_.x0, static_cast<int>(std::ceil(xs[k] - 0.5f)));
      const int to = std::min(clip_.x1 - 1, static_cast<int>(std::floor(xs[k + 1] - 0.5f)));
      for (int x = from; x <= to; ++x) Set(x, y, c);
    }
  }
}

void Image::Line(P2 a, P2 b, Rgb c, int width) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  // One step per pixel of the longer axis leaves no gaps; the minimum of 1 makes a line of no
  // length a dot.
  const int steps = std::max(1, static_cast<int>(std::ceil(std::max(std::fabs(dx), std::fabs(dy)))));
  // The brush spans 0 to 0 for width 1, 0 to 1 for width 2 and -1 to 1 for width 3.
  const int lo = -(width - 1) / 2, hi = width / 2;
  for (int i = 0; i <= steps; ++i) {
    const float t = static_cast<float>(i) / steps;
    const int x = static_cast<int>(std::floor(a.x + dx * t));
    const int y = static_cast<int>(std::floor(a.y + dy * t));
    for (int oy = lo; oy <= hi; ++oy)
      for (int ox = lo; ox <= hi; ++ox) Set(x + ox, y + oy, c);
  }
}

void Image::Polyline(const std::vector<P2>& pts, Rgb c, int width, bool closed) {
  for (size_t i = 1; i < pts.size(); ++i) Line(pts[i - 1], pts[i], c, width);
  // Two points are not closed, as that would only retrace the line.
  if (closed && pts.size() > 2) Line(pts.back(), pts.front(), c, width);
}

void Image::DashedLine(P2 a, P2 b, Rgb c, float dash, int width) {
  const float len = std::hypot(b.x - a.x, b.y - a.y);
  // A dash of zero would never advance the loop below.
  if (len <= 0.f || dash <= 0.f) return;
  // Dash and gap are equally long and the last dash is cut: length 10 with dash 4 draws 0 to 4 and
  // 8 to 10.
  for (float s = 0.f; s < len; s += 2.f * dash) {
    const float e = std::min(len, s + dash);
    Line({a.x + (b.x - a.x) * s / len, a.y + (b.y - a.y) * s / len},
         {a.x + (b.x - a.x) * e / len, a.y + (b.y - a.y) * e / len}, c, width);
  }
}

void Image::FillCircle(P2 o, float r, Rgb c) {
  const int y0 = static_cast<int>(std::floor(o.y - r)), y1 = static_cast<int>(std::ceil(o.y + r));
  const int x0 = static_cast<int>(std::floor(o.x - r)), x1 = static_cast<int>(std::ceil(o.x + r));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const float dx = x + 0.5f - o.x, dy = y + 0.5f - o.y;
      if (dx * dx + dy * dy <= r * r) Set(x, y, c);
    }
}

int Image::Text(int x, int y, std::string_view text, Rgb c, int scale) {
  // Quad corners are cut to whole pixels before scaling, which keeps enlarged letters in even
  // blocks.
  for (const TextQuad& q : TextQuads(text))
    FillRect({x + static_cast<int>(q.x0) * scale, y + static_cast<int>(q.y0) * scale,
              x + static_cast<int>(q.x1) * scale, y + static_cast<int>(q.y1) * scale},
             c);
  return TextWidth(text, scale);
}

// The namespace must be spelled out: inside the class the bare name finds this method, which would
// call itself.
int Image::TextWidth(std::string_view text, int scale) { return mappics::TextWidth(text) * scale; }

void Image::Blit(const Image& src, int x, int y) {
  for (int sy = 0; sy < src.h_; ++sy)
    for (int sx = 0; sx < src.w_; ++sx) Set(x + sx, y + sy, src.At(sx, sy));
}

// Averages blocks of f by f pixels; columns and rows left over at the right and bottom are
// dropped.
Image Image::Reduced(int f) const {
  f = std::max(1, f);
  Image out(w_ / f, h_ / f, Rgb{});
  for (int y = 0; y < out.h_; ++y)
    for (int x = 0; x < out.w_; ++x) {
      int r = 0, g = 0, b = 0;
      for (int dy = 0; dy < f; ++dy)
        for (int dx = 0; dx < f; ++dx) {
          const Rgb p = At(x * f + dx, y * f + dy);
          r += p.r;
          g += p.g;
          b += p.b;
        }
      // Adding half of n rounds to nearest: a sum of 40 over 16 pixels gives 3, not 2.
      const int n = f * f;
      out.Set(x, y, Rgb{static_cast<uint8_t>((r + n / 2) / n), static_cast<uint8_t>((g + n / 2) / n),
                        static_cast<uint8_t>((b + n / 2) / n)});
    }
  return out;
}

}  // namespace vn::mappics
