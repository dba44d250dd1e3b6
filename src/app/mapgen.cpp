// velonaut-mapgen: writes the map scene documents from fixed seeds.
//
//   velonaut-mapgen [--data DIR]      (DIR defaults to "data"; documents go to DIR/scenes/)
//
// Every map is a course of platforms (or surf ramps) laid along a winding path. What makes one map
// feel unlike another is its recipe: gap between platforms, climb per hop, how sharply the path
// turns, platform size, ramp angle and the physics tuning. Each recipe is drawn from a seed derived
// from the map's name, so running the tool again writes the same documents byte for byte; the
// documents are committed and the game never needs this tool.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "state/enums.h"
#include "state/game_state.h"

namespace vn {
namespace {

using json = nlohmann::ordered_json;

// A small generator of its own so the documents do not depend on the game's random stream.
struct MapRng {
  uint64_t s;
  explicit MapRng(std::string_view name) : s(1469598103934665603ull) {
    for (char c : name) s = (s ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  uint64_t Next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  float Range(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Next() >> 40) / 16777216.f; }
  int Int(int lo, int hiExclusive) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hiExclusive - lo)); }
};

// Two decimals (three for the air cut) keep the documents readable and stable.
double R2(float v) { return std::round(static_cast<double>(v) * 100.0) / 100.0; }
double R3(float v) { return std::round(static_cast<double>(v) * 1000.0) / 1000.0; }
json V(float x, float y, float z) { return json::array({R2(x), R2(y), R2(z)}); }

// Mass of the player's body in the level shell: a jump rises at JumpForce / mass.
constexpr float kPlayerMass = 8.f;

// How a course is laid out and how it plays.
struct Recipe {
  int platforms = 12;
  float gapMin = 3.f, gapMax = 6.f;      // edge-to-edge distance between platforms
  float climbMin = -0.5f, climbMax = 0.8f;
  float turnMax = 20.f;                  // degrees the path may bend per platform
  float sizeMin = 3.f, sizeMax = 5.f;
  float skor = 1.f;                      // score multiplier of the surfaces
  // Physics tuning.
  float bunnyMax = 15.f, jumpForce = 40.f, gravity = 10.f, airCut = 0.98f, groundMax = 7.f;
  bool surf = false;
  float rampAngle = 50.f;                // surf ramp side angle, degrees from horizontal
};

// No step may climb more than about half of what a jump rises, or the course cannot be played.
void KeepClimbsJumpable(Recipe& k) {
  const float rise = k.jumpForce / kPlayerMass;
  k.climbMax = std::min(k.climbMax, 0.5f * rise * rise / (2.f * k.gravity));
}

Recipe Draw(MapRng& r, bool surf) {
  Recipe k;
  k.platforms = r.Int(8, 18);
  k.gapMin = r.Range(2.5f, 4.f);
  k.gapMax = k.gapMin + r.Range(1.f, 3.5f);
  k.climbMin = r.Range(-1.2f, 0.f);
  k.climbMax = r.Range(0.2f, 1.0f);
  // How sharply the path may bend per platform; a ramp is left at speed along its own line, so the
  // next one may bend away only so far.
  const float bendDraw = r.Range(0.f, 1.f);
  k.turnMax = surf ? std::min(45.f * bendDraw, 15.f) : 30.f * bendDraw;
  k.sizeMin = r.Range(2.5f, 4.f);
  k.sizeMax = k.sizeMin + r.Range(0.5f, 3.f);
  k.skor = static_cast<float>(r.Int(1, 4));
  k.bunnyMax = r.Range(13.f, 19.f);
  k.jumpForce = r.Range(36.f, 46.f);
  k.gravity = r.Range(9.f, 12.f);
  k.airCut = r.Range(0.96f, 0.995f);
  k.groundMax = r.Range(6.f, 8.f);
  k.surf = surf;
  k.rampAngle = r.Range(42.f, 62.f);
  KeepClimbsJumpable(k);
  if (surf) k.platforms = r.Int(5, 10);
  return k;
}

json Comp(const char* type) { return json{{"type", type}}; }

json Fizik(const std::string& name, const Recipe& k, bool withApplier) {
  json cfg = Comp("LevelFizikConfig");
  cfg["SurfModeAnim"] = k.surf;
  cfg["SurfModeFizik"] = k.surf;
  cfg["BunnyMaxHiz"] = R2(k.bunnyMax);
  cfg["SurfMaxHiz"] = R2(k.bunnyMax + 6.f);
  cfg["BunnyMaxHizTap"] = R2(k.bunnyMax + 4.f);
  cfg["SurfSlideMaxSpeed"] = R2(k.surf ? 10.f + k.rampAngle / 6.f : 12.f);
  cfg["JumpForce"] = R2(k.jumpForce);
  cfg["Gravity"] = R2(k.gravity);
  cfg["HavadaGazKesme"] = R3(k.airCut);
  cfg["YerdeMaxHiz"] = R2(k.groundMax);
  json comps = json::array({cfg});
  if (withApplier) {
    json lf = Comp("LevelFizik");
    lf["levelFizik"] = name;
    comps.push_back(lf);
  }
  return json{{"name", name}, {"components", comps}};
}

