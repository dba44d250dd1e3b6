/*
 * Builds the fixed list of named sprites: rank emblems, control-scheme pictures, HUD icons and
 * quest pictures. Building the list draws nothing; each entry pairs a name and a pixel size with a
 * function that paints when it is called with a Canvas. Coordinates are design units, not pixels:
 * square pictures use 100 x 100 and the scheme pictures 200 x 100, so a sprite's pixel size has to
 * keep the same proportions. Within a drawing, shapes are combined first and then painted back to
 * front, which makes the order of the Fill and Erase calls part of the picture.
 */
#include "art.h"

#include <cmath>

namespace sprites {

namespace {

constexpr float kPi = 3.14159265358979f;
const Color kWhite = Hex(0xffffff);

// ---------------------------------------------------------------------------------------------
// Rank emblems. Six tiers, each with its own colour and badge outline; the step inside a tier is
// told by chevrons (numbered titles) or stars (named titles), large enough to read at 64 px.

struct Tier {
  // light and dark are the two ends of the face gradient, and rim is the border colour under it.
  // mark paints the chevrons, stars or crown, and markEdge goes beneath them as a slightly larger
  // copy. A markEdge with alpha 0 makes Chevron and StarMark skip that copy.
  Color light, dark, rim, mark, markEdge;
};

// Silver and gold have light faces with dark marks that need no edge, hence the edge alpha of 0.
// The tiers below them give their marks a dark edge.
const Tier kSilver{Hex(0xf4f7fa), Hex(0x8d9aa8), Hex(0x3c4654), Hex(0x2f3945), Hex(0xffffff, 0.0f)};
const Tier kGold{Hex(0xffe98a), Hex(0xd08e14), Hex(0x6b4104), Hex(0x5c3703), Hex(0xffffff, 0.0f)};
const Tier kMaster{Hex(0xb8a6ff), Hex(0x4b2fb8), Hex(0x1e1152), Hex(0xffffff), Hex(0x1e1152)};
const Tier kLegendary{Hex(0xff9b6a), Hex(0xbb2414), Hex(0x4a0a05), Hex(0xffffff), Hex(0x4a0a05)};
const Tier kSupreme{Hex(0x9ff7ff), Hex(0x1583a8), Hex(0x06334a), Hex(0xffffff), Hex(0x06334a)};
// The rim colour does double duty here, because DrawRank also paints the medallion's crown with
// it.
const Tier kVelonaut{Hex(0x3b3f58), Hex(0x0d0f1a), Hex(0xe8b92c), Hex(0xffd34d), Hex(0x0d0f1a)};

// The three shield kinds share one outline in BadgeShape. They differ in what DrawRank puts behind
// them: nothing, laurels or wings.
enum class Badge { Shield, LaurelShield, Hexagon, WingedShield, Burst, Medallion };
enum class Marks { Chevrons, Stars, Crown };

// A larger inset gives a smaller shield inside the same outline, so DrawRank can nest border, face
// and inner line by calling this with growing insets. The points run round once: left shoulder,
// top, right shoulder, down to the tip and back up.
Shape ShieldShape(float inset) {
  // Flat top with rounded shoulders, sides that curve into a point at the bottom.
  std::vector<Vec> pts;
  // The bottom moves 1.3 times as far as the sides, because at a slanted tip an equal shift would
  // leave the border thinner than along the sides. With inset 4.5 the sides move 4.5 units and the
  // tip 5.85, from 93 to 87.15.
  float top = 10 + inset, left = 16 + inset, right = 84 - inset, bottom = 93 - inset * 1.3f;
  pts.push_back({left, top + 6});
  pts.push_back({50, top - 2});
  pts.push_back({right, top + 6});
  const int n = 14;
  // The square of t keeps the side almost upright near the shoulder and bends it inward lower
  // down. With inset 0, i = 7 gives t = 0.5, x = 84 - 34 * 0.25 = 75.5 and y = 16 + 77 * 0.5 =
  // 54.5.
  for (int i = 0; i <= n; ++i) {  // right side down to the point
    float t = static_cast<float>(i) / n;
    float x = right - (right - 50) * t * t;
    float y = top + 6 + (bottom - top - 6) * t;
    pts.push_back({x, y});
  }
  // Starts at n - 1 because the loop above has already placed the tip, and ends at t = 0, back on
  // the left shoulder where the outline began.
  for (int i = n - 1; i >= 0; --i) {  // and back up the left side
    float t = static_cast<float>(i) / n;
    float x = left + (50 - left) * t * t;
    float y = top + 6 + (bottom - top - 6) * t;
    pts.push_back({x, y});
  }
  return Polygon(std::move(pts));
}

// Inset shrinks the badge about its own centre for the round and regular kinds. It has to stay
// below the smallest radius used, which is 33 for the inner points of the burst.
Shape BadgeShape(Badge b, float inset) {
  switch (b) {
    case Badge::Shield:
    case Badge::LaurelShield:
    case Badge::WingedShield: return ShieldShape(inset);
    case Badge::Hexagon: return Regular({50, 52}, 38 - inset, 6, 0);
    case Badge::Burst: return Star({50, 52}, 44 - inset, 33 - inset, 8);
    case Badge::Medallion: return Circle({50, 54}, 34 - inset);
  }
  // The switch handles each Badge value, so this is reached only by a number outside the enum; it
  // gives the function a result on that path too.
  return Circle({50, 50}, 30);
}

// Has to run before the shield is painted, so that the shield lies over whatever part of the
// branches reaches behind it.
void Laurels(Canvas& c, const Tier& t) {
  // Two branches hugging the shield's sides from its shoulders to below its point: a stem, and
  // pointed leaves lying along it with their tips turned outward and up.
  const Vec hub{50, 50};
  // Wider than the shield's half width of 34, which puts the branches just outside its sides.
  const float radius = 42;
  for (int side = -1; side <= 1; side += 2) {
    // Angles measured from straight down, growing up the branch.
    auto at = [&](float a) { return Vec{hub.x + side * radius * std::sin(a), hub.y + radius * std::cos(a)}; };
    std::vector<Vec> stem;
    // Seventeen points from 0.25 to 2.2 radians. On the right side that runs from about (60, 91),
    // beside the tip, up to about (84, 25), near the shoulder.
    for (int k = 0; k <= 16; ++k) stem.push_back(at(0.25f + k * (1.95f / 16)));
    // The wide stroke in the rim colour goes first and the narrow dark one over it, which leaves a
    // border on both sides of the stem.
    c.Fill(Polyline(stem, 4.f), t.rim);
    c.Fill(Polyline(stem, 1.8f), t.dark);
    for (int i = 0; i < 6; ++i) {
      // The leaves sit at 0.45 to 2.05 radians, inside the stem's own range, so none hangs off an
      // end.
      float a = 0.45f + i * 0.32f;
      Vec base = at(a);
      // Along the branch, upward, then turned out from the shield.
      Vec along{side * std::cos(a), -std::sin(a)};
      // Both along and out have length 1 and stand at right angles. Since 0.8 and 0.6 squared add
      // up to 1, dir has length 1 as well, and the 13 and 6.5 below are true distances in units.
      Vec out{side * std::sin(a), std::cos(a)};
      Vec dir = along * 0.8f + out * 0.6f;
      Vec tip = base + dir * 13.f;
      Vec mid = base + dir * 6.5f;
      // The normal to dir, used to push the two middle corners apart. The leaf is 7.2 units across
      // at half its length and pointed at both ends.
      Vec n{-dir.y, dir.x};
      std::vector<Vec> leaf = {base, mid + n * 3.6f, tip, mid - n * 3.6f};
      Shape s = Polygon(leaf);
      c.Fill(Grow(s, 1.3f), t.rim);
      c.Fill(s, Linear(base, t.dark, tip, t.light));
    }
  }
}

// Paints three feathers on each side, stepping down by 12 units and getting shorter: they reach
// 46, 41 and 36 units from the middle line. DrawRank calls this before the badge, so on the winged
// shield the upper inner corners, 26 units out, vanish behind it.
void Wings(Canvas& c, const Tier& t) {
  for (int side = -1; side <= 1; side += 2) {
    for (int f = 0; f < 3; ++f) {
      float y = 26 + f * 12;
      float reach = 46 - f * 5;
      std::vector<Vec> feather = {{50 + side * 26.f, y},
                                  {50 + side * reach, y - 8 + f * 2.f},
                                  {50 + side * (reach - 4), y + 3},
                                  {50 + side * 28.f, y + 9}};
      Shape s = Polygon(feather);
      c.Fill(Grow(s, 1.5f), t.rim);
      c.Fill(s, Linear({50, y - 8}, t.light, {50, y + 9}, t.dark));
    }
  }
}

// y is the height of the two arm ends, not of the middle. The point hangs 0.42 of the width lower,
// since y grows downward, and DrawMarks relies on that figure to centre a stack.
void Chevron(Canvas& c, float y, float width, float thick, Color col, Color edge) {
  float h = width * 0.42f;
  std::vector<Vec> pts = {{50 - width / 2, y}, {50, y + h}, {50 + width / 2, y}};
  if (edge.a > 0) c.Fill(Polyline(pts, thick + 3.f), edge);
  c.Fill(Polyline(pts, thick), col);
}

void StarMark(Canvas& c, Vec at, float r, Color col, Color edge) {
  Shape s = Star(at, r, r * 0.45f, 5);
  if (edge.a > 0) c.Fill(Grow(s, 1.6f), edge);
  c.Fill(s, col);
}

// The outline starts at the lower left corner, so entries 1, 3 and 5 are the three peaks that get
// a ball; adding or reordering points means changing those indices. The middle peak stands 3 units
// above the others. The edge is painted here without the alpha test used for chevrons and stars.
void CrownMark(Canvas& c, Vec at, float size, Color col, Color edge) {
  float w = size, h = size * 0.7f;
  std::vector<Vec> pts = {{at.x - w / 2, at.y + h / 2},  {at.x - w / 2, at.y - h / 2}, {at.x - w / 4, at.y},
                          {at.x, at.y - h / 2 - 3},      {at.x + w / 4, at.y},         {at.x + w / 2, at.y - h / 2},
                          {at.x + w / 2, at.y + h / 2}};
  Shape crown = Polygon(pts);
  c.Fill(Grow(crown, 1.8f), edge);
  c.Fill(crown, col);
  for (Vec tip : {pts[1], pts[3], pts[5]}) {
    c.Fill(Circle(tip, 3.4f), edge);
    c.Fill(Circle(tip, 2.4f), col);
  }
}

void DrawMarks(Canvas& c, const Tier& t, Marks kind, int count, Vec centre, float scale) {
  if (kind == Marks::Chevrons) {
    float step = 10.5f * scale, thick = 6.f * scale, width = 32.f * scale;
    // Centres the stack, counting the hang of the last chevron: 0.21 is half of Chevron's 0.42.
    // Three chevrons about y = 45 at scale 1 start at 45 - 10.5 - 6.72 = 27.78 and the lowest
    // point is at 27.78 + 21 + 13.44 = 62.22, equally far from 45.
    float y = centre.y - step * (count - 1) / 2 - width * 0.21f;
    for (int i = 0; i < count; ++i) Chevron(c, y + i * step, width, thick, t.mark, t.markEdge);
  } else if (kind == Marks::Stars) {
    if (count == 1) {
      StarMark(c, centre, 15 * scale, t.mark, t.markEdge);
    } else if (count == 2) {
      StarMark(c, {centre.x - 10 * scale, centre.y}, 10 * scale, t.mark, t.markEdge);
      StarMark(c, {centre.x + 10 * scale, centre.y}, 10 * scale, t.mark, t.markEdge);
    } else {
      // Any count other than 1 or 2 ends here and gives three stars, a slightly larger one above
      // two others.
      StarMark(c, {centre.x, centre.y - 9 * scale}, 10.5f * scale, t.mark, t.markEdge);
      StarMark(c, {centre.x - 13 * scale, centre.y + 7 * scale}, 9.5f * scale, t.mark, t.markEdge);
      StarMark(c, {centre.x + 13 * scale, centre.y + 7 * scale}, 9.5f * scale, t.mark, t.markEdge);
    }
  } else {
    // There is one crown whatever the count.
    CrownMark(c, centre, 30 * scale, t.mark, t.markEdge);
  }
}

// Paints from back to front: laurels or wings, shadow, rim, face, gloss, inner line, the
// medallion's crown and last the marks. Moving a step changes what it covers.
void DrawRank(Canvas& c, const Tier& t, Badge badge, Marks marks, int count) {
  if (badge == Badge::LaurelShield) Laurels(c, t);
  if (badge == Badge::WingedShield) Wings(c, t);
  if (badge == Badge::Medallion) Wings(c, kGold);  // the top rank wears gold wings on its dark medal
  Shape outer = BadgeShape(badge, 0);
  // A soft shadow keeps the emblem readable on light and dark panels alike.
  c.Fill(Grow(outer, 2.5f), Hex(0x000000, 0.35f));
  c.Fill(outer, t.rim);
  // The face is the same badge drawn 4.5 units smaller, so the rim colour painted just before
  // stays visible around it as the border.
  Shape face = BadgeShape(badge, 4.5f);
  c.Fill(face, Linear({30, 15}, t.light, {70, 90}, t.dark));
  // A glossy band across the upper half.
  c.Fill(Intersect(face, Circle({38, 10}, 42)), Hex(0xffffff, 0.18f));
  c.Fill(Outline(BadgeShape(badge, 7.5f), 1.2f), WithAlpha(t.rim, 0.35f));
  if (badge == Badge::Medallion) {
    // The medal's top edge is at y = 54 - 34 = 20. A crown of size 30 centred at 16 has its base
    // at 26.5, so it sits across that edge instead of floating above it.
    Vec top{50, 16};
    CrownMark(c, top, 30, t.rim, t.markEdge);
  }
  // Shields narrow toward the bottom, so their marks sit higher, at 45. The other badges are
  // centred at 52 or 54 and take 53. The burst also gets smaller marks, because its inner points
  // come closer to the middle.
  Vec centre{50, badge == Badge::Shield || badge == Badge::LaurelShield || badge == Badge::WingedShield ? 45.f : 53.f};
  DrawMarks(c, t, marks, count, centre, badge == Badge::Burst ? 0.9f : 1.f);
}

// ---------------------------------------------------------------------------------------------
// HUD icons: white on transparent, so the UI tints them. Drawn on a 100-unit square.

Shape Arrowhead(Vec tip, float angle, float len, float half) {
  // A triangle whose tip points along `angle` (radians, 0 right, pi/2 up on screen).
  Vec dir{std::cos(angle), -std::sin(angle)};
  // dir and side both have length 1, so len and half are plain units. The sine is negated in dir
  // because y grows downward: an angle of pi/2 gives (0, -1), which is up.
  Vec side{-dir.y, dir.x};
  Vec base = tip - dir * len;
  return Polygon({tip, base + side * half, base - side * half});
}

void Coin(Canvas& c) {
  c.Fill(Circle({50, 50}, 44), kWhite);
  // Erase works on what is already painted, so both cuts have to follow the disc.
  c.Erase(Ring({50, 50}, 34, 5));
  // A "Z" for the coin's name, cut out of the face.
  c.Erase(Polyline({{36, 34}, {64, 34}, {36, 66}, {64, 66}}, 8));
}

void Timer(Canvas& c) {
  c.Fill(Ring({50, 56}, 33, 10), kWhite);
  c.Fill(RoundRect(42, 6, 58, 16, 3), kWhite);
  c.Fill(Line({50, 14}, {50, 24}, 7), kWhite);
  c.Fill(Line({78, 24}, {84, 30}, 7), kWhite);
  c.Fill(Line({50, 56}, {50, 36}, 7), kWhite);
  c.Fill(Line({50, 56}, {62, 64}, 7), kWhite);
  c.Fill(Circle({50, 56}, 6), kWhite);
}

void Speed(Canvas& c) {
  // The arc runs 0.35 radians past the horizontal at each end, which gives the dial its lower
  // lips. The ticks below cover just the upper half, from pi on the left to 0 on the right.
  c.Fill(Arc({50, 60}, 38, -0.35f, kPi + 0.35f, 10), kWhite);
  for (int i = 0; i <= 4; ++i) {
    float a = kPi - i * kPi / 4;
    Vec o{50 + 26 * std::cos(a), 60 - 26 * std::sin(a)};
    Vec in{50 + 20 * std::cos(a), 60 - 20 * std::sin(a)};
    c.Fill(Line(in, o, 5), kWhite);
  }
  // About 50 degrees above the right-hand direction. At 30 units the needle reaches past the
  // ticks, which end at 26.
  float needle = kPi * 0.28f;
  c.Fill(Line({50, 60}, {50 + 30 * std::cos(needle), 60 - 30 * std::sin(needle)}, 7), kWhite);
  c.Fill(Circle({50, 60}, 8), kWhite);
}

void ScoreStar(Canvas& c) { c.Fill(Grow(Star({50, 53}, 42, 18, 5), 2.5f), kWhite); }

Shape CrownShape() {
  return Polygon({{12, 78}, {8, 30}, {32, 52}, {50, 20}, {68, 52}, {92, 30}, {88, 78}});
}

void CrownIcon(Canvas& c) {
  c.Fill(Grow(CrownShape(), 2), kWhite);
  // These centres repeat the three upper peaks of CrownShape and have to move with them.
  for (Vec tip : {Vec{8, 30}, Vec{50, 20}, Vec{92, 30}}) c.Fill(Circle(tip, 7), kWhite);
  c.Fill(RoundRect(12, 82, 88, 92, 3), kWhite);
  c.Erase(Circle({50, 62}, 6));
}

void MinimapFrame(Canvas& c) {
  // A ring that frames the round top-down picture, with a notch at the top for the heading.
  c.Fill(Ring({50, 50}, 46, 5), kWhite);
  c.Fill(Ring({50, 50}, 42.5f, 1.2f), WithAlpha(kWhite, 0.6f));
  c.Fill(Grow(Polygon({{50, 17}, {57, 6}, {43, 6}}), 0.8f), kWhite);
  // Starts at 1 because i = 0 would be the top, where the notch already is. The remaining ticks
  // fall at pi, 3pi/2 and 2pi: left, bottom and right.
  for (int i = 1; i < 4; ++i) {
    float a = kPi / 2 + i * kPi / 2;
    Vec o{50 + 46 * std::cos(a), 50 - 46 * std::sin(a)};
    Vec in{50 + 40 * std::cos(a), 50 - 40 * std::sin(a)};
    c.Fill(Line(in, o, 3), kWhite);
  }
}

void Retry(Canvas& c) {
  // A circle run anticlockwise, its head at the top pointing on round.
  const float a0 = kPi * 0.75f, a1 = kPi * 2.45f, r = 32;
  // The stroke stops 0.15 radians short of a1, so that its blunt end stays hidden under the
  // arrowhead.
  c.Fill(Arc({50, 54}, r, a0, a1 - 0.15f, 12), kWhite);
  // Growing angles run anticlockwise on screen, so a quarter turn beyond a1 is the direction of
  // travel there. The tip is placed 12 units ahead with a length of 24, which puts the arrowhead's
  // middle on the end of the arc.
  float head = a1 + kPi / 2;
  Vec end{50 + r * std::cos(a1), 54 - r * std::sin(a1)};
  c.Fill(Grow(Arrowhead(end + Vec{std::cos(head), -std::sin(head)} * 12, head, 24, 16), 1), kWhite);
}

void Menu(Canvas& c) {
  // The corner radius is half the bar height of 12, which makes the ends fully round.
  for (float y : {24.f, 50.f, 76.f}) c.Fill(RoundRect(14, y - 6, 86, y + 6, 6), kWhite);
}

void RandomDice(Canvas& c) {
  // A die with five pips cut through it.
  Shape die = RoundRect(14, 14, 86, 86, 14);
  c.Fill(die, kWhite);
  for (Vec p : {Vec{32, 32}, Vec{68, 32}, Vec{50, 50}, Vec{32, 68}, Vec{68, 68}}) c.Erase(Circle(p, 7.5f));
}

void Continue(Canvas& c) { c.Fill(Grow(Polygon({{30, 18}, {82, 50}, {30, 82}}), 5), kWhite); }

void Close(Canvas& c) {
  c.Fill(Line({22, 22}, {78, 78}, 14), kWhite);
  c.Fill(Line({78, 22}, {22, 78}, 14), kWhite);
}

void JumpButton(Canvas& c) {
  c.Fill(Circle({50, 50}, 47), WithAlpha(kWhite, 0.28f));
  c.Fill(Ring({50, 50}, 44, 5), kWhite);
  c.Fill(Polyline({{28, 50}, {50, 28}, {72, 50}}, 10), kWhite);
  c.Fill(Polyline({{28, 70}, {50, 48}, {72, 70}}, 10), kWhite);
}

void AnalogWheel(Canvas& c) {
  c.Fill(Circle({50, 50}, 48), Radial({50, 50}, 48, WithAlpha(kWhite, 0.12f), WithAlpha(kWhite, 0.3f)));
  c.Fill(Ring({50, 50}, 46, 3), kWhite);
  for (int i = 0; i < 4; ++i) {
    float a = i * kPi / 2;
    Vec tip{50 + 42 * std::cos(a), 50 - 42 * std::sin(a)};
    // The angle that places the tip also aims it, so each arrow points away from the centre.
    c.Fill(Arrowhead(tip, a, 7, 6), WithAlpha(kWhite, 0.85f));
  }
}

void AnalogKnob(Canvas& c) {
  c.Fill(Circle({50, 50}, 46), Radial({42, 40}, 52, WithAlpha(kWhite, 0.95f), WithAlpha(kWhite, 0.7f)));
  c.Fill(Ring({50, 50}, 44, 4), kWhite);
  c.Fill(Ring({50, 50}, 28, 2), WithAlpha(kWhite, 0.5f));
}

void DirectionPad(Canvas& c) {
  // The two bars are joined before painting. Filled one by one, the translucent colour would be
  // laid on twice where they cross, and the outline would run through the middle.
  Shape cross = Union(RoundRect(34, 4, 66, 96, 8), RoundRect(4, 34, 96, 66, 8));
  c.Fill(cross, WithAlpha(kWhite, 0.35f));
  c.Fill(Outline(Grow(cross, -2), 3), kWhite);
  for (int i = 0; i < 4; ++i) {
    float a = i * kPi / 2;
    Vec tip{50 + 40 * std::cos(a), 50 - 40 * std::sin(a)};
    c.Fill(Grow(Arrowhead(tip, a, 13, 10), 1), kWhite);
  }
  c.Fill(Circle({50, 50}, 6), WithAlpha(kWhite, 0.6f));
}

void TapButton(Canvas& c, bool right) {
  c.Fill(RoundRect(4, 4, 96, 96, 20), WithAlpha(kWhite, 0.28f));
  c.Fill(Outline(RoundRect(6, 6, 94, 94, 18), 4), kWhite);
  // Mirrors the chevron about x = 50: the right button uses x = 38, 64, 38 and the left one 62,
  // 36, 62.
  float s = right ? 1.f : -1.f;
  c.Fill(Polyline({{50 - s * 12, 26}, {50 + s * 14, 50}, {50 - s * 12, 74}}, 12), kWhite);
}

void Turn180(Canvas& c) {
  // A half circle over the top whose ends, at 50 - 22 = 28 and 50 + 22 = 72, are where the two
  // legs start. The right leg carries the downward arrow.
  c.Fill(Arc({50, 44}, 22, 0, kPi, 11), kWhite);
  c.Fill(Line({28, 44}, {28, 70}, 11), kWhite);
  c.Fill(Line({72, 44}, {72, 62}, 11), kWhite);
  c.Fill(Grow(Arrowhead({72, 88}, -kPi / 2, 20, 15), 1), kWhite);
}

void MinimapIcon(Canvas& c) {
  // A folded map: three panels, the middle one set back.
  c.Fill(Polygon({{8, 22}, {36, 12}, {36, 80}, {8, 90}}), kWhite);
  c.Fill(Polygon({{38, 12}, {62, 22}, {62, 90}, {38, 80}}), WithAlpha(kWhite, 0.7f));
  c.Fill(Polygon({{64, 22}, {92, 12}, {92, 80}, {64, 90}}), kWhite);
}

void Options(Canvas& c) {
  Shape gear = Circle({50, 50}, 30);
  for (int i = 0; i < 8; ++i) {
    float a = i * kPi / 4;
    Vec d{std::cos(a), std::sin(a)};
    Vec side{-d.y, d.x};
    // A tooth starts 24 units out, inside the disc of radius 30, so the union leaves no gap at its
    // root. It narrows from 18 units to 12 at the tip.
    Vec base = Vec{50, 50} + d * 24, tip = Vec{50, 50} + d * 44;
    gear = Union(gear, Polygon({base + side * 9, tip + side * 6, tip - side * 6, base - side * 9}));
  }
  c.Fill(gear, kWhite);
  c.Erase(Circle({50, 50}, 13));
}

void Music(Canvas& c) {
  c.Fill(Ellipse({30, 76}, 13, 10), kWhite);
  c.Fill(Ellipse({74, 66}, 13, 10), kWhite);
  c.Fill(Line({41, 76}, {41, 22}, 7), kWhite);
  c.Fill(Line({85, 66}, {85, 12}, 7), kWhite);
  c.Fill(Polygon({{38, 18}, {88, 6}, {88, 22}, {38, 34}}), kWhite);
}

void SoundFx(Canvas& c) {
  c.Fill(Polygon({{10, 36}, {28, 36}, {50, 16}, {50, 84}, {28, 64}, {10, 64}}), kWhite);
  c.Fill(Arc({50, 50}, 16, -0.8f, 0.8f, 7), kWhite);
  c.Fill(Arc({50, 50}, 32, -0.8f, 0.8f, 7), kWhite);
}

// Daily quest pictures.
void QuestGames(Canvas& c) {
  // A runner's loop: a circle of arrows, one for each run played.
  c.Fill(Arc({50, 50}, 34, 0.3f, kPi - 0.3f, 10), kWhite);
  // Both arcs stop 0.3 radians short of the horizontal to make room for the heads. The right head
  // points down and the left one up, so the loop turns clockwise; each is the other turned half
  // round about the centre.
  c.Fill(Arc({50, 50}, 34, kPi + 0.3f, 2 * kPi - 0.3f, 10), kWhite);
  c.Fill(Arrowhead({50 + 34 * std::cos(0.3f) + 2, 50 - 34 * std::sin(0.3f) + 12}, -kPi / 2, 16, 12), kWhite);
  c.Fill(Arrowhead({50 - 34 * std::cos(0.3f) - 2, 50 + 34 * std::sin(0.3f) - 12}, kPi / 2, 16, 12), kWhite);
  c.Fill(Polygon({{42, 36}, {66, 50}, {42, 64}}), kWhite);
}

void QuestFinish(Canvas& c) {
  // A chequered finish flag.
  c.Fill(Line({18, 10}, {18, 94}, 7), kWhite);
  float x0 = 22, y0 = 12, cell = 12;
  // A faint panel under the whole flag, so the squares left out by the parity test below still
  // show as pale ones.
  c.Fill(RoundRect(x0, y0, x0 + cell * 6, y0 + cell * 4, 2), WithAlpha(kWhite, 0.45f));
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 6; ++k)
      if ((r + k) % 2 == 0) c.Fill(RoundRect(x0 + k * cell, y0 + r * cell, x0 + (k + 1) * cell, y0 + (r + 1) * cell, 0.5f), kWhite);
}

void QuestScore(Canvas& c) {
  c.Fill(Grow(Star({44, 56}, 36, 15, 5), 2), kWhite);
  c.Fill(Line({82, 8}, {82, 32}, 7), kWhite);
  c.Fill(Line({70, 20}, {94, 20}, 7), kWhite);
}

void QuestTime(Canvas& c) {
  // An hourglass.
  c.Fill(RoundRect(18, 6, 82, 14, 3), kWhite);
  c.Fill(RoundRect(18, 86, 82, 94, 3), kWhite);
  // One outline passes through the waist, 8 units wide at y = 50, so the two bulbs join without a
  // line between them.
  c.Fill(Outline(Polygon({{26, 16}, {74, 16}, {54, 50}, {74, 84}, {26, 84}, {46, 50}}), 5), kWhite);
  c.Fill(Polygon({{34, 24}, {66, 24}, {50, 46}}), kWhite);
  c.Fill(Polygon({{50, 60}, {66, 78}, {34, 78}}), kWhite);
}

// ---------------------------------------------------------------------------------------------
// Control-scheme pictures for the settings screens: a phone held sideways (200 x 100 units) with
// the on-screen controls of the scheme where the level shows them.

enum class Scheme { SplitTouch, Joystick, Tap, Both, Standart, Autowalk, Analog };

const Color kUi = Hex(0xffffff, 0.92f);
const Color kUiSoft = Hex(0xffffff, 0.35f);

// The phone body is opaque, so it has to be painted before the controls. The horizon is at y = 56,
// where sky and floor meet.
void Phone(Canvas& c) {
  c.Fill(RoundRect(2, 4, 198, 96, 14), Hex(0x161b26));
  c.Fill(Outline(RoundRect(2, 4, 198, 96, 14), 1.5f), Hex(0x5a6478));
  Shape screen = RoundRect(12, 10, 188, 90, 6);
  c.Fill(screen, Linear({0, 10}, Hex(0x2d5f9a), {0, 56}, Hex(0x8cc6ee)));
  // Floor of the level, seen from the player's eyes.
  c.Fill(Intersect(screen, Polygon({{12, 56}, {188, 56}, {188, 90}, {12, 90}})),
         Linear({0, 56}, Hex(0x50617a), {0, 90}, Hex(0x2a3444)));
  // The path narrows from 80 units at the lower edge to 16 at the horizon, which gives the floor
  // its depth.
  c.Fill(Intersect(screen, Polygon({{92, 56}, {108, 56}, {140, 90}, {60, 90}})), Hex(0x6e7f98));
  c.Fill(Circle({194, 50}, 2), Hex(0x394257));
}

void Finger(Canvas& c, Vec at) {
  c.Fill(Circle(at, 7), kUiSoft);
  c.Fill(Ring(at, 7, 2), kUi);
  c.Fill(Circle(at, 2.5f), kUi);
}

void LookHint(Canvas& c, Vec at) {
  // Right-half drags turn the view in every scheme.
  Finger(c, at);
  // The lines end 20 units out and the arrow tips are at 24 with a length of 6, so each head
  // overlaps its line by 2 units.
  c.Fill(Line({at.x - 20, at.y}, {at.x - 11, at.y}, 2.5f), kUi);
  c.Fill(Line({at.x + 11, at.y}, {at.x + 20, at.y}, 2.5f), kUi);
  c.Fill(Arrowhead({at.x - 24, at.y}, kPi, 6, 4.5f), kUi);
  c.Fill(Arrowhead({at.x + 24, at.y}, 0, 6, 4.5f), kUi);
}

void JumpControl(Canvas& c, Vec at, float r) {
  c.Fill(Circle(at, r), kUiSoft);
  c.Fill(Ring(at, r, 2), kUi);
  c.Fill(Polyline({{at.x - r * 0.45f, at.y + r * 0.2f}, {at.x, at.y - r * 0.3f}, {at.x + r * 0.45f, at.y + r * 0.2f}},
                  r * 0.22f),
         kUi);
}

void Stick(Canvas& c, Vec at, float r, bool ghost) {
  // A ghost stick is the same drawing at 55 percent of the opacity. Joystick and Both use it;
  // Analog shows the solid one.
  float alpha = ghost ? 0.55f : 1.f;
  c.Fill(Circle(at, r), WithAlpha(kWhite, 0.2f * alpha));
  c.Fill(Ring(at, r, 1.8f), WithAlpha(kWhite, 0.9f * alpha));
  // The knob sits off centre, up and to the right, so the stick looks pushed.
  c.Fill(Circle({at.x + r * 0.25f, at.y - r * 0.3f}, r * 0.45f), WithAlpha(kWhite, 0.85f * alpha));
}

void AutoForward(Canvas& c, Vec at) {
  // The player walks on without a finger: an arrow up the floor with speed lines.
  c.Fill(Line({at.x, at.y + 12}, {at.x, at.y - 4}, 4), kUi);
  c.Fill(Arrowhead({at.x, at.y - 12}, kPi / 2, 9, 7), kUi);
  c.Fill(Line({at.x - 9, at.y + 2}, {at.x - 9, at.y + 12}, 2), kUiSoft);
  c.Fill(Line({at.x + 9, at.y + 2}, {at.x + 9, at.y + 12}, 2), kUiSoft);
}

void DrawScheme(Canvas& c, Scheme s) {
  Phone(c);
  // The raised place for the look hint, which keeps it clear of the jump button or tap button
  // lower on the right. SplitTouch and Both have nothing there and put the hint at y = 60.
  const Vec look{150, 34};
  switch (s) {
    case Scheme::SplitTouch: {
      // Ten dashes, starting at 13 and ending with 85 to 89, just inside the screen's lower edge
      // at 90.
      for (float y = 13; y < 88; y += 8) c.Fill(Line({100, y}, {100, y + 4}, 1.5f), kUi);
      Vec f{52, 60};
      Finger(c, f);
      c.Fill(Line({f.x, f.y - 11}, {f.x, f.y - 20}, 2.5f), kUi);
      c.Fill(Arrowhead({f.x, f.y - 25}, kPi / 2, 6, 4.5f), kUi);
      LookHint(c, {150, 60});
      break;
    }
    case Scheme::Joystick:
      Stick(c, {50, 60}, 17, true);
      LookHint(c, look);
      break;
    case Scheme::Both:
      for (float y = 13; y < 88; y += 8) c.Fill(Line({100, y}, {100, y + 4}, 1.5f), kUiSoft);
      Stick(c, {50, 60}, 17, true);
      LookHint(c, {150, 60});
      break;
    case Scheme::Tap: {
      for (int side = -1; side <= 1; side += 2) {
        Vec ctr{100 + side * 72.f, 70};
        Shape b = RoundRect(ctr.x - 13, ctr.y - 13, ctr.x + 13, ctr.y + 13, 5);
        c.Fill(b, kUiSoft);
        c.Fill(Outline(b, 1.8f), kUi);
        // side turns the chevron outward: on the left button its point is 5 units left of the
        // centre, on the right button 5 units right of it.
        c.Fill(Polyline({{ctr.x - side * 4.f, ctr.y - 7}, {ctr.x + side * 5.f, ctr.y}, {ctr.x - side * 4.f, ctr.y + 7}}, 3.5f),
               kUi);
      }
      AutoForward(c, {100, 70});
      LookHint(c, look);
      break;
    }
    case Scheme::Standart: {
      Vec d{42, 66};
      Shape cross = Union(RoundRect(d.x - 6, d.y - 19, d.x + 6, d.y + 19, 3), RoundRect(d.x - 19, d.y - 6, d.x + 19, d.y + 6, 3));
      c.Fill(cross, kUiSoft);
      c.Fill(Outline(cross, 1.6f), kUi);
      for (int i = 0; i < 4; ++i) {
        float a = i * kPi / 2;
        c.Fill(Arrowhead({d.x + 17 * std::cos(a), d.y - 17 * std::sin(a)}, a, 6, 4.5f), kUi);
      }
      JumpControl(c, {164, 68}, 13);
      LookHint(c, look);
      break;
    }
    case Scheme::Autowalk:
      AutoForward(c, {42, 64});
      JumpControl(c, {164, 68}, 13);
      LookHint(c, look);
      break;
    case Scheme::Analog:
      Stick(c, {42, 66}, 17, false);
      JumpControl(c, {164, 68}, 13);
      LookHint(c, look);
      break;
  }
}

std::vector<Sprite> Build() {
  std::vector<Sprite> out;
  // Only stores the function; no Canvas exists at this point.
  auto add = [&](std::string name, int w, int h, std::function<void(Canvas&)> draw) {
    out.push_back({std::move(name), w, h, std::move(draw)});
  };

  struct Rank {
    const char* name;
    const Tier* tier;
    Badge badge;
    Marks marks;
    int count;
  };
  // In the order of the rank table: Silver I .. The Velonaut.
  const Rank ranks[] = {
      {"silver1", &kSilver, Badge::Shield, Marks::Chevrons, 1},
      {"silver2", &kSilver, Badge::Shield, Marks::Chevrons, 2},
      {"silver3", &kSilver, Badge::Shield, Marks::Chevrons, 3},
      {"silver4", &kSilver, Badge::Shield, Marks::Chevrons, 4},
      {"silver5", &kSilver, Badge::Shield, Marks::Stars, 1},
      {"silver6", &kSilver, Badge::Shield, Marks::Stars, 3},
      {"gold1", &kGold, Badge::LaurelShield, Marks::Chevrons, 1},
      {"gold2", &kGold, Badge::LaurelShield, Marks::Chevrons, 2},
      {"gold3", &kGold, Badge::LaurelShield, Marks::Chevrons, 3},
      {"gold4", &kGold, Badge::LaurelShield, Marks::Stars, 3},
      {"master1", &kMaster, Badge::Hexagon, Marks::Chevrons, 1},
      {"master2", &kMaster, Badge::Hexagon, Marks::Chevrons, 2},
      {"master3", &kMaster, Badge::Hexagon, Marks::Stars, 2},
      {"master4", &kMaster, Badge::Hexagon, Marks::Stars, 3},
      {"legendary1", &kLegendary, Badge::WingedShield, Marks::Stars, 1},
      {"legendary2", &kLegendary, Badge::WingedShield, Marks::Stars, 3},
      {"supreme", &kSupreme, Badge::Burst, Marks::Stars, 3},
      {"velonaut", &kVelonaut, Badge::Medallion, Marks::Stars, 1},
  };
  for (const Rank& r : ranks) {
    // The lambda runs long after this function has returned, so it has to hold its own copy of the
    // row; a reference into ranks would dangle. The tier pointer inside the copy stays good
    // because the tiers live at namespace scope.
    Rank copy = r;
    add(r.name, 128, 128, [copy](Canvas& c) { DrawRank(c, *copy.tier, copy.badge, copy.marks, copy.count); });
  }

  const std::pair<const char*, Scheme> schemes[] = {
      {"control_splittouch", Scheme::SplitTouch}, {"control_joystick", Scheme::Joystick},
      {"control_tap", Scheme::Tap},               {"control_both", Scheme::Both},
      {"control_standart", Scheme::Standart},     {"control_autowalk", Scheme::Autowalk},
      {"control_analog", Scheme::Analog},
  };
  for (const auto& [name, scheme] : schemes) {
    // Captured by value for the same reason. The plain local is needed because lambdas could not
    // capture a structured binding before C++20.
    Scheme s = scheme;
    // 256 x 128 keeps the 2 to 1 proportion of the 200 x 100 units that DrawScheme uses.
    add(name, 256, 128, [s](Canvas& c) { DrawScheme(c, s); });
  }

  add("icon_coin", 64, 64, Coin);
  add("icon_timer", 64, 64, Timer);
  add("icon_speed", 64, 64, Speed);
  add("icon_score", 64, 64, ScoreStar);
  add("icon_crown", 64, 64, CrownIcon);
  add("icon_minimap", 64, 64, MinimapIcon);
  add("icon_music", 64, 64, Music);
  add("icon_fx", 64, 64, SoundFx);
  add("minimap_frame", 256, 256, MinimapFrame);
  add("btn_retry", 64, 64, Retry);
  add("btn_menu", 64, 64, Menu);
  add("btn_random", 64, 64, RandomDice);
  add("btn_continue", 64, 64, Continue);
  add("btn_close", 64, 64, Close);
  add("btn_options", 64, 64, Options);
  add("btn_turn180", 64, 64, Turn180);
  add("btn_jump", 128, 128, JumpButton);
  add("joystick_wheel", 256, 256, AnalogWheel);
  add("joystick_knob", 128, 128, AnalogKnob);
  add("joystick_dpad", 256, 256, DirectionPad);
  add("tap_left", 128, 128, [](Canvas& c) { TapButton(c, false); });
  add("tap_right", 128, 128, [](Canvas& c) { TapButton(c, true); });
  add("quest_games", 64, 64, QuestGames);
  add("quest_finish", 64, 64, QuestFinish);
  add("quest_score", 64, 64, QuestScore);
  add("quest_time", 64, 64, QuestTime);
  return out;
}

}  // namespace

// The list is built on the first call and kept until the program ends, so callers may hold on to
// the reference. Initialisation of a local static is thread-safe in C++11 and later.
const std::vector<Sprite>& AllSprites() {
  static const std::vector<Sprite> all = Build();
  return all;
}

}  // namespace sprites
