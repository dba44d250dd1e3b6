#include "app/mapc/course.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace vn::mapc {

namespace {

constexpr float kDeg = 3.14159265f / 180.f;
// Mass of the player's body in the level shell: a jump rises at JumpForce / mass.
constexpr float kPlayerMass = 8.f;
// A platform at most this long along the way is hopped straight off on landing, so the hop that
// leaves it flies its length and the gap after it.
constexpr float kChained = 6.f;

float Num(const json& s, const char* key, float def, float lo, float hi) {
  if (!s.contains(key)) return def;
  const json& v = s[key];
  if (!v.is_number()) throw MapError(fmt::format("\"{}\" must be a number", key));
  const float f = v.get<float>();
  if (!(f >= lo && f <= hi)) throw MapError(fmt::format("\"{}\" is {}, outside {} to {}", key, f, lo, hi));
  return f;
}

int Count(const json& s, int def, int lo, int hi) {
  return static_cast<int>(std::lround(Num(s, "count", static_cast<float>(def), static_cast<float>(lo), static_cast<float>(hi))));
}

std::string Text(const json& s, const char* key, const std::string& def) {
  if (!s.contains(key)) return def;
  if (!s[key].is_string()) throw MapError(fmt::format("\"{}\" must be a text", key));
  return s[key].get<std::string>();
}

// Lays the course out one platform at a time from where the last one ended.
class Layout {
 public:
  Layout(Course& c, const Tuning& k, float skor) : c_(c), k_(k), skor_(skor) {}

  // Where the next platform's centre goes: `gap` metres past the leading edge of the last one,
  // after turning by `turn` degrees, `climb` metres higher.
  struct Spot {
    float x, y, z, heading;
  };
  Spot Next(float gap, float length, float turn, float climb) const {
    const float h = heading_ + turn;
    const float step = half_ + gap + length / 2.f;
    return {x_ + step * std::sin(h * kDeg), y_ + climb, z_ + step * std::cos(h * kDeg), h};
  }

  // Checks that a hop across `gap` onto a landing `climb` higher can be made at all.
  void CheckHop(float gap, float climb, bool needsChain = true) {
    const float drop = -climb;
    if (k_.Air(drop) <= 0.f || climb > 0.8f * k_.Apex())
      throw MapError(fmt::format("a climb of {:.2f} m is more than a jump can make (it rises {:.2f} m)", climb, k_.Apex()));
    const float hop = k_.HopReach(drop);
    if (gap > 0.9f * hop)
      throw MapError(fmt::format("a gap of {:.2f} m is beyond 90 % of the bunny-hop reach ({:.2f} m)", gap, hop));
    const float chained = gap + (length_ <= kChained ? length_ : 0.f);
    if (needsChain && length_ <= kChained && chained > hop)
      throw MapError(fmt::format("a chained hop off the {:.1f} m landing before it flies {:.2f} m, beyond the "
                                 "bunny-hop reach ({:.2f} m)", length_, chained, hop));
  }

  // Places a platform-like object (already made at `s`) and makes it the last one.
  void Took(const Spot& s, float gap, float width, float length, json obj) {
    c_.gaps.push_back({gap, half_ + gap + length / 2.f, y_ - s.y, section_});
    Set(s, width, length);
    c_.group["children"].push_back(std::move(obj));
  }
  void Set(const Spot& s, float width, float length) {
    x_ = s.x, y_ = s.y, z_ = s.z, heading_ = s.heading, half_ = length / 2.f, length_ = length, width_ = width;
    c_.area.Hold(s.x, s.z, std::hypot(width, length) / 2.f);
    c_.lowest = std::min(c_.lowest, s.y);
    c_.highest = std::max(c_.highest, s.y);
  }

  std::string Name(const std::string& what) { return c_.map + what + std::to_string(n_++); }
  float Gap(const json& s, float defReach, float climb) const {
    if (s.contains("gap")) return Num(s, "gap", 0.f, 0.f, 60.f);
    return Num(s, "reach", defReach, 0.f, 0.9f) * k_.HopReach(-climb);
  }