json Box(const std::string& name, json pos, json size, const char* tag = nullptr) {
  json o{{"name", name}, {"position", pos}};
  if (tag) o["tag"] = tag;
  json box = Comp("BoxCollider");
  box["size"] = size;
  o["components"] = json::array({box});
  return o;
}

json Finish(const std::string& map, float x, float y, float z) {
  json o{{"name", map + "Finish"}, {"position", V(x, y + 1.5f, z)}};
  json box = Comp("BoxCollider");
  box["isTrigger"] = true;
  box["size"] = V(4, 3, 4);
  o["components"] = json::array({box, Comp("LevelSonu")});
  return o;
}

// A wedge along z: both faces slope at `angle`; the player slides on either side.
json Ramp(const std::string& name, json pos, float halfWidth, float angleDeg, float length, float skor) {
  const float h = halfWidth * std::tan(angleDeg * 3.14159265f / 180.f);
  const float l = length / 2.f;
  json pts = json::array();
  for (float z : {-l, l}) {
    pts.push_back(V(-halfWidth, 0, z));
    pts.push_back(V(0, h, z));
    pts.push_back(V(halfWidth, 0, z));
  }
  json cc = Comp("ConvexCollider");
  cc["points"] = pts;
  json sc = Comp("ScoreCollision");
  sc["SkorCarpani"] = skor;
  return json{{"name", name}, {"tag", "surfslide"}, {"position", pos}, {"components", json::array({cc, sc})}};
}

// The theme table (data/map_themes.json): how each map looks, by the name of its root.
json& Themes() {
  static json table;
  return table;
}

// The MapTheme component the table gives the map rooted at `root`; null when it gives none. Looks
// only: a theme never moves, adds or reorders anything a run plays on, so recordings still match.
json ThemeFor(const std::string& root) {
  const json& t = Themes();
  if (!t.contains("maps") || !t["maps"].contains(root)) {
    std::fprintf(stderr, "velonaut-mapgen: warning: map_themes.json has no theme for %s\n", root.c_str());
    return nullptr;
  }
  const std::string palette = t["maps"][root].get<std::string>();
  if (!t.contains("themes") || !t["themes"].contains(palette)) {
    std::fprintf(stderr, "velonaut-mapgen: warning: map_themes.json names an unknown theme %s for %s\n",
                 palette.c_str(), root.c_str());
    return nullptr;
  }
  json c = Comp("MapTheme");
  c["palette"] = palette;
  for (auto& [field, value] : t["themes"][palette].items()) c[field] = value;
  return c;
}

// Lowest height a surface may have: the shell's fall check (-5) with room for a missed hop.
constexpr float kLowestSurface = 2.f;

// Ground plan of a map (x and z), for sizing its death floor.
struct Area {
  float x0 = 0.f, x1 = 0.f, z0 = 0.f, z1 = 0.f;
  // Grows to hold a piece centred at (x, z) that reaches `reach` from its centre in any direction.
  void Hold(float x, float z, float reach) {
    x0 = std::min(x0, x - reach), x1 = std::max(x1, x + reach);
    z0 = std::min(z0, z - reach), z1 = std::max(z1, z + reach);
  }
  bool Overlaps(const Area& o) const { return x0 < o.x1 && o.x0 < x1 && z0 < o.z1 && o.z0 < z1; }
};

// How far a death floor reaches past the map it lies under: a player who leaves the map at full
// speed (about 25 m/s on a surf map) falls some 20 m to it, which takes about two seconds.
constexpr float kFloorMargin = 60.f;

struct Built {
  json root;            // the map's root object
  float rootY = 0.f;    // height the root ended up at
  std::string start;    // name of its start point
  float lowest = 0.f;   // lowest surface, for the death floor
  std::vector<json> tops;  // platform tops, relative to the root
  std::vector<float> topSize, topHeading;  // edge length and heading of the platform of each top
  std::string name;
  Area floor;           // the death floor's ground plan, in the scene's coordinates
};

