#pragma once
// A small anti-aliased rasteriser for the game's flat vector art. Every shape is a signed distance
// (negative inside) in design units; a canvas is 100 units tall whatever its pixel size, so one
// drawing serves every resolution. Coverage is the distance clamped over one pixel, which gives
// smooth edges without supersampling and the same bytes on every run.
#include <cstdint>
#include <functional>
#include <vector>

namespace sprites {

struct Vec {
  float x = 0, y = 0;
};
inline Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
inline Vec operator*(Vec a, float s) { return {a.x * s, a.y * s}; }

// Straight (not premultiplied) colour, each channel 0..1.
struct Color {
  float r = 0, g = 0, b = 0, a = 1;
};
Color Hex(uint32_t rgb, float alpha = 1.f);
Color WithAlpha(Color c, float alpha);
Color Mix(Color a, Color b, float t);

// What a shape is filled with: one colour, or a gradient between two colours.
struct Paint {
  enum class Kind { Solid, Linear, Radial } kind = Kind::Solid;
  Color c0, c1;
  Vec p0, p1;        // linear: from p0 (c0) to p1 (c1)
  float radius = 1;  // radial: c0 at p0, c1 at `radius` from it
  Color At(Vec p) const;
};
Paint Solid(Color c);
Paint Linear(Vec a, Color ca, Vec b, Color cb);
Paint Radial(Vec centre, float radius, Color inner, Color outer);

struct Shape {
  std::function<float(Vec)> distance;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // bounds in design units, edges included
};

Shape Circle(Vec c, float r);
Shape Ellipse(Vec c, float rx, float ry);
Shape RoundRect(float x0, float y0, float x1, float y1, float radius);
Shape Polygon(std::vector<Vec> points);
// A segment with round caps, `width` across.
Shape Line(Vec a, Vec b, float width);
Shape Polyline(std::vector<Vec> points, float width, bool closed = false);
// An arc of radius r around c from angle a0 to a1 (radians, counter-clockwise on screen means
// decreasing y), `width` across, with round caps.
Shape Arc(Vec c, float r, float a0, float a1, float width);
Shape Ring(Vec c, float r, float width);
// The border of a shape, `width` across, centred on its edge.
Shape Outline(Shape s, float width);
// The shape grown (positive) or shrunk (negative) by `by` units.
Shape Grow(Shape s, float by);
Shape Union(Shape a, Shape b);
Shape Subtract(Shape a, Shape b);
Shape Intersect(Shape a, Shape b);
// A regular star with `points` tips, the first pointing up.
Shape Star(Vec c, float outer, float inner, int points);
// A regular polygon with `sides` corners, the first at angle `start` (radians from up).
Shape Regular(Vec c, float r, int sides, float start = 0);

// Points rotated by `angle` radians about `c` (clockwise on screen for positive angles).
Vec Rotate(Vec p, Vec c, float angle);

class Canvas {
 public:
  Canvas(int width, int height);
  int width() const { return w_; }
  int height() const { return h_; }
  float unitsWide() const { return w_ / scale_; }

  void Fill(const Shape& s, const Paint& p);
  void Fill(const Shape& s, Color c) { Fill(s, Solid(c)); }
  // Cuts the shape out of what is drawn so far.
  void Erase(const Shape& s);
  // Straight RGBA, 8 bits a channel, rows top to bottom.
  std::vector<uint8_t> Rgba8() const;

 private:
  template <class F>
  void Cover(const Shape& s, F&& apply);
  int w_, h_;
  float scale_;             // pixels per design unit
  std::vector<float> px_;   // premultiplied RGBA
};

}  // namespace sprites
