/*
 * Builds the scene's pieces as ordered JSON objects: small helpers make components, vectors and
 * key frames, and the larger builders nest these into platforms, movers, gates and traps. Nothing
 * is shared between calls; values go in and a finished object comes out, except that MakeDropFloor
 * changes the platform it is given. Field and component order follows the order of assignment, so
 * moving lines changes the written document. Animated pieces tie a track to a child by name, so
 * the track's path and the child's name must stay equal.
 */
#include "app/mapc/parts.h"

#include <cmath>

namespace vn::mapc {

namespace {
// Degrees to radians for std::tan; the headings written to the document stay in degrees.
constexpr float kDeg = 3.14159265f / 180.f;

// Kinematic and without gravity, so the part goes where its animation puts it and forces do not
// push it off its track. The shuttle, the gate's wall, the trap parts and the drop floor carry
// one.
json Body() {
  json rb = Comp("Rigidbody");
  rb["isKinematic"] = true;
  rb["useGravity"] = false;
  return rb;
}

// Has a renderer but no collider, so it is seen and never touched.
json Look(const std::string& name, json pos, json size, json color) {
  json mr = Comp("MeshRenderer");
  mr["size"] = size;
  mr["color"] = color;
  return json{{"name", name}, {"position", pos}, {"components", json::array({mr})}};
}

json Animator(const char* controller, const char* clipName, float length, const char* loop, json tracks) {
  json anim = Comp("Animator");
  anim["controller"] = controller;
  anim["defaultState"] = clipName;
  // The length passes through R2 just as the key times do in Key, so a clip's end and its last key
  // still agree after rounding.
  anim["clips"] = json::array({json{{"name", clipName}, {"length", R2(length)}, {"loop", loop}, {"tracks", tracks}}});
  return anim;
}

// Multiplier for the surface this component is added to, kept to two decimals.
json Scoring(float skor) {
  json sc = Comp("ScoreCollision");
  sc["SkorCarpani"] = R2(skor);
  return sc;
}
}  // namespace

// Widens to double before rounding: a float such as 0.1f would otherwise be written with a long
// tail of digits. Halves round away from zero.
double R2(float v) { return std::round(static_cast<double>(v) * 100.0) / 100.0; }
// For factors where hundredths are too coarse: 0.984 stays 0.984 here, while R2 would make it
// 0.98.
double R3(float v) { return std::round(static_cast<double>(v) * 1000.0) / 1000.0; }
json V(float x, float y, float z) { return json::array({R2(x), R2(y), R2(z)}); }
json Comp(const char* type) { return json{{"type", type}}; }
// One key frame: the time first, then the three values. Times are rounded to hundredths too, so
// keys closer together than that can land on the same time.
json Key(float t, float x, float y, float z) { return json::array({R2(t), R2(x), R2(y), R2(z)}); }

json Track(const std::string& path, const char* property, const char* interpolation, json keys) {
  return json{{"path", path}, {"property", property}, {"interpolation", interpolation}, {"keys", keys}};
}

// The collider is the first component, and callers append theirs after it. MakeDropFloor relies on
// that place when it reads the size back.
json Box(const std::string& name, json pos, json size, const char* tag) {
  json o{{"name", name}, {"position", pos}};
  if (tag) o["tag"] = tag;
  json box = Comp("BoxCollider");
  box["size"] = size;
  o["components"] = json::array({box});
  return o;
}

json Platform(const std::string& name, float x, float topY, float z, float width, float length, float heading,
              float skor, float thickness) {
  // The caller gives the height of the walking surface, and the box is centred half a thickness
  // below it: topY 10 with thickness 1 puts the centre at 9.5.
  json o = Box(name, V(x, topY - thickness / 2.f, z), V(width, thickness, length));
  if (heading != 0.f) o["euler"] = V(0, heading, 0);
  // A multiplier of zero or less leaves the scoring component out altogether; JumpPad uses this.
  if (skor > 0.f) o["components"].push_back(Scoring(skor));
  return o;
}

json Finish(const std::string& map, float x, float y, float z) {
  // The trigger is 3 high, so lifting its centre by 1.5 rests its underside on y.
  json o{{"name", map + "Finish"}, {"position", V(x, y + 1.5f, z)}};
  json box = Comp("BoxCollider");
  box["isTrigger"] = true;
  box["size"] = V(4, 3, 4);
  o["components"] = json::array({box, Comp("LevelSonu")});
  return o;
}

json Ramp(const std::string& name, json pos, float heading, float halfWidth, float angleDeg, float length, float fall,
          float skor) {
  // Height of the ridge above the base edges: a half width of 3 at 45 degrees gives 3.
  const float h = halfWidth * std::tan(angleDeg * kDeg);
  const float l = length / 2.f;
  json pts = json::array();
  // The near end stands fall/2 above the centre and the far end fall/2 below it.
  for (float z : {-l, l}) {
    // The fall is built into the points, not into a rotation, so euler carries the heading alone.
    // With length 20 and fall 4, the end at z = -10 is raised by 2 and the one at z = 10 lowered
    // by 2, and pos stays the middle of the base.
    const float dy = z < 0.f ? fall / 2.f : -fall / 2.f;
    pts.push_back(V(-halfWidth, dy, z));
    pts.push_back(V(0, h + dy, z));
    pts.push_back(V(halfWidth, dy, z));
  }
  json cc = Comp("ConvexCollider");
  cc["points"] = pts;
  json o{{"name", name}, {"tag", "surfslide"}, {"position", pos}};
  if (heading != 0.f) o["euler"] = V(0, heading, 0);
  // Unlike Platform, a ramp gets its scoring component even when skor is 0.
  o["components"] = json::array({cc, Scoring(skor)});
  return o;
}

json JumpPad(const std::string& name, float x, float topY, float z, float size, float heading, float power) {
  // The zero skor keeps scoring off the pad, and the 0.5 thickness must match the height of the
  // renderer below.
  json o = Platform(name, x, topY, z, size, size, heading, 0.f, 0.5f);
  json jf = Comp("JumpForce");
  jf["JumpForcePower"] = R2(power);
  jf["disableMaxHizY"] = true;
  o["components"].push_back(jf);
  json mr = Comp("MeshRenderer");
  mr["size"] = V(size, 0.5f, size);
  mr["color"] = json::array({0.9, 0.25, 0.8});
  o["components"].push_back(mr);
  return o;
}

json Mover(const std::string& name, float x, float topY, float z, float width, float length, float heading, float dx,
           float dz, float travel, float period, float skor) {
  // A holder that moves, with the deck and the catcher as its parts: Easy Casual widens the parts
  // of a platform that has any, so the deck widens with its catcher instead of staying as built.
  const float y = topY - 0.5f, ex = x + dx * travel, ez = z + dz * travel;
  json o{{"name", name}, {"position", V(x, y, z)}};
  if (heading != 0.f) o["euler"] = V(0, heading, 0);
  // With a period of 10 s it waits until 1 s, arrives at 5 s, waits until 6 s and is back at 10 s.
  // The first and last keys are the same point, so the loop restarts without a jump.
  json keys = json::array({Key(0, x, y, z), Key(period * 0.1f, x, y, z), Key(period * 0.5f, ex, y, ez),
                           Key(period * 0.6f, ex, y, ez), Key(period, x, y, z)});
  o["components"] = json::array({Animator("Mover", "Shuttle", period, "Loop", json::array({Track("", "position", "Smooth", keys)})),
                                 Body()});
  // Placed in the holder's frame: a top at 0.5 puts the deck's centre on the holder. Its heading
  // is 0 because the holder already turns it.
  json deck = Platform(name + "Deck", 0.f, 0.5f, 0.f, width, length, 0.f, skor);
  json mr = Comp("MeshRenderer");
  mr["size"] = V(width, 1, length);
  mr["color"] = json::array({0.55, 0.35, 0.85});
  deck["components"].push_back(mr);
  // The catcher: a volume over the top that carries whoever stands in it.
  json box = Comp("BoxCollider");
  box["isTrigger"] = true;
  box["size"] = V(width, 1.5f, length);
  o["children"] = json::array(
      {deck, json{{"name", name + "Catch"}, {"position", V(0, 1.25f, 0)}, {"components", json::array({box, Comp("PlatformCatcher")})}}});
  return o;
}

json Teleporter(const std::string& name, float x, float y, float z, float heading, float width, const std::string& target) {
  // Here y is the foot of the frame: the box is 3 high and centred 1.5 above it. It is not a
  // trigger, so the player collides with it.
  json o = Box(name, V(x, y + 1.5f, z), V(width, 3, 0.6f));
  if (heading != 0.f) o["euler"] = V(0, heading, 0);
  json tp = Comp("Teleporter");
  tp["TeleportTarget"] = target;
  o["components"].push_back(tp);
  json mr = Comp("MeshRenderer");
  mr["size"] = V(width, 3, 0.6f);
  mr["color"] = json::array({0.1, 0.85, 0.9});
  o["components"].push_back(mr);
  return o;
}

json CatchNet(const std::string& name, float x, float y, float z, float sx, float sz, float heading,
              const std::string& target) {
  // Here y is the middle of the slab, not its top or foot as in the other builders. No renderer is
  // added.
  json o = Box(name, V(x, y, z), V(sx, 0.5f, sz));
  if (heading != 0.f) o["euler"] = V(0, heading, 0);
  json tp = Comp("Teleporter");
  tp["TeleportTarget"] = target;
  o["components"].push_back(tp);
  return o;
}

json Gate(const std::string& name, float x, float topY, float z, float heading, float width, int countdown) {
  json o{{"name", name}, {"position", V(x, topY, z)}};
  if (heading != 0.f) o["euler"] = V(0, heading, 0);
  // The wall is 4 high, so its centre at 2 stands it on the surface, and at -2.6 its top is 0.6
  // below. The first key repeats the position the wall is built at, so it does not jump when the
  // clip starts.
  json keys = json::array({Key(0, 0, 2, 0), Key(1.5f, 0, -2.6f, 0)});
  json wc = Comp("WallCountDown");
  wc["CountDown"] = countdown;
  // Names the gate object itself, since that is where the Animator sits.
  wc["anim"] = name;
  o["components"] = json::array({Animator("Gate", "Open", 1.5f, "Once", json::array({Track("Wall", "position", "Smooth", keys)})), wc});
  json wall = Box("Wall", V(0, 2, 0), V(width, 4, 0.5f));
  wall["components"].push_back(Body());
  json mr = Comp("MeshRenderer");
  mr["size"] = V(width, 4, 0.5f);
  mr["color"] = json::array({0.6, 0.4, 0.2});
  wall["components"].push_back(mr);
  o["children"] = json::array({wall});
  return o;
}

// Only the exact text "Kill" gives red; any other effect, "Solid" included, gives orange.
json DangerColor(const std::string& effect) {
  return effect == "Kill" ? json::array({0.85, 0.08, 0.05}) : json::array({1.0, 0.55, 0.0});
}

namespace {
// A moving trap part: a solid box with its own kinematic body in the danger colour.
json Part(const std::string& name, json pos, json size, const std::string& effect) {
  json o = Box(name, pos, size);
  o["components"].push_back(Body());
  json mr = Comp("MeshRenderer");
  mr["size"] = size;
  mr["color"] = DangerColor(effect);
  o["components"].push_back(mr);
  return o;
}
json Housing(const std::string& name, json pos, json size) { return Look(name, pos, size, json::array({0.25, 0.25, 0.28})); }
}  // namespace

json TrapComp(const std::string& effect, const std::string& animOf) {
  json t = Comp("Trap");
  t["effect"] = effect;
  // The field is written only when the animation belongs to another object; Blade, Piston and
  // Walls carry their own Animator and leave it out.
  if (!animOf.empty()) t["anim"] = animOf;
  return t;
}

// A blade on an arm that hangs from a pivot over the landing; sprung, it draws back and sweeps
// across the platform twice.
json Blade(const std::string& name, json pos, float heading, float size, const std::string& effect) {
  // Hanging straight down, the blade's centre is 5 - 4.2 = 0.8 above the landing; being 1.2 high,
  // it clears the surface by 0.2. Changing the reach or the blade's height changes that gap.
  constexpr float kPivot = 5.f, kReach = 4.2f, kRest = 75.f;
  json arm{{"name", "Arm"}, {"position", V(0, kPivot, 0)}, {"euler", V(0, 0, kRest)}};
  // The blade is a child of the arm, so turning the arm about its z axis swings the blade on its
  // full reach.
  arm["children"] = json::array({Part(name + "Blade", V(0, -kReach, 0), V(0.3f, 1.2f, size * 0.9f), effect)});
  json keys = json::array({Key(0, 0, 0, kRest), Key(0.6f, 0, 0, kRest - 10.f), Key(1.4f, 0, 0, -kRest),
                           Key(2.2f, 0, 0, kRest), Key(3.f, 0, 0, -kRest), Key(3.8f, 0, 0, kRest)});
  json o{{"name", name}, {"position", pos}, {"euler", V(0, heading, 0)}};
  o["components"] = json::array({Animator("Blade", "Swing", 3.8f, "Once", json::array({Track("Arm", "euler", "Smooth", keys)})),
                                 TrapComp(effect)});
  o["children"] = json::array({Housing("Pivot", V(0, kPivot, 0), V(0.4f, 0.4f, 1.5f)), arm});
  return o;
}

// A ram beside the platform: it draws back for 0.7 s, punches across the landing in a quarter of a
// second, holds, and slides back.
json Piston(const std::string& name, json pos, float heading, float size, const std::string& effect) {
  // For size 4 the head rests at x = 3, 1 m beyond the edge at 2. Its centre at 0.9 and height of
  // 1.6 keep it 0.1 off the surface as it crosses.
  const float half = size / 2.f, rest = half + 1.f, y = 0.9f;
  json o{{"name", name}, {"position", pos}, {"euler", V(0, heading, 0)}};
  // For size 4 the head goes from 3 back to 3.6, then to -1.4 by 0.95 s: 5 m in a quarter of a
  // second. It stays there until 1.5 s and is home at 2.6 s.
  json keys = json::array({Key(0, rest, y, 0), Key(0.7f, rest + 0.6f, y, 0), Key(0.95f, -half + 0.6f, y, 0),
                           Key(1.5f, -half + 0.6f, y, 0), Key(2.6f, rest, y, 0)});
  o["components"] = json::array({Animator("Piston", "Punch", 2.6f, "Once", json::array({Track("Head", "position", "Linear", keys)})),
                                 TrapComp(effect)});
  json head = Part(name + "Head", V(rest, y, 0), V(0.8f, 1.6f, size * 0.8f), effect);
  // Replaces the name given to Part, because the track looks for a child called "Head".
  head["name"] = "Head";
  o["children"] = json::array({Housing("Housing", V(rest + 1.4f, y, 0), V(1.4f, 2.f, size * 0.85f)), head});
  return o;
}

// Two panels at the platform's far edge that creep in, slam shut over the way on, hold it shut for
// two seconds and open again.
json Walls(const std::string& name, json pos, float heading, float size, const std::string& effect) {
  const float half = size / 2.f, w = half + 0.2f, z = half - 0.2f, y = 1.5f;
  // For size 4 each panel is 2.2 wide. Shut, the centres at 1.1 either side make the panels meet
  // in the middle and overlap the platform's edges by 0.2; open, the centres at 4.6 leave their
  // inner edges 1.5 clear of it.
  const float open = half + w / 2.f + 1.5f, shut = w / 2.f;
  json o{{"name", name}, {"position", pos}, {"euler", V(0, heading, 0)}};
  json tracks = json::array();
  json children = json::array();
  // The side is the sign of x, so one set of keys serves both panels, mirrored.
  for (int side : {-1, 1}) {
    const std::string path = side < 0 ? "WallL" : "WallR";
    const float s = static_cast<float>(side);
    tracks.push_back(Track(path, "position", "Linear",
                           json::array({Key(0, s * open, y, z), Key(0.8f, s * (open - 0.6f), y, z),
                                        Key(1.2f, s * shut, y, z), Key(3.2f, s * shut, y, z),
                                        Key(4.4f, s * open, y, z)})));
    json panel = Part(name + path, V(s * open, y, z), V(w, 3.f, 0.4f), effect);
    // The track's path is this short name, so the panel must bear it too.
    panel["name"] = path;
    children.push_back(panel);
  }
  o["components"] = json::array({Animator("Walls", "Close", 4.4f, "Once", tracks), TrapComp(effect)});
  o["children"] = children;
  return o;
}

// The platform shakes sideways for a second (a floor that bobbed would throw whoever stands on it),
// drops 30 m, and rises back after three seconds.
void MakeDropFloor(json& platform) {
  // The keys are absolute, so they start from the position already written in the platform. It
  // must have one, and a collider as its first component, before this is called.
  const json p = platform["position"];
  const float x = p[0].get<float>(), y = p[1].get<float>(), z = p[2].get<float>();
  json keys = json::array({Key(0, x, y, z)});
  // Odd steps stand 0.06 to the side and even ones back at x, so the tenth, at 1 s, ends centred
  // and the drop starts from the true position.
  for (int k = 1; k <= 10; ++k) keys.push_back(Key(0.1f * static_cast<float>(k), x + (k % 2 ? 0.06f : 0.f), y, z));
  for (json k : {Key(1.2f, x, y, z), Key(2.2f, x, y - 30.f, z), Key(5.2f, x, y - 30.f, z), Key(6.2f, x, y, z)})
    keys.push_back(k);
  platform["components"].push_back(Animator("DropFloor", "Drop", 6.2f, "Once", json::array({Track("", "position", "Linear", keys)})));
  platform["components"].push_back(Body());
  json mr = Comp("MeshRenderer");
  // Takes the collider's size, so the visible floor matches the solid one.
  mr["size"] = platform["components"][0]["size"];
  mr["color"] = DangerColor("Solid");
  platform["components"].push_back(mr);
}

// The position is the centre of the trigger, which reaches half a metre above and below it; the
// caller chooses the height with that in mind.
json TrapPlate(const std::string& name, json pos, float heading, float size, const std::string& trap, int idx) {
  json box = Comp("BoxCollider");
  box["isTrigger"] = true;
  box["size"] = V(size, 1, size);
  // Made by hand rather than with Animator because the plate names a controller and a state but
  // brings no clips of its own.
  json pa = Comp("Animator");
  pa["controller"] = "Plate";
  pa["defaultState"] = "Press";
  json tt = Comp("TrapTrigger");
  tt["trap"] = trap;
  tt["TrapIdx"] = idx;
  return json{{"name", name}, {"position", pos}, {"euler", V(0, heading, 0)}, {"components", json::array({box, pa, tt})}};
}

}  // namespace vn::mapc