// Lays out one map under a root object at `origin`. Platforms sit in a child group tagged "kutular";
// the start point stands on the first platform and the finish on the last.
Built Course(const std::string& map, const Recipe& k, MapRng& r, float ox, float oy, float oz, bool finish) {
  Built b;
  b.name = map;
  Area area;  // everything the map is made of, relative to its root
  json group{{"name", map + "Kutular"}, {"tag", "kutular"}, {"children", json::array()}};
  json extra = json::array();
  // The launch pad is a run-up: the start stands near its back, so a player can hop along it and
  // build speed before the first gap.
  constexpr float kPadBack = 3.f, kPadFront = 13.f;
  float x = 0.f, y = 0.f, z = 0.f, heading = 0.f, prevHalf = kPadFront;
  float rideY = 0.f;  // surf: the height a rider comes off the last surface at
  b.lowest = 0.f;
  area.Hold(0.f, 0.f, 0.f);
  area.Hold(0.f, (kPadFront - kPadBack) / 2.f, std::hypot(3.f, (kPadFront + kPadBack) / 2.f));
  group["children"].push_back(
      [&] {
        json o = Box(map + "Pad", V(0, -0.5f, (kPadFront - kPadBack) / 2.f), V(6, 1, kPadFront + kPadBack));
        json sc = Comp("ScoreCollision");
        sc["SkorCarpani"] = k.skor;
        o["components"].push_back(sc);
        return o;
      }());
  for (int i = 0; i < k.platforms; ++i) {
    const float size = r.Range(k.sizeMin, k.sizeMax);
    const float half = k.surf ? 3.f : size / 2.f;
    // Surf: the gap from one ramp's end to the next one's start is short, or a rider drops below it.
    const float gap = k.surf ? r.Range(3.f, 6.f) : r.Range(k.gapMin, k.gapMax);
    const float bend = r.Range(-k.turnMax, k.turnMax);
    if (i > 0) heading += bend;  // the first gap lies straight ahead of the run-up
    const float length = k.surf ? r.Range(18.f, 30.f) : 0.f;
    const float step = prevHalf + gap + (k.surf ? length / 2.f : half);
    x += step * std::sin(heading * 3.14159265f / 180.f);
    z += step * std::cos(heading * 3.14159265f / 180.f);
    if (k.surf) {
      const float drop = r.Range(2.f, 5.f);  // surf courses fall away: speed comes from the slopes
      const float width = 3.f + r.Range(0.f, 2.f);
      const float angle = k.rampAngle + r.Range(-4.f, 4.f);
      const float tall = width * std::tan(angle * 3.14159265f / 180.f);
      // The ridge stays below the height a rider arrives at, so a ramp is met on a face, never on
      // its end; a rider then holds about half its height.
      y = std::min(y - drop, rideY - 1.f - tall);
      rideY = y + tall * 0.5f;
      area.Hold(x, z, std::hypot(width, length / 2.f));
      json ramp = Ramp(map + "Ramp" + std::to_string(i), V(x, y, z), width, angle, length, k.skor);
      ramp["euler"] = V(0, heading, 0);
      group["children"].push_back(ramp);
      prevHalf = length / 2.f;
    } else {
      y += r.Range(k.climbMin, k.climbMax);
      area.Hold(x, z, size * 0.7072f);  // half the diagonal: the platform may be turned any way
      json o = Box(map + "Kutu" + std::to_string(i), V(x, y - 0.5f, z), V(size, 1, size));
      o["euler"] = V(0, heading, 0);
      json sc = Comp("ScoreCollision");
      sc["SkorCarpani"] = k.skor;
      o["components"].push_back(sc);
      group["children"].push_back(o);
      b.tops.push_back(V(x, y, z));
      b.topSize.push_back(size);
      b.topHeading.push_back(heading);
      prevHalf = half;
    }
    b.lowest = std::min(b.lowest, y);
  }
  // Landing pad and finish.
  {
    const float step = prevHalf + (k.surf ? 8.f : k.gapMin) + 3.f;
    x += step * std::sin(heading * 3.14159265f / 180.f);
    z += step * std::cos(heading * 3.14159265f / 180.f);
    if (k.surf) y -= 2.f;
    area.Hold(x, z, 4.f);
    group["children"].push_back(Box(map + "EndPad", V(x, y - 0.5f, z), V(8, 1, 8)));
    if (finish) extra.push_back(Finish(map, x, y, z));
  }
  b.start = map + "Start";
  // The shell's fall check reads any height below -5 as a fall, so a course that drops below its
  // start is raised until its lowest surface clears that with room to spare.
  b.rootY = oy + std::max(0.f, kLowestSurface - (oy + b.lowest));
  json root{{"name", map}, {"position", V(ox, b.rootY, oz)}};
  if (json theme = ThemeFor(map); !theme.is_null()) root["components"] = json::array({theme});
  root["children"] = json::array();
  root["children"].push_back(json{{"name", b.start}, {"tag", "spawn"}, {"position", V(0, 1, 0)}});
  root["children"].push_back(group);
  for (auto& e : extra) root["children"].push_back(e);
  // The death floor lies under this map only: maps that share a scene must not catch each other's
  // falls, and a fall must meet one floor.
  const float cx = (area.x0 + area.x1) / 2.f, cz = (area.z0 + area.z1) / 2.f;
  const float sx = area.x1 - area.x0 + 2.f * kFloorMargin, sz = area.z1 - area.z0 + 2.f * kFloorMargin;
  root["children"].push_back(Box(map + "Zemin", V(cx, b.lowest - 20.f, cz), V(sx, 1, sz), "zemin"));
  // The floor as written (two decimals), in the scene's coordinates.
  const double fx = ox + R2(cx), fz = oz + R2(cz), hx = R2(sx) / 2, hz = R2(sz) / 2;
  b.floor = Area{static_cast<float>(fx - hx), static_cast<float>(fx + hx), static_cast<float>(fz - hz),
                 static_cast<float>(fz + hz)};
  b.root = root;
  return b;
}