  Course& c_;
  const Tuning& k_;
  float skor_;
  std::string section_;
  float x_ = 0.f, y_ = 0.f, z_ = 0.f, heading_ = 0.f, half_ = 0.f, length_ = 0.f, width_ = 0.f;
  float thick_ = 1.f;  // how deep the section's platforms reach below their tops
  int n_ = 0;
};

// One hop onto a plain platform.
void Hop(Layout& L, float gap, float width, float length, float turn, float climb) {
  L.CheckHop(gap, climb);
  const auto s = L.Next(gap, length, turn, climb);
  L.Took(s, gap, width, length, Platform(L.Name("Kutu"), s.x, s.y, s.z, width, length, s.heading, L.skor_, L.thick_));
}

// A catch net under the platforms laid since `first`, sending a missed hop back to the first one.
void CatchBelow(Layout& L, size_t first, const Layout::Spot& back) {
  const json& kids = L.c_.group["children"];
  float lo = 1e9f, x0 = 1e9f, x1 = -1e9f, z0 = 1e9f, z1 = -1e9f;
  for (size_t i = first; i < kids.size(); ++i) {
    const json& p = kids[i]["position"];
    const float x = p[0].get<float>(), y = p[1].get<float>(), z = p[2].get<float>();
    lo = std::min(lo, y), x0 = std::min(x0, x), x1 = std::max(x1, x), z0 = std::min(z0, z), z1 = std::max(z1, z);
  }
  if (lo > 1e8f) return;
  const std::string exit = L.Name("Back");
  json e{{"name", exit}, {"position", V(back.x, back.y + 1.f, back.z)}};
  if (back.heading != 0.f) e["euler"] = V(0, back.heading, 0);
  L.c_.extra.push_back(e);
  L.c_.extra.push_back(CatchNet(L.Name("Net"), (x0 + x1) / 2.f, lo - 6.f, (z0 + z1) / 2.f, x1 - x0 + 14.f, z1 - z0 + 14.f,
                                0.f, exit));
}

void Lane(Layout& L, const json& s, bool bend) {
  const int count = Count(s, bend ? 3 : 4, 1, 40);
  const float width = Num(s, "width", 3.f, 1.f, 20.f), length = Num(s, "length", 3.f, 1.f, 30.f);
  const float climb = Num(s, "climb", 0.f, -10.f, 10.f);
  const float turn = Num(s, "turn", 0.f, -270.f, 270.f), zigzag = Num(s, "zigzag", 0.f, 0.f, 80.f);
  if (bend && std::fabs(turn) < 30.f) throw MapError("a bend turns at least 30 degrees (\"turn\")");
  const size_t first = L.c_.group["children"].size();
  const Layout::Spot back{L.x_, L.y_, L.z_, L.heading_};
  for (int i = 0; i < count; ++i) {
    const float gap = L.Gap(s, bend ? 0.5f : 0.6f, climb);
    float t = turn / static_cast<float>(count);
    if (zigzag > 0.f) t += (i % 2 ? -zigzag : zigzag) * (i == 0 ? 0.5f : 1.f);
    Hop(L, gap, width, length, t, climb);
  }
  if (s.value("catch", false)) CatchBelow(L, first, back);
}

void Runup(Layout& L, const json& s) {
  const float length = Num(s, "length", 16.f, 6.f, 80.f), width = Num(s, "width", 6.f, 3.f, 30.f);
  // The start stands 3 m from the pad's back, so a player hops along it before the first gap.
  const Layout::Spot at{0.f, 0.f, length / 2.f - 3.f, 0.f};
  L.Set(at, width, length);
  L.c_.group["children"].push_back(Platform(L.c_.map + "Pad", at.x, 0.f, at.z, width, length, 0.f, L.skor_, L.thick_));
}

void LongJump(Layout& L, const json& s) {
  const float run = Num(s, "run", 12.f, 6.f, 60.f), land = Num(s, "land", 6.f, 3.f, 20.f);
  const float drop = Num(s, "drop", 0.f, -3.f, 30.f);
  // The runway is reached by a short hop; it is hopped along, and the jump is made off its end.
  Hop(L, Num(s, "approach", 2.f, 0.5f, 8.f), Num(s, "width", 4.f, 2.f, 20.f), run, 0.f, 0.f);
  const float gap = s.contains("gap") ? Num(s, "gap", 0.f, 0.f, 60.f) : Num(s, "reach", 0.75f, 0.2f, 0.9f) * L.k_.HopReach(drop);
  Hop(L, gap, land, land, Num(s, "turn", 0.f, -90.f, 90.f), -drop);
  if (s.value("catch", false)) CatchBelow(L, L.c_.group["children"].size() - 2, {L.x_, L.y_, L.z_, L.heading_});
}

void Pads(Layout& L, const json& s) {
  const int count = Count(s, 1, 1, 10);
  const float rise = Num(s, "rise", 5.f, 1.f, 30.f), size = Num(s, "size", 3.f, 2.f, 10.f);
  const float land = Num(s, "land", 4.f, 2.f, 20.f), gap = Num(s, "gap", 2.f, 0.5f, 8.f);
  const float g = L.k_.gravity;
  // Launched straight up at v, a body rises v^2 / 2g: the pad clears the rise with 2 m to spare.
  const float power = std::sqrt(2.f * g * (rise + 2.f));
  for (int i = 0; i < count; ++i) {
    Layout::Spot p = L.Next(gap, size, 0.f, 0.f);
    L.CheckHop(gap, 0.f);
    L.Took(p, gap, size, size, JumpPad(L.Name("Pad"), p.x, p.y, p.z, size, p.heading, power));
    const float up = Num(s, "landGap", 1.5f, 0.5f, 6.f);
    const auto q = L.Next(up, land, 0.f, rise);
    L.Took(q, up, land, land, Platform(L.Name("Kutu"), q.x, q.y, q.z, land, land, q.heading, L.skor_, L.thick_));
  }
}

void MoverSection(Layout& L, const json& s) {
  const float travel = Num(s, "travel", 10.f, 3.f, 60.f), period = Num(s, "period", 6.f, 2.f, 30.f);
  const float width = Num(s, "width", 4.f, 2.f, 12.f), length = Num(s, "length", 4.f, 2.f, 12.f);
  const float gap = Num(s, "gap", std::min(2.5f, 0.6f * L.k_.WalkReach(0.f)), 0.5f, 10.f);
  L.CheckHop(gap, 0.f);
  const auto m = L.Next(gap, length, 0.f, 0.f);
  const float dx = std::sin(m.heading * kDeg), dz = std::cos(m.heading * kDeg);
  L.Took(m, gap, width, length, Mover(L.Name("Mover"), m.x, m.y, m.z, width, length, m.heading, dx, dz, travel, period, L.skor_));
  // The area covers the whole shuttle; the next platform lies a gap past its far end.
  const Layout::Spot far{m.x + dx * travel, m.y, m.z + dz * travel, m.heading};
  L.Set(far, width, length);
  const float off = Num(s, "offGap", gap, 0.5f, 10.f);
  const float land = Num(s, "land", 5.f, 2.f, 20.f);
  Hop(L, off, land, land, 0.f, 0.f);
}

void Teleport(Layout& L, const json& s) {
  const float distance = Num(s, "distance", 30.f, 8.f, 400.f), rise = Num(s, "rise", 0.f, -40.f, 60.f);
  const float size = Num(s, "size", 5.f, 3.f, 20.f), turn = Num(s, "turn", 0.f, -180.f, 180.f);
  const float gap = Num(s, "gap", 2.f, 0.5f, 8.f);
  Hop(L, gap, size, size, 0.f, 0.f);
  // The frame stands across the platform's far edge; running into it sends the player on.
  const float fx = L.x_ + (L.half_ - 0.5f) * std::sin(L.heading_ * kDeg), fz = L.z_ + (L.half_ - 0.5f) * std::cos(L.heading_ * kDeg);
  const std::string exit = L.Name("Exit");
  L.c_.group["children"].push_back(Teleporter(L.Name("Teleporter"), fx, L.y_, fz, L.heading_, size, exit));
  const auto e = L.Next(distance, size, turn, rise);
  // The exit stands near the back of the far platform, facing on.
  const float back = size / 2.f - 1.f;
  json ex{{"name", exit},
          {"position", V(e.x - back * std::sin(e.heading * kDeg), e.y + 1.f, e.z - back * std::cos(e.heading * kDeg))}};
  if (e.heading != 0.f) ex["euler"] = V(0, e.heading, 0);
  L.c_.extra.push_back(ex);
  // A teleport is no hop: it does not count among the gaps.
  L.Set(e, size, size);
  L.c_.group["children"].push_back(Platform(L.Name("Kutu"), e.x, e.y, e.z, size, size, e.heading, L.skor_, L.thick_));
}

void GateSection(Layout& L, const json& s) {
  const float size = Num(s, "size", 6.f, 3.f, 20.f), gap = Num(s, "gap", 2.f, 0.5f, 8.f);
  const int countdown = static_cast<int>(Num(s, "countdown", 8.f, 1.f, 120.f));
  Hop(L, gap, size, size, Num(s, "turn", 0.f, -90.f, 90.f), 0.f);
  const float fx = L.x_ + (L.half_ - 0.3f) * std::sin(L.heading_ * kDeg), fz = L.z_ + (L.half_ - 0.3f) * std::cos(L.heading_ * kDeg);
  L.c_.group["children"].push_back(Gate(L.Name("Gate"), fx, L.y_, fz, L.heading_, size, countdown));
}

void Traps(Layout& L, const json& s) {
  if (!s.contains("kinds") || !s["kinds"].is_array() || s["kinds"].empty())
    throw MapError("a trap gauntlet lists its traps in \"kinds\" (blade, piston, walls, dropfloor)");
  const std::string effect = Text(s, "effect", "Kill");
  if (effect != "Kill" && effect != "Push") throw MapError("\"effect\" is Kill or Push");
  const float size = Num(s, "size", 4.f, 2.5f, 12.f);
  const size_t first = L.c_.group["children"].size();
  const Layout::Spot back{L.x_, L.y_, L.z_, L.heading_};
  for (const json& kind : s["kinds"]) {
    if (!kind.is_string()) throw MapError("\"kinds\" holds texts");
    const std::string k = kind.get<std::string>();
    if (k != "blade" && k != "piston" && k != "walls" && k != "dropfloor")
      throw MapError(fmt::format("unknown trap \"{}\" (blade, piston, walls, dropfloor)", k));
    Hop(L, L.Gap(s, 0.45f, 0.f), size, size, Num(s, "turn", 0.f, -90.f, 90.f), Num(s, "climb", 0.f, -5.f, 5.f));
    const int idx = static_cast<int>(L.c_.trapNames.size());
    const std::string trap = L.c_.map + "Trap" + std::to_string(idx), plate = trap + "Plate";
    const json at = V(L.x_, L.y_, L.z_);
    json& platform = L.c_.group["children"].back();
    if (k == "blade") L.c_.traps.push_back(Blade(trap, at, L.heading_, size, effect));
    if (k == "piston") L.c_.traps.push_back(Piston(trap, at, L.heading_, size, effect));
    if (k == "walls") L.c_.traps.push_back(Walls(trap, at, L.heading_, size, effect));
    if (k == "dropfloor") {
      MakeDropFloor(platform);
      L.c_.traps.push_back(json{{"name", trap}, {"position", at},
                                {"components", json::array({TrapComp("Solid", platform["name"].get<std::string>())})}});
    }
    L.c_.traps.push_back(TrapPlate(plate, V(L.x_, L.y_ + 0.5f, L.z_), L.heading_, size, trap, idx));
    L.c_.trapNames.push_back(trap);
    L.c_.plateNames.push_back(plate);
  }
  if (s.value("catch", false)) CatchBelow(L, first, back);
}

void Drop(Layout& L, const json& s) {
  const float height = Num(s, "height", 6.f, 1.f, 60.f), size = Num(s, "size", 5.f, 2.f, 20.f);
  const float gap = s.contains("gap") ? Num(s, "gap", 0.f, 0.f, 60.f) : Num(s, "reach", 0.5f, 0.f, 0.9f) * L.k_.HopReach(height);
  Hop(L, gap, size, size, Num(s, "turn", 0.f, -90.f, 90.f), -height);
}

void Climb(Layout& L, const json& s) {
  const int count = Count(s, 3, 1, 20);
  const float rise = Num(s, "rise", 0.5f * L.k_.Apex(), 0.1f, 20.f), size = Num(s, "size", 3.f, 1.5f, 12.f);
  for (int i = 0; i < count; ++i)
    Hop(L, Num(s, "gap", 1.5f, 0.3f, 10.f), size, size, Num(s, "turn", 0.f, -270.f, 270.f) / static_cast<float>(count), rise);
}

void Rest(Layout& L, const json& s) {
  const float size = Num(s, "size", 8.f, 3.f, 40.f);
  Hop(L, L.Gap(s, 0.2f, 0.f), Num(s, "width", size, 3.f, 40.f), size, Num(s, "turn", 0.f, -180.f, 180.f),
      Num(s, "climb", 0.f, -10.f, 10.f));
}

// A chain of surf ramps. Each is a wedge along the way, ridden on a face; its far end lies lower,
// so a rider gains speed along it. A transfer is a jump off a ramp's end to the next one, on the
// same face's line or across to the opposite face.
void Surf(Layout& L, const json& s) {
  if (!s.contains("ramps") || !s["ramps"].is_array() || s["ramps"].empty())
    throw MapError("a surf stage lists its ramps in \"ramps\"");
  float rideY = L.y_ + 1.f;  // the height a rider comes off the last surface at
  float lateral = 0.f;       // sideways offset of the ramp line from the way, metres
  float side = 1.f;          // the face ridden: +1 right of the ridge, -1 left
  int n = 0;
  for (const json& r : s["ramps"]) {
    if (!r.is_object()) throw MapError("each ramp is an object");
    const float length = Num(r, "length", 60.f, 50.f, 300.f), angle = Num(r, "angle", 50.f, 40.f, 65.f);
    const float width = Num(r, "width", 4.f, 2.5f, 10.f), fall = Num(r, "fall", length * 0.15f, 0.f, length * 0.5f);
    const float gap = Num(r, "gap", n == 0 ? 4.f : 6.f, 1.f, 30.f), turn = Num(r, "turn", 0.f, -45.f, 45.f);
    const std::string how = Text(r, "transfer", "same");
    if (how != "same" && how != "opposite") throw MapError("\"transfer\" is same or opposite");
    const float tall = width * std::tan(angle * kDeg);
    // Across: the next ridge sits a width further out, so the rider lands on its other face.
    if (n > 0 && how == "opposite") lateral += side * width, side = -side;
    const float drop = Num(r, "drop", 2.f, 0.f, 40.f);
    auto c = L.Next(gap, length, turn, 0.f);
    // The near end's ridge stays below the rider, so a ramp is met on a face, never on its end.
    c.y = std::min(L.y_ - drop, rideY - 1.f - tall - fall / 2.f);
    const float ox = std::cos(c.heading * kDeg) * lateral, oz = -std::sin(c.heading * kDeg) * lateral;
    L.c_.gaps.push_back({gap, 0.f, 0.f, "surf"});
    L.c_.group["children"].push_back(
        Ramp(L.Name("Ramp"), V(c.x + ox, c.y, c.z + oz), c.heading, width, angle, length, fall, L.skor_));
    L.Set(c, 2.f * width, length);
    L.c_.area.Hold(c.x + ox, c.z + oz, std::hypot(width, length / 2.f));
    L.c_.lowest = std::min(L.c_.lowest, c.y - fall);
    rideY = c.y - fall / 2.f + tall * 0.5f;
    L.y_ = c.y - fall / 2.f;
    ++n;
  }
  // The stage ends on a platform below the last ramp's end, on the rider's line.
  const float land = Num(s, "land", 8.f, 4.f, 30.f);
  auto e = L.Next(Num(s, "landGap", 6.f, 1.f, 30.f), land, 0.f, 0.f);
  e.y = rideY - 3.f;
  const float line = lateral + side * 0.5f * Num(s["ramps"].back(), "width", 4.f, 2.5f, 10.f);
  const float ox = std::cos(e.heading * kDeg) * line, oz = -std::sin(e.heading * kDeg) * line;
  e.x += ox, e.z += oz;
  L.Set(e, land, land);
  L.c_.group["children"].push_back(Platform(L.Name("Kutu"), e.x, e.y, e.z, land, land, e.heading, L.skor_));
}

}  // namespace

