/*
 * Turns a JSON catalogue of items into sprites appended to the caller's list. AddItemSprites
 * matches picture names to item names by their index, SkinOf derives two colours from the item's
 * name, and a lambda holding copies of these does the painting when the sprite is drawn. A missing
 * list stops the whole call, while a bad entry inside a list is skipped or falls back to a
 * default. Knife parts are laid out level on the 100-unit square and then turned, so their
 * coordinates have to pass through Knifed or K.
 */
#include "items.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <utility>

namespace sprites {

namespace {

constexpr float kPi = 3.14159265358979f;

// On knives main colours the blade and accent the handle; on spinners, gloves and capes main is
// the body and accent the weights, cuff or collar. Effects use main alone, and just in the spark
// trail.
struct Skin {
  Color main, accent;
};

// Words of skin names and the colour each stands for. The first word of a name found here gives
// the main colour, the second the accent.
const std::pair<const char*, uint32_t> kWords[] = {
    {"factory", 0x9aa3ad}, {"ash", 0xb9b4ad},       {"grey", 0x8e9296},     {"cobalt", 0x2653c9},
    {"rain", 0x7fa7d6},    {"ember", 0xff6a1f},     {"glacier", 0xbfefff},  {"vein", 0x3a8fd1},
    {"rust", 0xa8481f},    {"bloom", 0xf27bb3},     {"night", 0x1c2550},    {"tide", 0x2aa7b8},
    {"copper", 0xc8713a},  {"wash", 0xe6c9a8},      {"jade", 0x1fa776},     {"circuit", 0x2fd18a},
    {"sand", 0xd8b878},    {"storm", 0x394b70},     {"violet", 0x8a3ff0},   {"static", 0xd9d2ff},
    {"orchard", 0x7cc242}, {"lowtide", 0x3a9aa6},   {"quartz", 0xf4d6e6},   {"lace", 0xffffff},
    {"signal", 0xe02020},  {"red", 0xc81818},       {"tarmac", 0x3a3c40},   {"harvest", 0xe08a1e},
    {"moon", 0xfff1b0},    {"pine", 0x1f5b3a},      {"smoke", 0x7d8087},    {"solder", 0xc9ccd1},
    {"burn", 0xff7a1a},    {"marble", 0xeeeeea},    {"fog", 0xb8c2cc},      {"neon", 0xff2bd6},
    {"wake", 0x20e0ff},    {"canvas", 0xd9c7a2},    {"brass", 0xc9a23a},    {"knuckle", 0x6b5a3a},
    {"overcast", 0x8796a8}, {"magma", 0xe8340f},    {"core", 0xffc21a},     {"paper", 0xf5f1e6},
    {"crane", 0xd8343a},   {"river", 0x6d7a80},     {"stone", 0x9a8f84},    {"salt", 0xe8f6fa},
    {"water", 0x2c8fd6},   {"hazard", 0xffd21f},    {"stripe", 0x1a1a1a},   {"ivory", 0xf3ecd8},
    {"etch", 0x8a7a5a},    {"deep", 0x1a1f5e},      {"orbit", 0x7a5cff},    {"cell", 0xc9d6ff},
    {"cinder", 0x3d2b2b},  {"lichen", 0xb8c83a},    {"polar", 0xd8f2ff},    {"tangerine", 0xff8a1a},
    {"graphite", 0x45484e}, {"wild", 0x2f7a2a},     {"ivy", 0x4fa83a},      {"partner", 0x6b4a1a},
    {"gold", 0xf2c230},    {"dune", 0xd9a55a},      {"runner", 0x8a4a22},   {"aurora", 0x3cf2a0},
    {"drift", 0xa05cff},   {"ink", 0x141a2e},       {"blot", 0x3050a0},     {"coral", 0xff6f61},
    {"reef", 0x20b2aa},    {"midnight", 0x10163a},  {"oil", 0x6a3fa0},      {"frost", 0xaee8ff},
    {"bite", 0x3a7ad9},    {"sun", 0xffcc1a},       {"burst", 0xff5a1a},    {"trail", 0x7a5a3a},
    {"head", 0x4a8a3a},    {"chrome", 0xd8dde3},    {"lava", 0xff4a1a},     {"lamp", 0xffd84a},
    {"bubblegum", 0xff8ccf}, {"board", 0x1a6a3a},   {"satellite", 0xc0c8d0}, {"comet", 0x9fd8ff},
    {"tail", 0x3a6aff},    {"event", 0x0a0a10},     {"horizon", 0xff8a1a},  {"field", 0x6b7a3a},
    {"issue", 0x4a5430},   {"fingerless", 0x2a2a2e}, {"moss", 0x5a7a2a},    {"racing", 0xe02828},
    {"line", 0xffffff},    {"patrol", 0x3a4a6a},    {"knit", 0xffb0a0},     {"thunder", 0xffe01a},
    {"grip", 0x2a2a36},    {"hour", 0xff9a3a},      {"crimson", 0xb0102a},  {"drape", 0x5a0a18},
    {"banner", 0x3a4aa0},  {"sky", 0x6ac8ff},       {"ribbon", 0xffffff},   {"mantle", 0x1a2a3a},
    {"veil", 0xff9a3a},    {"spark", 0xffb02a},     {"sandpaper", 0xc9a86a},
};

// Splits a name into lower-case runs of letters. The list always holds one word being built, and a
// separator starts a new one only if that word has letters, so repeated separators add nothing.
// "Low-Tide 2" gives "low" and "tide", which is not the same as the single word "lowtide".
std::vector<std::string> Words(const std::string& name) {
  std::vector<std::string> out(1);
  for (char ch : name) {
    // The cast matters because std::isalpha is undefined for negative values, which a plain char
    // can hold for bytes above 127.
    if (std::isalpha(static_cast<unsigned char>(ch))) {
      out.back() += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    } else if (!out.back().empty()) {
      out.emplace_back();
    }
  }
  // Drops the unfinished word left by a trailing separator or by an empty name, so an empty name
  // gives an empty list.
  if (out.back().empty()) out.pop_back();
  return out;
}

// The 32-bit FNV-1a hash; the unsigned multiplication is meant to wrap. std::hash would not do
// here, since its results may differ between library implementations and the fallback colours
// depend on this value.
uint32_t Fnv(const std::string& s) {
  uint32_t h = 2166136261u;
  for (unsigned char ch : s) h = (h ^ ch) * 16777619u;
  return h;
}

// Converts hue, saturation and value to RGB, with hue from 0 up to but not including 1. Hue 1/3,
// saturation 0.65 and value 0.85 give hp = 2 and c = 0.5525, so green gets c, and adding m =
// 0.2975 makes (0.2975, 0.85, 0.2975).
Color FromHue(float hue, float sat, float val) {
  float c = val * sat, hp = hue * 6, x = c * (1 - std::fabs(std::fmod(hp, 2.f) - 1));
  float r = 0, g = 0, b = 0;
  if (hp < 1) r = c, g = x;
  else if (hp < 2) r = x, g = c;
  else if (hp < 3) g = c, b = x;
  else if (hp < 4) g = x, b = c;
  else if (hp < 5) r = x, b = c;
  else r = c, b = x;
  float m = val - c;
  return {r + m, g + m, b + m, 1};
}

// Colours are collected in the order of the words in the name, not of the table, and those after
// the second are ignored. "Red Storm Grip" gets red as main and the storm colour as accent.
Skin SkinOf(const std::string& name) {
  std::vector<Color> found;
  for (const std::string& w : Words(name))
    for (const auto& [word, rgb] : kWords)
      if (w == word) found.push_back(Hex(rgb));
  // A name none of whose words is known still gets colours of its own, the same every run.
  uint32_t h = Fnv(name);
  // The hash picks just the hue, in whole degrees. Saturation and value are fixed, so no unknown
  // name ends up nearly black or white.
  if (found.empty()) found.push_back(FromHue((h % 360) / 360.f, 0.65f, 0.85f));
  // With one colour known, the accent is that colour mixed 45 percent toward white or black. A bit
  // of the hash makes the choice, so two names sharing one known word can still differ.
  if (found.size() == 1) found.push_back(Mix(found[0], Hex(((h >> 8) % 2) ? 0xffffff : 0x000000), 0.45f));
  return {found[0], found[1]};
}

Color Darker(Color c, float by) { return Mix(c, Hex(0x000000), by); }
Color Lighter(Color c, float by) { return Mix(c, Hex(0xffffff), by); }

const Color kOutline = Hex(0x12141c);

// Fills a shape with a dark outline, as every item picture is drawn, so light skins read on light
// panels and dark ones on dark panels.
void Inked(Canvas& c, const Shape& s, const Paint& p, float ink = 2.2f) {
  // The grown copy goes first and the shape covers its inside, leaving a dark band of about `ink`
  // units around it. A translucent paint would let the dark colour show through.
  c.Fill(Grow(s, ink), kOutline);
  c.Fill(s, p);
}

// The points are taken by value, so the caller's list stays level while the copy is turned about
// the middle of the square.
std::vector<Vec> RotateAll(std::vector<Vec> pts, float angle) {
  for (Vec& p : pts) p = Rotate(p, {50, 50}, angle);
  return pts;
}

// Knives are drawn lying along the x axis, tip to the right, then turned to the usual diagonal.
constexpr float kKnifeTurn = -0.7f;

Shape Knifed(std::vector<Vec> pts) { return Polygon(RotateAll(std::move(pts), kKnifeTurn)); }
// The single-point partner of Knifed, for circle centres and gradient ends. A level coordinate
// used without it would miss the turned knife.
Vec K(Vec p) { return Rotate(p, {50, 50}, kKnifeTurn); }

// x0 is the butt and x1 the end toward the blade, in level coordinates. The last corner, at x0 - 2
// on the axis, gives the butt its blunt point.
void Handle(Canvas& c, const Skin& s, float x0, float x1, float half) {
  std::vector<Vec> pts = {{x0, 50 - half}, {x1, 50 - half}, {x1, 50 + half}, {x0 + 2, 50 + half + 1}, {x0 - 2, 50}};
  Shape h = Knifed(pts);
  Inked(c, h, Linear(K({50, 50 - half}), Lighter(s.accent, 0.15f), K({50, 50 + half}), Darker(s.accent, 0.35f)));
  // Rivets start 6 units in and stop short of the front end. For a handle from 12 to 40 they fall
  // at 18, 26 and 34.
  for (float x = x0 + 6; x < x1 - 3; x += 8) c.Fill(Circle(K({x, 50}), 1.6f), Darker(s.accent, 0.6f));
}

void Blade(Canvas& c, const Skin& s, std::vector<Vec> pts) {
  Shape b = Knifed(pts);
  // The gradient runs across the blade, from y = 38 to y = 60 before the turn, so the upper side
  // is the lighter one for each blade shape.
  Inked(c, b, Linear(K({60, 38}), Lighter(s.main, 0.35f), K({60, 60}), Darker(s.main, 0.25f)));
  // The skin's accent runs as a stripe down the blade, clipped to it.
  c.Fill(Intersect(b, Line(K({20, 50}), K({96, 50}), 3.f)), WithAlpha(s.accent, 0.85f));
  // And a bright edge catches the light.
  c.Fill(Intersect(b, Grow(Knifed({{0, 0}, {100, 0}, {100, 44}, {0, 44}}), 0)), Hex(0xffffff, 0.2f));
}

// A bar 4 units thick centred on x. The handles paired with it end at x - 2, for instance guard 40
// with handle end 38, so the parts touch.
void Guard(Canvas& c, float x, float half) {
  Inked(c, Knifed({{x - 2, 50 - half}, {x + 2, 50 - half}, {x + 2, 50 + half}, {x - 2, 50 + half}}),
        Solid(Hex(0x3a3d46)), 1.6f);
}

// Models are matched by their full name, and any other one, including an empty name, gets the
// plain folding knife. Blade, guard and handle are painted in that order, so the later part covers
// the joint, and holes are erased after the part they go through.
void DrawKnife(Canvas& c, const std::string& model, const Skin& s) {
  if (model == "Kestrel Knife") {
    // A hooked blade: the space between two circles.
    Shape hook = Subtract(Circle(K({54, 70}), 30), Circle(K({60, 80}), 27));
    // Two overlapping circles leave a long crescent; this level rectangle, turned like the rest,
    // keeps the stretch of it that serves as the blade.
    hook = Intersect(hook, Knifed({{46, 20}, {98, 20}, {98, 56}, {46, 56}}));
    Inked(c, hook, Linear(K({60, 38}), Lighter(s.main, 0.35f), K({70, 56}), Darker(s.main, 0.25f)));
    c.Fill(Intersect(hook, Ring(K({54, 70}), 27.5f, 2.5f)), WithAlpha(s.accent, 0.85f));
    Handle(c, s, 12, 48, 7);
    Inked(c, Circle(K({14, 50}), 6), Solid(Hex(0x3a3d46)), 1.6f);
    // Cuts through both the ring and the handle under it, so it has to stay last.
    c.Erase(Circle(K({14, 50}), 3));
  } else if (model == "Corsair Blade") {
    Blade(c, s, {{42, 44}, {80, 43}, {97, 50}, {86, 49}, {80, 56}, {42, 56}});
    Guard(c, 40, 11);
    Handle(c, s, 10, 38, 6);
  } else if (model == "Wren Folder") {
    Blade(c, s, {{46, 40}, {74, 40}, {90, 50}, {78, 58}, {46, 58}});
    Handle(c, s, 14, 48, 8.5f);
    c.Erase(Circle(K({22, 50}), 3.5f));
  } else if (model == "Skiff Cleaver") {
    Blade(c, s, {{44, 34}, {92, 34}, {94, 36}, {92, 60}, {44, 58}});
    c.Erase(Circle(K({84, 41}), 3.5f));
    Handle(c, s, 12, 44, 6.5f);
  } else if (model == "Flip Wing") {
    Blade(c, s, {{50, 44}, {84, 44}, {97, 50}, {84, 56}, {50, 56}});
    // Two handle halves swung apart on their pins.
    for (float side : {-1.f, 1.f}) {
      // side swings the halves apart: they meet at the pin near x = 46 and are about 16 units off
      // the axis at the far end.
      std::vector<Vec> half = {{48, 50}, {14, 50 + side * 16}, {12, 50 + side * 10}, {46, 50 - side * 1}};
      Inked(c, Knifed(half), Linear(K({20, 40}), Lighter(s.accent, 0.1f), K({20, 60}), Darker(s.accent, 0.4f)), 1.8f);
      c.Fill(Circle(K({46, 50}), 2.6f), Hex(0xd8dde3));
    }
  } else {  // the plain folding knife
    Blade(c, s, {{44, 42}, {78, 42}, {96, 50}, {80, 57}, {44, 57}});
    Guard(c, 42, 9);
    Handle(c, s, 12, 40, 6.5f);
  }
}

void DrawSpinner(Canvas& c, const std::string& model, const Skin& s) {
  const Vec ctr{50, 50};
  Paint body = Radial({40, 38}, 60, Lighter(s.main, 0.3f), Darker(s.main, 0.3f));
  // An exact match; other spinner models get the three-lobed body below.
  if (model == "Hand Spinner Orbit") {
    Shape rim = Ring(ctr, 34, 12);
    Shape bar = Union(RoundRect(14, 44, 86, 56, 6), Circle(ctr, 14));
    Inked(c, Union(rim, bar), body);
    for (float a : {0.f, kPi}) {
      // The two weights sit at 0.6 and pi + 0.6 radians, on opposite sides of the rim, and at a
      // slant so they stay clear of the level bar.
      Vec w{ctr.x + 34 * std::cos(a + 0.6f), ctr.y - 34 * std::sin(a + 0.6f)};
      Inked(c, Circle(w, 8), Solid(s.accent), 1.6f);
    }
  } else {
    Shape lobes = Circle(ctr, 16);
    for (int i = 0; i < 3; ++i) {
      // The first lobe points straight up and the others follow 120 degrees apart, which puts the
      // centres at about (50, 22), (26, 64) and (74, 64).
      float a = kPi / 2 + i * 2 * kPi / 3;
      Vec lc{ctr.x + 28 * std::cos(a), ctr.y - 28 * std::sin(a)};
      lobes = Union(lobes, Union(Circle(lc, 16), Line(ctr, lc, 18)));
    }
    // The lobes are joined before inking, so the dark outline follows the whole body and does not
    // cross it at the joints.
    Inked(c, lobes, body);
    // Has to repeat the lobe centres computed above, or the weights would slide off their lobes.
    // It is a second loop because the body must already be painted.
    for (int i = 0; i < 3; ++i) {
      float a = kPi / 2 + i * 2 * kPi / 3;
      Vec lc{ctr.x + 28 * std::cos(a), ctr.y - 28 * std::sin(a)};
      c.Fill(Circle(lc, 10), Darker(s.accent, 0.2f));
      c.Fill(Circle(lc, 7), s.accent);
    }
  }
  // The hub goes on last, over the bar or the place where the lobes meet.
  c.Fill(Circle(ctr, 10), Hex(0x2a2d36));
  c.Fill(Circle(ctr, 7), Radial({47, 47}, 9, Hex(0xf2f4f7), Hex(0x9aa3ad)));
}

void DrawGlove(Canvas& c, const std::string& name, const Skin& s) {
  // The size test comes first, so an empty name never reads element 0. The word counts just at the
  // start of the name.
  bool fingerless = Words(name).size() && Words(name)[0] == "fingerless";
  Paint p = Linear({30, 20}, Lighter(s.main, 0.2f), {70, 90}, Darker(s.main, 0.35f));
  Shape hand = RoundRect(28, 40, 72, 84, 12);
  // Heights of the four fingertips, smaller being higher, from left to right. Fingerless gloves
  // ignore them and end each finger at 34.
  const float tips[] = {16, 10, 12, 20};
  for (int i = 0; i < 4; ++i) {
    float x = 33 + i * 11.3f;
    float top = fingerless ? 34 : tips[i];
    // The fingers start at y = 46, below the palm's upper edge at 40, so the union has no gap
    // between them.
    hand = Union(hand, Line({x, 46}, {x, top}, 10));
  }
  hand = Union(hand, Line({32, 66}, {14, 46}, 11));  // the thumb
  Inked(c, hand, p);
  // Cuff and knuckle band in the accent colour.
  Inked(c, RoundRect(26, 80, 74, 94, 4), Solid(s.accent), 1.8f);
  // The band is wider than the palm and is cut to the hand, so it follows the outline, thumb
  // included.
  c.Fill(Intersect(hand, RoundRect(20, 50, 80, 57, 2)), WithAlpha(s.accent, 0.9f));
  if (fingerless)
    for (int i = 0; i < 4; ++i) c.Fill(Circle({33 + i * 11.3f, 32}, 4.2f), Hex(0xf0c8a0));
}

void DrawCape(Canvas& c, const Skin& s) {
  std::vector<Vec> pts = {{38, 14}, {62, 14}, {84, 88}};
  for (int i = 1; i < 8; ++i) {  // a wavy hem
    // Seven hem points from right to left, 8.5 units apart, from 75.5 to 24.5. Odd ones hang at 92
    // and even ones at 86, which makes the wave. The direction matters, because the outline came
    // down the right side and goes back up the left.
    float x = 84 - i * 68.f / 8;
    pts.push_back({x, 88 + (i % 2 ? 4.f : -2.f)});
  }
  pts.push_back({16, 88});
  Shape cape = Polygon(pts);
  Inked(c, cape, Linear({30, 14}, Lighter(s.main, 0.2f), {70, 92}, Darker(s.main, 0.45f)));
  // The folds start at the neck and spread: 40, 50 and 60 turn into lower ends at 18, 50 and 82.
  // They are clipped to the cape so they stop at the wavy hem.
  for (float x : {40.f, 50.f, 60.f}) c.Fill(Intersect(cape, Line({50, 16}, {x + (x - 50) * 2.2f, 90}, 2)), Darker(s.main, 0.4f));
  // Painted after the cape, to cover its straight upper edge at y = 14.
  Inked(c, RoundRect(32, 8, 68, 18, 5), Solid(s.accent), 1.8f);
  c.Fill(Circle({50, 13}, 3.5f), Hex(0xf2c230));
}

void DrawNone(Canvas& c) {
  // Both dark strokes come before both light ones. Outlining the ring and the bar one after the
  // other would draw a dark line across the ring where they cross.
  c.Fill(Ring({50, 50}, 34, 10), Hex(0x12141c, 0.85f));
  c.Fill(Line({26, 74}, {74, 26}, 10), Hex(0x12141c, 0.85f));
  c.Fill(Ring({50, 50}, 34, 5), Hex(0xc8ccd4));
  c.Fill(Line({26, 74}, {74, 26}, 5), Hex(0xc8ccd4));
}

void DrawEffect(Canvas& c, const std::string& name, const Skin& s) {
  std::vector<std::string> w = Words(name);
  // Compares whole lower-case words, so "frostbite" written as one word does not count as "frost".
  // The branches are tried in order, and a name with both "frost" and "smoke" gets the snowflake.
  auto has = [&](const char* word) { return std::find(w.begin(), w.end(), word) != w.end(); };
  if (has("frost")) {
    // A snowflake of six arms with side twigs.
    for (int i = 0; i < 6; ++i) {
      float a = i * kPi / 3;
      Vec d{std::cos(a), -std::sin(a)};
      Vec tip = Vec{50, 50} + d * 38;
      // The dark strokes of the whole flake are laid down first, in a loop of their own; otherwise
      // a later arm's outline would cover the light arms already painted at the centre.
      c.Fill(Line({50, 50}, tip, 9), kOutline);
      for (float t : {0.55f, 0.8f}) {
        // The twigs branch off at 55 and 80 percent of the arm, about 21 and 30 units from the
        // middle, at 0.8 radians to either side.
        Vec at = Vec{50, 50} + d * (38 * t);
        for (float side : {-1.f, 1.f}) c.Fill(Line(at, at + Rotate(d, {0, 0}, side * 0.8f) * 10, 7), kOutline);
      }
    }
    // The same geometry with strokes half as wide. A change to the arms or twigs has to be made in
    // both loops.
    for (int i = 0; i < 6; ++i) {
      float a = i * kPi / 3;
      Vec d{std::cos(a), -std::sin(a)};
      c.Fill(Line({50, 50}, Vec{50, 50} + d * 38, 4.5f), Hex(0xbfefff));
      for (float t : {0.55f, 0.8f}) {
        Vec at = Vec{50, 50} + d * (38 * t);
        for (float side : {-1.f, 1.f}) c.Fill(Line(at, at + Rotate(d, {0, 0}, side * 0.8f) * 10, 3.5f), Hex(0xbfefff));
      }
    }
  } else if (has("smoke")) {
    for (int i = 0; i < 9; ++i) {
      float a = i * 2 * kPi / 9;
      Vec p{50 + 28 * std::cos(a), 50 - 28 * std::sin(a)};
      // Puff sizes cycle through 11, 12.5 and 14. Each one is inked on its own, so a later puff
      // overlaps the one before it and the ring looks like a cloud.
      Inked(c, Circle(p, 11 + (i % 3) * 1.5f), Radial({p.x - 3, p.y - 3}, 14, Hex(0xe4e6ea), Hex(0x8a8f99)), 1.6f);
    }
  } else if (has("star") || has("dust")) {
    const Vec at[] = {{40, 44}, {72, 28}, {70, 70}, {24, 76}, {22, 20}};
    // Runs parallel to the centres above: entry i is the radius of star i. Even entries have four
    // points and odd ones five.
    const float r[] = {24, 12, 14, 9, 8};
    for (int i = 0; i < 5; ++i)
      Inked(c, Star(at[i], r[i], r[i] * 0.42f, 4 + (i % 2)), Radial(at[i], r[i], Hex(0xffffff), Hex(0xf2c230)), 1.8f);
  } else {  // sparks and anything new: a trail of sparks
    for (int i = 0; i < 4; ++i) {
      // t goes from 0 to 1, from the lower left to the upper right, and the streaks grow from 5 to
      // 8 wide and from 45 to 90 percent opaque toward the head.
      float t = i / 3.f;
      Vec p{22 + 56 * t, 78 - 56 * t};
      c.Fill(Line({p.x - 10, p.y + 10}, p, 5 + 3 * t), WithAlpha(s.main, 0.45f + 0.45f * t));
    }
    Inked(c, Star({74, 26}, 20, 7, 4), Radial({74, 26}, 20, Hex(0xffffff), s.main), 1.8f);
    Inked(c, Star({36, 56}, 10, 3.5f, 4), Solid(Lighter(s.main, 0.3f)), 1.4f);
  }
}

void DrawCoins(Canvas& c, int amount) {
  // More coins in the pile for a bigger prize: one for 25, six for 1000 and up.
  int count = amount >= 1000 ? 6 : amount >= 500 ? 5 : amount >= 250 ? 4 : amount >= 100 ? 3 : amount >= 50 ? 2 : 1;
  // Where each coin of a pile of n lies, back to front.
  static const std::vector<std::vector<Vec>> piles = {
      {{50, 52}},
      {{38, 58}, {62, 50}},
      {{30, 66}, {70, 66}, {50, 44}},
      {{30, 70}, {70, 70}, {50, 70}, {50, 46}},
      {{28, 72}, {50, 72}, {72, 72}, {39, 50}, {61, 50}},
      {{28, 74}, {50, 74}, {72, 74}, {39, 52}, {61, 52}, {50, 30}},
  };
  // count is between 1 and 6 whatever the amount, so the index stays inside the six piles. An
  // amount of 300 gives four coins; 0 or a negative number gives one.
  const std::vector<Vec>& pile = piles[static_cast<size_t>(count - 1)];
  for (Vec p : pile) {
    // Coins shrink as the pile grows, so the larger piles still fit on the square.
    float r = count == 1 ? 34 : count == 2 ? 24 : 18;
    Inked(c, Circle(p, r), Radial({p.x - r * 0.3f, p.y - r * 0.35f}, r * 1.4f, Hex(0xfff2a8), Hex(0xd08e14)));
    c.Fill(Ring(p, r * 0.72f, r * 0.1f), Hex(0x9a6408, 0.8f));
    c.Fill(Polyline({{p.x - r * 0.32f, p.y - r * 0.34f}, {p.x + r * 0.32f, p.y - r * 0.34f},
                     {p.x - r * 0.32f, p.y + r * 0.34f}, {p.x + r * 0.32f, p.y + r * 0.34f}},
                    r * 0.16f),
           Hex(0x9a6408));
  }
}

void DrawRare(Canvas& c) {
  // A glowing case prize: a gold burst behind a question mark.
  c.Fill(Circle({50, 50}, 48), Radial({50, 50}, 48, Hex(0xffe98a, 0.8f), Hex(0xffe98a, 0.f)));
  Inked(c, Star({50, 50}, 42, 30, 12), Linear({30, 10}, Hex(0xffe98a), {70, 90}, Hex(0xd08e14)));
  c.Fill(Arc({50, 40}, 12, -1.2f, kPi, 8), Hex(0x5c3703));
  // Starts at the point where the arc begins, about (54.4, 51.2), and leads to the stem's foot at
  // (50, 58), so hook and stem read as one stroke.
  c.Fill(Line({50 + 12 * std::cos(-1.2f), 40 - 12 * std::sin(-1.2f)}, {50, 58}, 8), Hex(0x5c3703));
  c.Fill(Circle({50, 70}, 5), Hex(0x5c3703));
}

// The result points into cat and is valid only while cat lives unchanged. On failure it is null
// and error names the key; a later failing call overwrites that text.
const nlohmann::json* List(const nlohmann::json& cat, const char* key, std::string& error) {
  auto it = cat.find(key);
  if (it == cat.end() || !it->is_array()) {
    error = std::string("items catalogue has no list \"") + key + "\"";
    return nullptr;
  }
  return &*it;
}

// A short list or an entry that is not a string gives an empty string, so lists of unequal length
// need no check by the caller.
std::string At(const nlohmann::json& list, size_t i) {
  return i < list.size() && list[i].is_string() ? list[i].get<std::string>() : std::string();
}

}  // namespace

// Returns false with error set if cat is not an object or one of the required lists is missing.
// Sprites are appended, and those added before a later list turns out to be missing stay in out.
bool AddItemSprites(const nlohmann::json& cat, std::vector<Sprite>& out, std::string& error) {
  if (!cat.is_object()) {
    error = "items catalogue is not an object";
    return false;
  }
  auto add = [&](const std::string& name, std::function<void(Canvas&)> draw) {
    // An entry without a picture name adds no sprite; the loops rely on this for gaps in the
    // lists.
    if (!name.empty()) out.push_back({name, 128, 128, std::move(draw)});
  };
  // The three lists are parallel, with picture, model and skin of an item at the same index. The
  // picture list sets the number of items.
  const nlohmann::json *pics = List(cat, "Resimler", error), *models = List(cat, "IsimlerBase", error),
                       *skins = List(cat, "Isimler", error);
  if (!pics || !models || !skins) return false;
  for (size_t i = 0; i < pics->size(); ++i) {
    std::string model = At(*models, i), skin = At(*skins, i);
    Skin s = SkinOf(skin);
    // rfind with position 0 tests for a prefix. Whatever does not start this way is drawn as a
    // knife.
    if (model.rfind("Hand Spinner", 0) == 0) {
      // Model and skin are captured by value, because the locals are gone by the time the sprite
      // is drawn.
      add(At(*pics, i), [model, s](Canvas& c) { DrawSpinner(c, model, s); });
    } else {
      add(At(*pics, i), [model, s](Canvas& c) { DrawKnife(c, model, s); });
    }
  }
  const nlohmann::json *glovePics = List(cat, "ResimlerGlove", error), *gloves = List(cat, "IsimlerEldiven", error);
  const nlohmann::json *capePics = List(cat, "ResimlerCape", error), *capes = List(cat, "IsimlerCape", error);
  const nlohmann::json *fxPics = List(cat, "ResimlerPlayerEffect", error), *fx = List(cat, "IsimlerPlayerEffect", error);
  const nlohmann::json *coinPics = List(cat, "KutuZpResimler", error), *coins = List(cat, "KutuZpler", error);
  if (!glovePics || !gloves || !capePics || !capes || !fxPics || !fx || !coinPics || !coins) return false;
  for (size_t i = 0; i < glovePics->size(); ++i) {
    std::string name = At(*gloves, i);
    // The name serves twice: its words choose the colours here, and DrawGlove checks it for the
    // fingerless cut.
    Skin s = SkinOf(name);
    add(At(*glovePics, i), [name, s](Canvas& c) { DrawGlove(c, name, s); });
  }
  // Entry 0 of capes and effects is "none": the picture says so.
  for (size_t i = 0; i < capePics->size(); ++i) {
    Skin s = SkinOf(At(*capes, i));
    // The test is on the position, not on the name, so the first entry of the list has to stay the
    // empty choice.
    if (i == 0) add(At(*capePics, i), DrawNone);
    else add(At(*capePics, i), [s](Canvas& c) { DrawCape(c, s); });
  }
  for (size_t i = 0; i < fxPics->size(); ++i) {
    std::string name = At(*fx, i);
    Skin s = SkinOf(name);
    if (i == 0) add(At(*fxPics, i), DrawNone);
    else add(At(*fxPics, i), [name, s](Canvas& c) { DrawEffect(c, name, s); });
  }
  for (size_t i = 0; i < coinPics->size(); ++i) {
    // A missing or non-integer amount becomes 0, which DrawCoins shows as a single coin.
    int amount = i < coins->size() && (*coins)[i].is_number_integer() ? (*coins)[i].get<int>() : 0;
    add(At(*coinPics, i), [amount](Canvas& c) { DrawCoins(c, amount); });
  }
  // Unlike the lists above, this entry is a single string and optional: without it the call still
  // succeeds and just adds no rare picture.
  auto rare = cat.find("KutuRareResim");
  if (rare != cat.end() && rare->is_string()) add(rare->get<std::string>(), DrawRare);
  return true;
}

}  // namespace sprites