// Maps that share a scene lie apart, each over its own death floor; says which ones do not.
bool FloorsApart(const std::vector<Built>& maps, const std::string& scene) {
  bool ok = true;
  for (size_t a = 0; a < maps.size(); ++a)
    for (size_t b = a + 1; b < maps.size(); ++b)
      if (maps[a].floor.Overlaps(maps[b].floor)) {
        std::fprintf(stderr, "velonaut-mapgen: %s: the death floors of %s and %s overlap\n", scene.c_str(),
                     maps[a].name.c_str(), maps[b].name.c_str());
        ok = false;
      }
  return ok;
}

json Manager(const char* type, const char* field, json value) {
  json c = Comp(type);
  c[field] = value;
  return c;
}

json Doc(const std::string& comment, json objects) {
  return json{{"comment", comment}, {"objects", objects}};
}

bool Write(const std::filesystem::path& dir, const std::string& name, const json& doc) {
  std::ofstream out(dir / (name + ".json"));
  out << doc.dump(1) << "\n";
  if (!out) {
    std::fprintf(stderr, "velonaut-mapgen: cannot write %s\n", (dir / (name + ".json")).string().c_str());
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- traps
//
// A death run's traps stand on every third platform after the first. Each is sprung by a plate that
// covers its platform's top, so landing there sets it off, and each gives a player who keeps moving
// time to leave before it strikes (a clear wind-up first, the danger after). What a trap's parts do
// to the player is the Trap's `effect`: Kill (the parts are death floors), Push (a moving part throws
// the player) or Solid (the part only moves: a floor that drops away). Red parts kill, orange ones
// push or fall away.

enum class TrapKind { Blade, Piston, DropFloor, Walls };

struct TrapPlan {
  TrapKind kind;
  const char* effect;  // "Kill" or "Push"; a drop floor is always "Solid"
};

// Which traps each death run has, taken in turn along its course.
std::vector<TrapPlan> TrapPlans(const std::string& scene) {
  using K = TrapKind;
  if (scene == "gameEztrap") return {{K::Piston, "Push"}, {K::Blade, "Push"}};
  if (scene == "gameArena") return {{K::Blade, "Kill"}, {K::Piston, "Push"}};
  if (scene == "gameSkyscraper") return {{K::DropFloor, "Solid"}, {K::Walls, "Push"}};
  if (scene == "gameDanger") return {{K::Blade, "Kill"}, {K::DropFloor, "Solid"}, {K::Piston, "Kill"}};
  if (scene == "gameSquare") return {{K::Piston, "Push"}, {K::Walls, "Kill"}};
  if (scene == "gameDontFall") return {{K::DropFloor, "Solid"}, {K::Piston, "Push"}};
  if (scene == "gameMagma") return {{K::DropFloor, "Solid"}, {K::Blade, "Kill"}};
  if (scene == "gamePool") return {{K::Piston, "Push"}, {K::Walls, "Push"}};
  return {{K::Blade, "Kill"}, {K::DropFloor, "Solid"}, {K::Piston, "Push"}, {K::Walls, "Kill"}};
}

json DangerColor(const std::string& effect) {
  return effect == "Kill" ? json::array({0.85, 0.08, 0.05}) : json::array({1.0, 0.55, 0.0});
}

// A moving part: a solid box with its own kinematic body and a renderer in the danger colour.
json Part(const std::string& name, json pos, json size, const std::string& effect) {
  json o = Box(name, pos, size);
  json rb = Comp("Rigidbody");
  rb["isKinematic"] = true;
  rb["useGravity"] = false;
  o["components"].push_back(rb);
  json mr = Comp("MeshRenderer");
  mr["size"] = size;
  mr["color"] = DangerColor(effect);
  o["components"].push_back(mr);
  return o;
}

// A look without a collider (a pivot, a housing).
json Look(const std::string& name, json pos, json size) {
  json mr = Comp("MeshRenderer");
  mr["size"] = size;
  mr["color"] = json::array({0.25, 0.25, 0.28});
  return json{{"name", name}, {"position", pos}, {"components", json::array({mr})}};
}

json Key(float t, float x, float y, float z) { return json::array({R2(t), R2(x), R2(y), R2(z)}); }

json Track(const std::string& path, const char* property, const char* interpolation, json keys) {
  return json{{"path", path}, {"property", property}, {"interpolation", interpolation}, {"keys", keys}};
}

json TrapAnimator(const char* controller, const char* clipName, float length, json tracks) {
  json anim = Comp("Animator");
  anim["controller"] = controller;
  anim["defaultState"] = clipName;
  anim["clips"] = json::array({json{{"name", clipName}, {"length", length}, {"loop", "Once"}, {"tracks", tracks}}});
  return anim;
}

json TrapComp(const std::string& effect, const std::string& animOf = "") {
  json t = Comp("Trap");
  t["effect"] = effect;
  if (!animOf.empty()) t["anim"] = animOf;
  return t;
}

// A pendulum hung 5 m over the platform, resting out to one side; it pulls back, then sweeps across
// the landing twice (first across about 1 s after it is sprung) and comes to rest again.
json Blade(const std::string& name, json pos, float heading, float size, const std::string& effect) {
  constexpr float kPivot = 5.f, kReach = 4.1f, kRest = -75.f;
  json arm{{"name", "Arm"}, {"position", V(0, kPivot, 0)}, {"euler", V(0, 0, kRest)}};
  arm["children"] = json::array({Look("Rod", V(0, -kReach / 2.f, 0), V(0.15f, kReach, 0.15f)),
                                 Part(name + "Blade", V(0, -kReach, 0), V(0.3f, 1.2f, size * 0.9f), effect)});
  json keys = json::array({Key(0, 0, 0, kRest), Key(0.6f, 0, 0, kRest - 10.f), Key(1.4f, 0, 0, -kRest),
                           Key(2.2f, 0, 0, kRest), Key(3.f, 0, 0, -kRest), Key(3.8f, 0, 0, kRest)});
  json o{{"name", name}, {"position", pos}, {"euler", V(0, heading, 0)}};
  o["components"] = json::array({TrapAnimator("Blade", "Swing", 3.8f, json::array({Track("Arm", "euler", "Smooth", keys)})),
                                 TrapComp(effect)});
  o["children"] = json::array({Look("Pivot", V(0, kPivot, 0), V(0.4f, 0.4f, 1.5f)), arm});
  return o;
}

// A ram beside the platform: it draws back for 0.7 s, punches across the landing in a quarter of
// a second, holds, and slides back.
json Piston(const std::string& name, json pos, float heading, float size, const std::string& effect) {
  const float half = size / 2.f, rest = half + 1.f, y = 0.9f;
  json o{{"name", name}, {"position", pos}, {"euler", V(0, heading, 0)}};
  json keys = json::array({Key(0, rest, y, 0), Key(0.7f, rest + 0.6f, y, 0), Key(0.95f, -half + 0.6f, y, 0),
                           Key(1.5f, -half + 0.6f, y, 0), Key(2.6f, rest, y, 0)});
  o["components"] = json::array({TrapAnimator("Piston", "Punch", 2.6f, json::array({Track("Head", "position", "Linear", keys)})),
                                 TrapComp(effect)});
  json head = Part(name + "Head", V(rest, y, 0), V(0.8f, 1.6f, size * 0.8f), effect);
  head["name"] = "Head";
  o["children"] = json::array({Look("Housing", V(rest + 1.4f, y, 0), V(1.4f, 2.f, size * 0.85f)), head});
  return o;
}

// Two panels at the platform's far edge that creep in, slam shut over the way on, hold it shut for
// two seconds and open again.
json Walls(const std::string& name, json pos, float heading, float size, const std::string& effect) {
  const float half = size / 2.f, w = half + 0.2f, z = half - 0.2f, y = 1.5f;
  const float open = half + w / 2.f + 1.5f, shut = w / 2.f;
  json o{{"name", name}, {"position", pos}, {"euler", V(0, heading, 0)}};
  json tracks = json::array();
  json children = json::array();
  for (int side : {-1, 1}) {
    const std::string path = side < 0 ? "WallL" : "WallR";
    const float s = static_cast<float>(side);
    tracks.push_back(Track(path, "position", "Linear",
                           json::array({Key(0, s * open, y, z), Key(0.8f, s * (open - 0.6f), y, z),
                                        Key(1.2f, s * shut, y, z), Key(3.2f, s * shut, y, z),
                                        Key(4.4f, s * open, y, z)})));
    json panel = Part(name + path, V(s * open, y, z), V(w, 3.f, 0.4f), effect);
    panel["name"] = path;
    children.push_back(panel);
  }
  o["components"] = json::array({TrapAnimator("Walls", "Close", 4.4f, tracks), TrapComp(effect)});
  o["children"] = children;
  return o;
}

// The platform itself: it shakes for a second, drops 30 m, and rises back after three seconds.
void MakeDropFloor(json& platform) {
  const json p = platform["position"];
  const float x = p[0].get<float>(), y = p[1].get<float>(), z = p[2].get<float>();
  json keys = json::array({Key(0, x, y, z)});
  // The shake is sideways: a floor that bobbed up and down would throw a player standing on it.
  for (int k = 1; k <= 10; ++k) keys.push_back(Key(0.1f * static_cast<float>(k), x + (k % 2 ? 0.06f : 0.f), y, z));
  for (json k : {Key(1.2f, x, y, z), Key(2.2f, x, y - 30.f, z), Key(5.2f, x, y - 30.f, z), Key(6.2f, x, y, z)})
    keys.push_back(k);
  platform["components"].push_back(
      TrapAnimator("DropFloor", "Drop", 6.2f, json::array({Track("", "position", "Linear", keys)})));
  json rb = Comp("Rigidbody");
  rb["isKinematic"] = true;
  rb["useGravity"] = false;
  platform["components"].push_back(rb);
  json mr = Comp("MeshRenderer");
  mr["size"] = platform["components"][0]["size"];
  mr["color"] = DangerColor("Solid");
  platform["components"].push_back(mr);
}

void WriteTraps(const std::string& map, const Built& b, json& objs) {
  const std::vector<TrapPlan> plans = TrapPlans(map);
  // The course as it stands in the scene's objects already: drop floors are its own platforms.
  json* group = nullptr;
  for (json& o : objs)
    if (o["name"] == map)
      for (json& ch : o["children"])
        if (ch["name"] == map + "Kutular") group = &ch;
  json list = json::array(), plates = json::array();
  int n = 0;
  for (size_t i = 1; i < b.tops.size(); i += 3, ++n) {
    const TrapPlan plan = plans[static_cast<size_t>(n) % plans.size()];
    const std::string trap = map + "Trap" + std::to_string(i), plate = trap + "Plate";
    const json& top = b.tops[i];
    const float tx = top[0].get<float>(), ty = b.rootY + top[1].get<float>(), tz = top[2].get<float>();
    const float size = b.topSize[i], heading = b.topHeading[i];
    const json at = V(tx, ty, tz);
    switch (plan.kind) {
      case TrapKind::Blade: objs.push_back(Blade(trap, at, heading, size, plan.effect)); break;
      case TrapKind::Piston: objs.push_back(Piston(trap, at, heading, size, plan.effect)); break;
      case TrapKind::Walls: objs.push_back(Walls(trap, at, heading, size, plan.effect)); break;
      case TrapKind::DropFloor: {
        const std::string platform = map + "Kutu" + std::to_string(i);
        for (json& ch : (*group)["children"])
          if (ch["name"] == platform) MakeDropFloor(ch);
        objs.push_back(json{{"name", trap}, {"position", at}, {"components", json::array({TrapComp("Solid", platform)})}});
        break;
      }
    }
    json box = Comp("BoxCollider");
    box["isTrigger"] = true;
    box["size"] = V(size, 1, size);
    json pa = Comp("Animator");
    pa["controller"] = "Plate";
    pa["defaultState"] = "Press";
    json tt = Comp("TrapTrigger");
    tt["trap"] = trap;
    tt["TrapIdx"] = n;
    objs.push_back(json{{"name", plate},
                        {"position", V(tx, ty + 0.5f, tz)},
                        {"euler", V(0, heading, 0)},
                        {"components", json::array({box, pa, tt})}});
    list.push_back(trap);
    plates.push_back(plate);
  }
  json tm = Comp("TrapManager");
  tm["ListTraps"] = list;
  tm["ListTrapsTriggers"] = plates;
  objs.push_back(json{{"name", map + "TrapManager"}, {"components", json::array({tm})}});
}

// A scene holding one map: its mode manager, physics and course.
json Single(const std::string& map, const char* managerType, const char* startField, bool surf, bool finish,
            bool traps = false, bool columns = false) {
  MapRng r(map);
  Recipe k = Draw(r, surf);
  Built b = Course(map, k, r, 0, 0, 0, finish);
  json objs = json::array();
  objs.push_back(json{{"name", map + "Manager"},
                      {"components", json::array({Manager(managerType, startField, b.start)})}});
  objs.push_back(Fizik(map + "Fizik", k, true));
  objs.push_back(b.root);
  if (traps) WriteTraps(map, b, objs);
  if (columns) {
    // The endless column run: the generator stacks copies of this hidden segment ahead of the player.
    json seg = Box(map + "Segment", V(0, 0, 0), V(3, 1, 3), "column");
    seg["active"] = false;
    objs.push_back(seg);
    json lm = Comp("LevelManagerColumns");
    lm["segmentTemplate"] = map + "Segment";
    objs.push_back(json{{"name", map + "Columns"}, {"components", json::array({lm})}});
  }
  return Doc("Map " + map + ", written by velonaut-mapgen.", objs);
}

int Run(const std::filesystem::path& data) {
  const std::filesystem::path dir = data / "scenes";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  bool ok = true;
  {
    std::ifstream in(data / "map_themes.json");
    Themes() = json::parse(in, nullptr, false);
    if (Themes().is_discarded() || !Themes().is_object()) {
      std::fprintf(stderr, "velonaut-mapgen: %s is missing or unreadable\n", (data / "map_themes.json").string().c_str());
      return 1;
    }
  }

  for (auto& [m, scene] : GameState::ParkourSceneNames) {
    const bool surf = std::string_view(EnumName(m)).rfind("Surf", 0) == 0;
    if (m == ParkourMap::Safebounce)
      ok &= Write(dir, scene, Single(scene, "GamaManagerOperation", "baslangicOperationSafe", false, true));
    else
      ok &= Write(dir, scene,
                  Single(scene, "GamaManagerParkour", "baslangicParkour", surf, true, GameState::IsDeathrunMap(m)));
  }
  for (auto& [m, scene] : GameState::InfiniteSceneNames)
    ok &= Write(dir, scene,
                Single(scene, "GamaManagerInfinite", "baslangicInfinite", false, false, false, m == InfiniteMap::Columns));
  for (auto& [m, scene] : GameState::SpeedrunSceneNames)
    ok &= Write(dir, scene, Single(scene, "GamaManagerSpeedrun", "baslangic", false, true));
  ok &= Write(dir, std::string(GameState::ShowcaseSceneName),
              Single("Showcase", "GamaManagerShowcase", "baslangicShowcase", false, false));

  // Map names from the catalogue.
  json catalogue;
  {
    std::ifstream in(data / "harita_bilgi.json");
    catalogue = json::parse(in, nullptr, false);
    if (catalogue.is_discarded() || !catalogue.contains("Isimler") || !catalogue.contains("IsimlerSurf")) {
      std::fprintf(stderr, "velonaut-mapgen: %s is missing or unreadable\n",
                   (data / "harita_bilgi.json").string().c_str());
      return 1;
    }
  }

  // Casual maps side by side, far apart, plus the Competitive map; one shared physics object.
  {
    json objs = json::array(), starts = json::array(), maps = json::array();
    std::vector<Built> built;
    // All of them are in play at once, so they share the scene's one physics tuning and differ in
    // layout; the layouts are drawn knowing that tuning, so every climb stays within a jump.
    MapRng shared("CasualCompetitive");
    const Recipe tuning = Draw(shared, false);
    auto withTuning = [&](Recipe k) {
      k.bunnyMax = tuning.bunnyMax, k.jumpForce = tuning.jumpForce, k.gravity = tuning.gravity;
      k.airCut = tuning.airCut, k.groundMax = tuning.groundMax;
      KeepClimbsJumpable(k);
      return k;
    };
    int i = 0;
    for (auto& name : catalogue["Isimler"]) {
      const std::string map = name.get<std::string>();
      MapRng r(map);
      const Recipe k = withTuning(Draw(r, false));
      Built b = Course(map, k, r, static_cast<float>(i % 5) * 400.f, 0, static_cast<float>(i / 5) * 400.f, true);
      starts.push_back(b.start);
      maps.push_back(b.root);
      built.push_back(b);
      ++i;
    }
    MapRng r("Competitive");
    const Recipe k = withTuning(Draw(r, false));
    Built comp = Course("Competitive", k, r, -600.f, 0, 0, true);
    built.push_back(comp);
    ok &= FloorsApart(built, std::string(GameState::CasualCompetitiveSceneName));
    // The skies both managers draw from: a new one after a fall, the same one on a plain retry.
    json skies = Comp("RandomSkybox");
    skies["HaritaSkybox"] = json::array({"SkyDawn", "SkyNoon", "SkyOvercast", "SkyDusk", "SkyNight"});
    skies["HaritaSkyboxCubemap"] = json::array({"CubeDawn", "CubeNoon", "CubeOvercast", "CubeDusk", "CubeNight"});
    skies["SkyboxAmbientIntensity"] = json::array({0.9, 1.2, 0.8, 0.7, 0.4});
    json casual = Comp("GameManagerCasual");
    casual["CasualBaslangiclar"] = starts;
    casual["randomSkybox"] = "CasualSkies";
    json competitive = Manager("GamaManagerCompetitive", "baslangicCompetitive", comp.start);
    competitive["randomSkybox"] = "CasualSkies";
    objs.push_back(json{{"name", "CasualManager"}, {"components", json::array({casual})}});
    objs.push_back(json{{"name", "CompetitiveManager"}, {"components", json::array({competitive})}});
    objs.push_back(json{{"name", "CasualSkies"}, {"components", json::array({skies})}});
    objs.push_back(Fizik("CasualFizik", tuning, true));
    for (auto& m : maps) objs.push_back(m);
    objs.push_back(comp.root);
    ok &= Write(dir, std::string(GameState::CasualCompetitiveSceneName),
                Doc("Every Casual map and the Competitive map, written by velonaut-mapgen.", objs));
  }

  // Surf maps; the first carries portals to the second and third, so it has three exits.
  {
    json objs = json::array(), starts = json::array(), roots = json::array(), maps = json::array();
    std::vector<Built> built;
    int i = 0;
    std::vector<std::string> names;
    for (auto& name : catalogue["IsimlerSurf"]) {
      const std::string map = name.get<std::string>();
      names.push_back(map);
      MapRng r(map);
      Recipe k = Draw(r, true);
      Built b = Course(map, k, r, static_cast<float>(i % 4) * 600.f, 200.f, static_cast<float>(i / 4) * 600.f, true);
      // Only the chosen map's root is shown, so the physics inside it is the one that runs.
      b.root["children"].push_back(Fizik(map + "Fizik", k, true));
      starts.push_back(b.start);
      roots.push_back(map);
      maps.push_back(b.root);
      built.push_back(b);
      ++i;
    }
    ok &= FloorsApart(built, std::string(GameState::SurfSceneName));
    json surf = Comp("GamaManagerSurf");
    surf["SurfBaslangiclar"] = starts;
    surf["SurfHaritalar"] = roots;
    json bilgi = Comp("HaritaBilgi");
    bilgi["SurfHaritalar"] = roots;
    objs.push_back(json{{"name", "SurfManager"}, {"components", json::array({surf, bilgi})}});
    for (auto& m : maps) objs.push_back(m);
    if (names.size() >= 3) {
      // Exits: the start of the portal map's own second half and the starts of two neighbours.
      json exits = json::array(), harita = json::array();
      for (int e = 0; e < 3; ++e) {
        const std::string exitName = "SurfExit" + std::to_string(e);
        objs.push_back(json{{"name", exitName}, {"position", V(static_cast<float>(e % 4) * 600.f, 203.f, 0)}});
        exits.push_back(exitName);
        harita.push_back(names[static_cast<size_t>(e)]);
      }
      json pm = Comp("PortalManager");
      pm["gameManagerSurf"] = "SurfManager";
      pm["PortalHarita"] = harita;
      pm["PortalCikis"] = exits;
      objs.push_back(json{{"name", "PortalManager"}, {"components", json::array({pm})}});
      for (int p = 0; p < 2; ++p) {
        json box = Comp("BoxCollider");
        box["isTrigger"] = true;
        box["size"] = V(3, 3, 1);
        objs.push_back(json{{"name", "SurfPortal" + std::to_string(p)},
                            {"position", V(p == 0 ? -6.f : 6.f, 201.5f, 4.f)},
                            {"components", json::array({box, Comp("Portal")})}});
      }
    }
    ok &= Write(dir, std::string(GameState::SurfSceneName),
                Doc("Every Surf map, written by velonaut-mapgen.", objs));
  }
  std::printf("velonaut-mapgen: wrote the map scenes to %s\n", dir.string().c_str());
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace vn

int main(int argc, char** argv) {
  std::filesystem::path data = "data";
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--data" && i + 1 < argc) {
      data = argv[++i];
    } else {
      std::fprintf(stderr, "usage: velonaut-mapgen [--data DIR]\n");
      return 2;
    }
  }
  return vn::Run(data);
}