float Tuning::Rise() const { return jump / kPlayerMass; }
float Tuning::Apex() const { return Rise() * Rise() / (2.f * gravity); }
float Tuning::Air(float drop) const {
  const float dv = Rise(), disc = dv * dv + 2.f * gravity * drop;
  if (disc < 0.f || gravity <= 0.f) return 0.f;
  return (dv + std::sqrt(disc)) / gravity;
}

void Area::Hold(float x, float z, float reach) {
  x0 = std::min(x0, x - reach), x1 = std::max(x1, x + reach);
  z0 = std::min(z0, z - reach), z1 = std::max(z1, z + reach);
}

Course Build(const std::string& map, const json& course, const Tuning& k, float skor, bool finish, float thickness) {
  Course c;
  c.map = map;
  c.finish = finish;
  c.group = json{{"name", map + "Kutular"}, {"tag", "kutular"}, {"children", json::array()}};
  if (!course.is_array() || course.empty()) throw MapError("\"course\" must be a list of sections");
  Layout L(c, k, skor);
  int i = 0;
  for (const json& s : course) {
    const std::string type = s.is_object() && s.contains("section") && s["section"].is_string()
                                 ? s["section"].get<std::string>() : std::string();
    try {
      if (type.empty()) throw MapError("each section is an object with a \"section\" type");
      if ((i == 0) != (type == "runup"))
        throw MapError(i == 0 ? "a course starts with its \"runup\"" : "only the first section is a \"runup\"");
      L.section_ = type;
      L.thick_ = s.is_object() ? Num(s, "thickness", thickness, 0.3f, 200.f) : thickness;
      if (type == "runup") Runup(L, s);
      else if (type == "lane") Lane(L, s, false);
      else if (type == "bend") Lane(L, s, true);
      else if (type == "longjump") LongJump(L, s);
      else if (type == "pads") Pads(L, s);
      else if (type == "mover") MoverSection(L, s);
      else if (type == "teleport") Teleport(L, s);
      else if (type == "gate") GateSection(L, s);
      else if (type == "traps") Traps(L, s);
      else if (type == "drop") Drop(L, s);
      else if (type == "climb") Climb(L, s);
      else if (type == "rest") Rest(L, s);
      else if (type == "surf") Surf(L, s);
      else throw MapError(fmt::format("unknown section type \"{}\"", type));
    } catch (const MapError& e) {
      throw MapError(fmt::format("section {} ({}): {}", i, type.empty() ? "?" : type, e.what()));
    }
    c.sections.push_back(type);
    ++i;
  }
  c.endX = L.x_, c.endY = L.y_, c.endZ = L.z_, c.endHeading = L.heading_, c.endHalf = L.half_, c.endWidth = L.width_;
  if (finish) {
    L.section_ = "finish";
    const auto e = L.Next(2.f, 8.f, 0.f, 0.f);
    L.Took(e, 2.f, 8.f, 8.f, Platform(map + "EndPad", e.x, e.y, e.z, 8.f, 8.f, e.heading, 0.f));
    c.extra.push_back(Finish(map, e.x, e.y, e.z));
  }
  return c;
}

}  // namespace vn::mapc
