/*
 * Paints a course as two scaled views in one fixed-size picture, and lays out reduced pictures on
 * a sheet. Each view first measures the world extent it has to hold, derives its ViewMapping from
 * that, and then projects grid, pieces, path and start marker through it, so the mapping kept in
 * MapPicture is the one the pixels follow. Later paint covers earlier, which makes the order of
 * the steps matter. The clip is state on the Image: a view narrows it to the panel's inside and
 * clears it before the scale bar.
 */
#include "picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vn::mappics {
namespace {

constexpr Rgb kGrid{40, 46, 60};
constexpr Rgb kGridLabel{118, 126, 142};
constexpr Rgb kText{232, 234, 240};
constexpr Rgb kPanel{30, 35, 48};
// The bands stack without overlap: header to 46, top view 50 to 600, side view 606 to 866, then
// the legend from 874 inside the height of 900.
constexpr Rect kHeader{0, 0, kPictureWidth, 46};
constexpr Rect kTopPanel{0, 50, kPictureWidth, 600};
constexpr Rect kSidePanel{0, 606, kPictureWidth, 866};
constexpr int kLegendY = 874;
// Room inside a panel for its title and the grid's figures.
constexpr int kMarginLeft = 46, kMarginRight = 18, kMarginTop = 20, kMarginBottom = 20;

// Whole numbers, to within 0.001, lose their decimal: 5.0004 gives "5", while 2.5 stays "2.5".
// Anything finer is rounded to one decimal.
std::string Metres(double v) {
  char buf[32];
  if (std::fabs(v - std::round(v)) < 1e-3)
    std::snprintf(buf, sizeof buf, "%.0f", v);
  else
    std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// A round step (1, 2 or 5 times a power of ten) at least `minPixels` apart at `pxPerUnit`.
double NiceStep(double pxPerUnit, double minPixels) {
  // At 10 pixels per metre and 26 pixels wanted, `want` is 2.6 and p is 1; 1 and 2 are too small,
  // so the step is 5 m, or 50 pixels. The floor of 1e-6 avoids a division by zero.
  const double want = minPixels / std::max(1e-6, pxPerUnit);
  double p = std::pow(10.0, std::floor(std::log10(want)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * p >= want) return m * p;
  return 10.0 * p;
}

// Starts inside out, so the first Add sets both bounds and x0 > x1 means nothing was added. Check
// empty() before doing arithmetic on the bounds.
struct Extent {
  float x0 = std::numeric_limits<float>::max(), y0 = std::numeric_limits<float>::max();
  float x1 = std::numeric_limits<float>::lowest(), y1 = std::numeric_limits<float>::lowest();
  void Add(float x, float y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  bool empty() const { return x0 > x1; }
};

// For the top panel this gives x 46 to 1182 and y 70 to 580, an area of 1136 by 510 pixels; the
// side panel keeps the same width and 220 pixels of height.
Rect Inner(Rect panel) {
  return {panel.x0 + kMarginLeft, panel.y0 + kMarginTop, panel.x1 - kMarginRight, panel.y1 - kMarginBottom};
}

// Grid lines every `stepX` / `stepY` world units with their figures at the panel's edges.
void Grid(Image& img, const ViewMapping& m, double stepX, double stepY, const std::string& title) {
  const Rect in = Inner(m.panel);
  // World values at the inner edges.
  const double xFrom = (in.x0 - m.originX) / m.pxPerMetre, xTo = (in.x1 - m.originX) / m.pxPerMetre;
  // Project solved for the world value. Height grows up the picture, so the bottom edge holds the
  // smallest value; a downward view swaps the edges, which keeps yFrom below yTo for the loops.
  double yFrom = (m.originY - in.y1) / m.pxPerMetreHeight, yTo = (m.originY - in.y0) / m.pxPerMetreHeight;
  if (m.downward) {
    yFrom = (in.y0 - m.originY) / m.pxPerMetreHeight;
    yTo = (in.y1 - m.originY) / m.pxPerMetreHeight;
  }
  img.SetClip(in);
  // Starting at a multiple of the step puts lines on round values wherever the course lies: from
  // -7.3 with step 5 the first line is at -5.
  for (double v = std::ceil(xFrom / stepX) * stepX; v <= xTo; v += stepX) {
    const float px = m.Project(static_cast<float>(v), 0.f).x;
    img.Line({px, static_cast<float>(in.y0)}, {px, static_cast<float>(in.y1)}, kGrid);
  }
  for (double v = std::ceil(yFrom / stepY) * stepY; v <= yTo; v += stepY) {
    const float py = m.Project(0.f, static_cast<float>(v)).y;
    img.Line({static_cast<float>(in.x0), py}, {static_cast<float>(in.x1), py}, kGrid);
  }
  // The figures stand in the margins, outside the inner rectangle, so the clip widens to the whole
  // panel.
  img.SetClip(m.panel);
  // Figures under the bottom edge and left of the left edge, on every line or on every 2nd, 5th
  // or 10th one, whichever first leaves room between them.
  auto every = [](double stepPixels, double room) {
    for (int n : {1, 2, 5, 10, 20, 50})
      if (n * stepPixels >= room) return n;
    return 100;
  };
  // Rounding up a small negative value gives minus zero, which would print as "-0".
  auto label = [](double v) { return Metres(std::fabs(v) < 1e-9 ? 0.0 : v); };
  const int widest = std::max(Image::TextWidth(label(xFrom)), Image::TextWidth(label(xTo)));
  // A whole multiple of stepX, so each figure belongs to a drawn line. The range's two ends stand
  // in for the widest figure.
  const double labelX = stepX * every(stepX * m.pxPerMetre, widest + 10.0);
  for (double v = std::ceil(xFrom / labelX) * labelX; v <= xTo; v += labelX) {
    const std::string s = label(v);
    const int px = static_cast<int>(m.Project(static_cast<float>(v), 0.f).x) - Image::TextWidth(s) / 2;
    img.Text(px, in.y1 + 5, s, kGridLabel);
  }
  const double labelY = stepY * every(stepY * m.pxPerMetreHeight, 14.0);
  for (double v = std::ceil(yFrom / labelY) * labelY; v <= yTo; v += labelY) {
    const std::string s = label(v);
    const int py = static_cast<int>(m.Project(0.f, static_cast<float>(v)).y) - 4;
    img.Text(in.x0 - 6 - Image::TextWidth(s), py, s, kGridLabel);
  }
  img.Text(m.panel.x0 + 4, in.y0 - 14, title, kGridLabel);
  img.ClearClip();
}

// A bar of a round length in the panel's lower right corner.
void ScaleBar(Image& img, const ViewMapping& m) {
  const Rect in = Inner(m.panel);
  // Aims at an eighth of the width, 142 pixels, and NiceStep may overshoot to 2.5 times that. At 7
  // pixels per metre it picks 50 m, or 350 pixels; that is over a quarter of the width (284), so
  // the bar is halved to 25 m and 175 pixels.
  const double target = in.width() / 8.0 / m.pxPerMetre;
  double len = NiceStep(m.pxPerMetre, target * m.pxPerMetre);
  if (len * m.pxPerMetre > in.width() / 4.0) len /= 2.0;
  const int w = std::max(1, static_cast<int>(std::lround(len * m.pxPerMetre)));
  const int x1 = in.x1 - 10, x0 = x1 - w, y = in.y1 - 14;
  // A patch of background keeps the bar readable over whatever the view has drawn there.
  img.FillRect({x0 - 6, y - 14, x1 + 6, y + 8}, kBackground);
  img.FillRect({x0, y, x1, y + 4}, kText);
  img.FillRect({x0, y - 4, x0 + 1, y + 4}, kText);
  img.FillRect({x1 - 1, y - 4, x1, y + 4}, kText);
  const std::string s = Metres(len) + " m";
  img.Text((x0 + x1 - Image::TextWidth(s)) / 2, y - 12, s, kText);
}

// A death floor is only outlined, so it does not cover what it surrounds. A shape with fewer than
// three points has no area to fill and becomes a thick line.
void DrawShape(Image& img, const std::vector<P2>& poly, Kind kind) {
  const Rgb c = Info(kind).colour;
  if (kind == Kind::DeathFloor) {
    img.Polyline(poly, c, 2, true);
    return;
  }
  if (poly.size() >= 3) {
    img.FillPolygon(poly, c);
    img.Polyline(poly, Darker(c, 0.45f), 1, true);
  } else {
    img.Polyline(poly, c, 2, false);
  }
}

// Pieces in drawing order: in the top view the higher over the lower whatever their kinds (a
// catch net under a lane must not hide the lane), then by kind.
std::vector<const Piece*> DrawOrder(const Course& c, bool byHeight) {
  // The pointers lead into c.pieces itself; DrawSide relies on that to get indices back. The
  // stable sort leaves ties in the course's own order.
  std::vector<const Piece*> out;
  for (const Piece& p : c.pieces) out.push_back(&p);
  std::stable_sort(out.begin(), out.end(), [byHeight](const Piece* a, const Piece* b) {
    if (byHeight && a->max.y != b->max.y) return a->max.y < b->max.y;
    return a->kind < b->kind;
  });
  return out;
}

// `facing` must have length 1 for the pointer to be 18 pixels long. The larger black disc beneath
// leaves a rim of 2 pixels that sets the marker off from the pieces.
void StartMarker(Image& img, P2 at, P2 facing) {
  img.FillCircle(at, 8.f, Rgb{0, 0, 0});
  img.FillCircle(at, 6.f, Info(Kind::Start).colour);
  img.Line(at, {at.x + facing.x * 18.f, at.y + facing.y * 18.f}, Info(Kind::Start).colour, 3);
}

void DrawTop(MapPicture& pic, const Course& c, const Strokes& path) {
  Image& img = pic.image;
  // Fitted to the course; the death floor around it runs on past the edges.
  Extent e;  // x: world z, y: world x
  for (const Piece& p : c.pieces)
    if (p.kind != Kind::DeathFloor)
      for (Vec3 v : p.points) e.Add(v.z, v.x);
  if (c.hasStart) e.Add(c.start.z, c.start.x);
  for (const auto& s : path)
    for (Vec3 v : s) e.Add(v.z, v.x);
  // A course of nothing but death floor is fitted to that floor after all, and an empty one to the
  // origin, so the scale below stays finite.
  if (e.empty())
    for (const Piece& p : c.pieces)
      for (Vec3 v : p.points) e.Add(v.z, v.x);
  if (e.empty()) e.Add(0.f, 0.f);
  const Rect in = Inner(kTopPanel);
  // The constant part keeps the extent from being zero: a single point becomes a square of 6 m,
  // drawn at 85 pixels per metre.
  const float pad = 3.f + 0.03f * std::max(e.x1 - e.x0, e.y1 - e.y0);
  e.x0 -= pad, e.y0 -= pad, e.x1 += pad, e.y1 += pad;
  // The smaller of the two fits holds the course both ways, and one scale for both axes keeps its
  // shapes true.
  const float k = std::min(in.width() / (e.x1 - e.x0), in.height() / (e.y1 - e.y0));
  ViewMapping& m = pic.top;
  m.panel = kTopPanel;
  m.pxPerMetre = m.pxPerMetreHeight = k;
  m.downward = true;
  // Puts the middle of the extent at the middle of the inner panel. With z from 0 to 100 at 5
  // pixels per metre, originX is 614 - 250 = 364, and z 50 lands on 614.
  m.originX = (in.x0 + in.x1) / 2.f - (e.x0 + e.x1) / 2.f * k;
  m.originY = (in.y0 + in.y1) / 2.f - (e.y0 + e.y1) / 2.f * k;
  img.FillRect(kTopPanel, kPanel);
  img.FillRect(in, kBackground);
  const double step = NiceStep(k, 26.0);
  // Grid reads panel, scale, origin and direction from m, so the mapping has to be complete by
  // now.
  Grid(img, m, step, step, "top view from above: z to the right, x down (m)");

  // Takes world x and z in that order and swaps them, since z runs across this view. Footprint
  // points hold world x in x and world z in y.
  auto to = [&](float x, float z) { return m.Project(z, x); };
  img.SetClip(in);
  for (const Piece* p : DrawOrder(c, true)) {
    std::vector<P2> poly;
    for (P2 q : Footprint(*p)) poly.push_back(to(q.x, q.y));
    DrawShape(img, poly, p->kind);
  }
  // A mover's outline at each end of its travel, joined to where it starts by a dashed line.
  for (const Piece& p : c.pieces) {
    if (p.travel.empty()) continue;
    const std::vector<P2> foot = Footprint(p);
    const P2 mid{(p.min.x + p.max.x) / 2.f, (p.min.z + p.max.z) / 2.f};
    // Entries of `travel` are offsets from where the piece stands, so they are added to the
    // footprint and to its middle.
    for (Vec3 s : p.travel) {
      std::vector<P2> outline;
      for (P2 q : foot) outline.push_back(to(q.x + s.x, q.y + s.z));
      if (!outline.empty()) outline.push_back(outline.front());
      img.Polyline(outline, Info(Kind::Mover).colour, 1);
      img.DashedLine(to(mid.x, mid.y), to(mid.x + s.x, mid.y + s.z), Info(Kind::Mover).colour, 4.f, 1);
    }
  }
  // The crest of each surf ramp, where its faces meet: one ridge down the middle is a V of two
  // faces, a ridge along an edge a single face.
  for (const Piece& p : c.pieces) {
    if (p.kind != Kind::SurfRamp) continue;
    // Crest points are those in the top 2% of the ramp's height: on a ramp 10 m tall, within 0.2 m
    // of the top.
    const float tall = p.max.y - p.min.y;
    std::vector<Vec3> crest;
    for (Vec3 v : p.points)
      if (v.y >= p.max.y - 0.02f * tall) crest.push_back(v);
    // The two crest points farthest apart in plan are taken as the ridge's ends. A lone crest
    // point leaves `best` at 0 and no line is drawn.
    float best = 0.f;
    P2 a{}, b{};
    for (size_t i = 0; i < crest.size(); ++i)
      for (size_t j = i + 1; j < crest.size(); ++j) {
        const float d = std::hypot(crest[i].x - crest[j].x, crest[i].z - crest[j].z);
        if (d > best) {
          best = d;
          a = to(crest[i].x, crest[i].z);
          b = to(crest[j].x, crest[j].z);
        }
      }
    if (best > 0.f) img.Line(a, b, Mix(Info(Kind::SurfRamp).colour, Rgb{255, 255, 255}, 0.55f), 2);
  }
  for (const Piece& p : c.pieces)
    if (p.target) {
      const P2 a = to((p.min.x + p.max.x) / 2.f, (p.min.z + p.max.z) / 2.f), b = to(p.target->x, p.target->z);
      img.DashedLine(a, b, Info(Kind::Teleporter).colour, 6.f, 2);
      img.FillCircle(b, 5.f, Info(Kind::Teleporter).colour);
    }
  // One polyline per stroke, so no line bridges the gap between two strokes. A stroke of a single
  // point leaves no mark.
  for (const auto& s : path) {
    std::vector<P2> line;
    for (Vec3 v : s) line.push_back(to(v.x, v.z));
    img.Polyline(line, kPathColour, 2);
  }
  if (c.hasStart) {
    // Yaw 0 faces +z (right); a positive yaw turns toward +x (down).
    const float yaw = c.startYaw * 3.14159265f / 180.f;
    // The cosine goes across (z) and the sine down (x): yaw 90 gives (0, 1), straight down the
    // picture.
    StartMarker(img, to(c.start.x, c.start.z), P2{std::cos(yaw), std::sin(yaw)});
  }
  // Where the death floor reaches, since its edges usually lie beyond the view.
  for (const Piece& p : c.pieces)
    if (p.kind == Kind::DeathFloor) {
      const std::string s = "death floor under x " + Metres(std::round(p.min.x)) + " to " + Metres(std::round(p.max.x)) +
                            ", z " + Metres(std::round(p.min.z)) + " to " + Metres(std::round(p.max.z));
      img.FillRect({in.x0 + 2, in.y1 - 16, in.x0 + 10 + Image::TextWidth(s), in.y1 - 2}, kBackground);
      img.Text(in.x0 + 6, in.y1 - 14, s, Info(Kind::DeathFloor).colour);
      break;
    }
  img.ClearClip();
  ScaleBar(img, m);
}

void DrawSide(MapPicture& pic, const Course& c, const Strokes& path) {
  Image& img = pic.image;
  const Route route(c.route);
  const Rect in = Inner(kSidePanel);
  // Along the course: all of it. Up: the course, not the death floor far below it.
  Extent e;
  // The route's two ends are added first, at the start's height, so the extent is never empty and
  // the full distance shows even where no piece lies.
  e.Add(0.f, c.hasStart ? c.start.y : 0.f);
  e.Add(route.length(), e.y0);
  // Kept in the order of c.pieces, so that one index finds both a piece and its shape in the
  // drawing loop.
  std::vector<std::vector<P2>> shapes(c.pieces.size());
  float floorY = std::numeric_limits<float>::lowest();
  for (size_t i = 0; i < c.pieces.size(); ++i) {
    const Piece& p = c.pieces[i];
    std::vector<P2> pts;
    for (Vec3 v : p.points) pts.push_back({route.Along(v), v.y});
    // Flattening a solid onto distance and height leaves points inside its outline; the hull keeps
    // only the rim, in an order that can be filled.
    shapes[i] = ConvexHull(std::move(pts));
    // The highest death floor decides what the note at the foot says; `lowest()` stands for none.
    // It stays out of the extent, as a floor far below would squash the course.
    if (p.kind == Kind::DeathFloor) {
      floorY = std::max(floorY, p.max.y);
      continue;
    }
    for (P2 q : shapes[i]) e.Add(q.x, q.y);
  }
  for (const auto& s : path)
    for (Vec3 v : s) e.Add(route.Along(v), v.y);
  const float padS = 2.f + 0.02f * (e.x1 - e.x0);
  e.x0 -= padS, e.x1 += padS, e.y0 -= 2.f, e.y1 += 2.f;
  // Height drawn at the scale of the distance when it fits, stretched by a round factor when the
  // course is long and flat, so climbs and drops stay visible; the factor is written on the view.
  float ks = in.width() / (e.x1 - e.x0);
  // A padded course 400 m long and 20 m high has ks 2.84 and stands 57 pixels tall. Of 220
  // available, factor 4 would need 227, so 2 is taken. One 100 m long and 60 m high would need 682
  // pixels at full width, so both scales drop to 3.67 and the view no longer fills the width.
  float ky = ks;
  if ((e.y1 - e.y0) * ks > in.height()) {
    ks = ky = std::min(ks, in.height() / (e.y1 - e.y0));
  } else {
    for (float f : {20.f, 10.f, 5.f, 4.f, 2.f, 1.f})
      if ((e.y1 - e.y0) * ks * f <= in.height()) {
        ky = ks * f;
        break;
      }
  }
  ViewMapping& m = pic.side;
  m.panel = kSidePanel;
  m.pxPerMetre = ks;
  m.pxPerMetreHeight = ky;
  m.originX = in.x0 - e.x0 * ks;
  // The sign differs from the top view's originY because height is subtracted in Project.
  m.originY = (in.y0 + in.y1) / 2.f + (e.y0 + e.y1) / 2.f * ky;
  img.FillRect(kSidePanel, kPanel);
  img.FillRect(in, kBackground);
  const float exaggeration = ky / ks;
  std::string title = "side view: distance along the course, height (m)";
  if (exaggeration > 1.01f) title += ", height drawn x" + Metres(exaggeration);
  // The axes may have different scales, so each gets its own step.
  Grid(img, m, NiceStep(ks, 26.0), NiceStep(ky, 18.0), title);

  auto to = [&](float s, float y) { return m.Project(s, y); };
  img.SetClip(in);
  std::vector<size_t> order;
  // Turns the pointer back into an index by its distance from the first piece.
  for (const Piece* p : DrawOrder(c, false)) order.push_back(static_cast<size_t>(p - c.pieces.data()));
  for (size_t i : order) {
    std::vector<P2> poly;
    for (P2 q : shapes[i]) poly.push_back(to(q.x, q.y));
    DrawShape(img, poly, c.pieces[i].kind);
  }
  for (const auto& s : path) {
    std::vector<P2> line;
    for (Vec3 v : s) line.push_back(to(route.Along(v), v.y));
    img.Polyline(line, kPathColour, 2);
  }
  // Distance along the course grows to the right, so the marker points right whatever the start's
  // yaw is.
  if (c.hasStart) StartMarker(img, to(route.Along(c.start), c.start.y), P2{1.f, 0.f});
  img.ClearClip();
  // A death floor below the view is named at the view's foot.
  if (floorY > std::numeric_limits<float>::lowest() && to(0.f, floorY).y > in.y1) {
    const std::string s = "death floor at y " + Metres(std::round(floorY * 10.f) / 10.f) + " m, below";
    img.DashedLine({static_cast<float>(in.x0), in.y1 - 2.f}, {static_cast<float>(in.x1), in.y1 - 2.f},
                   Info(Kind::DeathFloor).colour, 8.f, 2);
    img.Text(in.x0 + 6, in.y1 - 14, s, Info(Kind::DeathFloor).colour);
  }
  ScaleBar(img, m);
}

void Legend(Image& img, bool withPath) {
  int x = 12;
  // Counts on the values of Kind running from 0 to kKindCount - 1 without gaps.
  for (int k = 0; k < kKindCount; ++k) {
    const KindInfo& info = Info(static_cast<Kind>(k));
    const Rect sw{x, kLegendY, x + 14, kLegendY + 14};
    if (static_cast<Kind>(k) == Kind::DeathFloor) {
      img.Polyline({{float(sw.x0), float(sw.y0)}, {float(sw.x1 - 1), float(sw.y0)}, {float(sw.x1 - 1), float(sw.y1 - 1)},
                    {float(sw.x0), float(sw.y1 - 1)}},
                   info.colour, 2, true);
    } else {
      img.FillRect(sw, info.colour);
    }
    // Text returns the width it drew, so each entry moves x past swatch, label and a gap of 16
    // pixels.
    x += 20 + img.Text(x + 20, kLegendY + 3, info.label, kText) + 16;
  }
  if (withPath) {
    img.FillRect({x, kLegendY + 5, x + 14, kLegendY + 9}, kPathColour);
    img.Text(x + 20, kLegendY + 3, "recorded run (feet)", kText);
  }
}

}  // namespace

nlohmann::ordered_json ViewMapping::Json() const {
  // Widened before rounding, so the JSON shows three decimals rather than the digits of a float.
  auto r3 = [](float v) { return std::round(static_cast<double>(v) * 1000.0) / 1000.0; };
  return {{"panel", {panel.x0, panel.y0, panel.x1, panel.y1}},
          {"originX", r3(originX)},
          {"originY", r3(originY)},
          {"pxPerMetre", r3(pxPerMetre)},
          {"pxPerMetreHeight", r3(pxPerMetreHeight)},
          {"downward", downward}};
}

MapPicture Draw(const Course& course, const std::string& title, const std::string& subtitle, const Strokes& path) {
  MapPicture pic;
  pic.image = Image(kPictureWidth, kPictureHeight, kBackground);
  pic.image.FillRect(kHeader, kPanel);
  pic.image.Text(12, 6, title, kText, 2);
  pic.image.Text(12, 30, subtitle, kGridLabel);
  DrawTop(pic, course, path);
  DrawSide(pic, course, path);
  Legend(pic.image, !path.empty());
  return pic;
}

// The factor must agree with the divisor of kThumbW and kThumbH in ContactSheet, or thumbnails no
// longer fit their cells.
Image Thumbnail(const Image& picture) { return picture.Reduced(4); }

Image ContactSheet(const std::string& title, const std::vector<SheetEntry>& entries) {
  constexpr int kGap = 10, kLabel = 14, kTitle = 34;
  constexpr int kThumbW = kPictureWidth / 4, kThumbH = kPictureHeight / 4;
  const int n = static_cast<int>(entries.size());
  // Eight entries make 6 columns and 2 rows, a sheet of 1870 by 532 pixels. With no entries both
  // counts stay at 1, which avoids dividing by zero and leaves one blank cell.
  const int cols = std::max(1, std::min(6, n));
  const int rows = std::max(1, (n + cols - 1) / cols);
  Image sheet(kGap + cols * (kThumbW + kGap), kTitle + rows * (kThumbH + kLabel + kGap), kBackground);
  sheet.Text(kGap, 8, title, kText, 2);
  for (int i = 0; i < n; ++i) {
    const int x = kGap + (i % cols) * (kThumbW + kGap);
    const int y = kTitle + (i / cols) * (kThumbH + kLabel + kGap);
    sheet.Blit(entries[i].thumbnail, x, y);
    // A long label is cut at its own cell instead of running into the next one.
    sheet.SetClip({x, y + kThumbH, x + kThumbW, y + kThumbH + kLabel});
    sheet.Text(x, y + kThumbH + 3, entries[i].label, kText);
    sheet.ClearClip();
  }
  return sheet;
}

}  // namespace vn::mappics
