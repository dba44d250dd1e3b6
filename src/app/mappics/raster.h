#pragma once
// A plain RGB raster for the map pictures: filled polygons, lines, circles and text, no smoothing,
// so a pixel inside a shape has exactly the shape's colour (tests read pictures back by colour).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vn::mappics {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
Rgb Darker(Rgb c, float by);  // by 0..1 toward black
Rgb Mix(Rgb a, Rgb b, float t);

struct P2 {
  float x = 0.f, y = 0.f;
};

// Integer pixel rectangle [x0, x1) x [y0, y1).
struct Rect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
};

class Image {
 public:
  Image(int width, int height, Rgb fill);
  int width() const { return w_; }
  int height() const { return h_; }
  const std::vector<unsigned char>& rgb() const { return px_; }
  Rgb At(int x, int y) const;

  // Drawing stays inside the clip rectangle (the whole picture unless set).
  void SetClip(Rect r);
  void ClearClip() { clip_ = {0, 0, w_, h_}; }

  void Set(int x, int y, Rgb c);
  void FillRect(Rect r, Rgb c);
  // Even-odd fill of the polygon, a pixel counted in when its centre is.
  void FillPolygon(const std::vector<P2>& points, Rgb c);
  void Line(P2 a, P2 b, Rgb c, int width = 1);
  void Polyline(const std::vector<P2>& points, Rgb c, int width = 1, bool closed = false);
  void DashedLine(P2 a, P2 b, Rgb c, float dash, int width = 1);
  void FillCircle(P2 centre, float radius, Rgb c);
  // Text with its top left at (x, y), each font pixel `scale` pixels. Returns the width drawn.
  int Text(int x, int y, std::string_view text, Rgb c, int scale = 1);
  static int TextWidth(std::string_view text, int scale = 1);
  static int TextHeight(int scale = 1) { return 8 * scale; }

  // Copies `src` with its top left at (x, y).
  void Blit(const Image& src, int x, int y);
  // A copy reduced by a whole factor, each pixel the mean of a factor x factor block.
  Image Reduced(int factor) const;

 private:
  int w_, h_;
  Rect clip_;
  std::vector<unsigned char> px_;
};

}  // namespace vn::mappics
