/*
 * Turns a map's scene objects into plain geometry, and that geometry into figures. Collect walks
 * the object tree, sorts colliders into kinds, keeps their outline points and bounds in world
 * space, and strings start, platforms and finish into a route. Figures then works from that Course
 * alone and reports gaps, rises, length and reach as ordered JSON. Platform order, section numbers
 * and route all follow the depth-first order of the hierarchy, so reordering scene objects changes
 * the results. Ground distances use P2, whose y holds the world z.
 */
#include "course.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "movement/jump_force.h"
#include "movement/level_fizik.h"
#include "movement/platform_catcher.h"
#include "movement/portals.h"
#include "movement/teleporter.h"
#include "movement/traps.h"
#include "movement/wall_count_down.h"
#include "platform/animation.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "session/level_sonu.h"
#include "session/score_collision.h"

namespace vn::mappics {
namespace {

using ojson = nlohmann::ordered_json;

// Info indexes this table by the numeric value of Kind, so the rows must stay in the order of the
// enum.
constexpr KindInfo kKinds[kKindCount] = {
    {"deathFloor", "death floor", {225, 45, 45}},
    {"solid", "solid", {150, 152, 158}},
    {"scoring", "scoring", {72, 184, 92}},
    {"surfRamp", "surf ramp", {64, 126, 228}},
    {"mover", "mover", {156, 96, 214}},
    {"gate", "gate", {176, 112, 52}},
    {"jumpPad", "jump pad", {232, 64, 204}},
    {"teleporter", "teleporter", {36, 206, 214}},
    {"trap", "trap", {248, 142, 24}},
    {"finish", "finish", {252, 218, 44}},
    {"start", "start", {255, 255, 255}},
};

// Whether `go` or one of its ancestors (up to the scene's top) carries a T.
template <class T>
bool OnOrAbove(const GameObject& go) {
  return go.GetComponentInParent<T>() != nullptr;
}

// The first match wins, so components outrank tags: a "zemin" object below an Animator is a Mover,
// not a DeathFloor. Trap, gate and animator are also looked for on ancestors, which lets child
// colliders inherit the kind; finish, teleporter and jump pad must sit on the collider's own
// object.
Kind KindOf(const GameObject& go, const Collider& c) {
  if (go.GetComponent<LevelSonu>()) return Kind::Finish;
  if (go.GetComponent<Teleporter>() || go.GetComponent<Portal>()) return Kind::Teleporter;
  if (go.GetComponent<JumpForce>()) return Kind::JumpPad;
  if (OnOrAbove<Trap>(go) || OnOrAbove<TrapTrigger>(go)) return Kind::Trap;
  if (OnOrAbove<WallCountDown>(go)) return Kind::Gate;
  // Something that moves: a body of its own (kinematic platforms), a catcher, or an animation.
  if (c.attachedRigidbody() || go.GetComponent<PlatformCatcher>() || OnOrAbove<Animator>(go)) return Kind::Mover;
  if (go.tag == "zemin") return Kind::DeathFloor;
  if (go.tag == "surfslide") return Kind::SurfRamp;
  if (go.GetComponent<ScoreCollision>()) return Kind::Scoring;
  return Kind::Solid;
}

// A trigger volume is drawn only where it is the thing itself (a finish, a trap plate...); the
// catch volume above a moving platform is not a surface.
bool DrawnAsTrigger(Kind k) {
  return k == Kind::Finish || k == Kind::Teleporter || k == Kind::Trap || k == Kind::Gate || k == Kind::JumpPad;
}

// Only these kinds take part in gaps, rises and sections. The finish is left out because Collect
// adds it to the route as its own end point.
bool IsPlatformKind(Kind k) {
  return k == Kind::Scoring || k == Kind::SurfRamp || k == Kind::Solid || k == Kind::JumpPad || k == Kind::Mover;
}

// Adds three circles of 16 points, one in each axis plane. Steps 0, 4, 8 and 12 fall on the axes,
// so bounds taken from the 48 points reach the full radius.
void AddSphere(std::vector<Vec3>& out, Vec3 c, float r) {
  constexpr int kSteps = 16;
  for (int i = 0; i < kSteps; ++i) {
    const float a = 6.2831853f * i / kSteps;
    const float s = std::sin(a) * r, k = std::cos(a) * r;
    out.push_back(c + Vec3(s, 0.f, k));
    out.push_back(c + Vec3(s, k, 0.f));
    out.push_back(c + Vec3(0.f, s, k));
  }
}

float MaxAbs(Vec3 v) { return std::max(std::fabs(v.x), std::max(std::fabs(v.y), std::fabs(v.z))); }

// Corners of the collider's shape in world space.
std::vector<Vec3> ShapePoints(const Collider& c) {
  const Transform& t = c.transform();
  std::vector<Vec3> out;
  if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
    const Vec3 h = box->size * 0.5f;
    // The low three bits of i pick the sign on x, y and z: i = 5 (binary 101) gives +x, -y, +z.
    for (int i = 0; i < 8; ++i)
      out.push_back(t.TransformPoint(c.center + Vec3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z)));
  } else if (auto* convex = dynamic_cast<const ConvexCollider*>(&c)) {
    for (Vec3 p : convex->points) out.push_back(t.TransformPoint(c.center + p));
  } else if (auto* sphere = dynamic_cast<const SphereCollider*>(&c)) {
    // The sphere stays round under uneven scale by taking the largest axis: radius 0.5 at scale
    // (1, 2, 3) becomes 1.5.
    AddSphere(out, t.TransformPoint(c.center), std::fabs(sphere->radius) * MaxAbs(t.lossyScale()));
  } else if (auto* capsule = dynamic_cast<const CapsuleCollider*>(&c)) {
    const Vec3 s = t.lossyScale();
    const float r = std::fabs(capsule->radius) * std::max(std::fabs(s.x), std::fabs(s.z));
    // Distance from the middle to each cap centre along local y: height 2 and radius 0.5 at scale
    // 1 give 0.5. A capsule shorter than its diameter clamps to 0 and becomes a sphere.
    const float half = std::max(0.f, std::fabs(capsule->height * s.y) * 0.5f - r);
    const Vec3 axis = t.rotation() * Vec3(0.f, 1.f, 0.f);
    const Vec3 mid = t.TransformPoint(c.center);
    AddSphere(out, mid + axis * half, r);
    AddSphere(out, mid - axis * half, r);
  }
  // Stays empty for a collider of another shape, which Walk then skips.
  return out;
}

// Where the animation of the mover `go` rides on takes it: the position keys of its animator's own
// object, as shifts in world space from where that object stands in the scene.
std::vector<Vec3> Travel(const GameObject& go) {
  std::vector<Vec3> out;
  const Animator* anim = go.GetComponentInParent<Animator>();
  if (!anim) return out;
  const Transform& t = anim->transform();
  const Transform* parent = t.parent();
  for (const AnimationClip& clip : anim->clips)
    for (const AnimTrack& track : clip.tracks) {
      if (!track.path.empty() || track.property != AnimProperty::Position) continue;
      for (const AnimKey& k : track.keys) {
        // Key values are relative to the animator's parent, so they go through its transform
        // before the world position is subtracted.
        const Vec3 shift = (parent ? parent->TransformPoint(k.value) : k.value) - t.position();
        // Keys within 0.05 of the resting place are no travel, and the check below merges
        // near-equal stops, so a position repeated across keys or clips counts once.
        if (glm::length(shift) < 0.05f) continue;
        bool seen = false;
        for (Vec3 o : out) seen = seen || glm::length(o - shift) < 0.05f;
        if (!seen) out.push_back(shift);
      }
    }
  return out;
}

// Visits the object's own colliders before its children, and an inactive object cuts off its whole
// subtree. With inCourse false, pieces are still recorded and may supply the finish, but never a
// start, platform or section.
void Walk(const GameObject& go, bool inCourse, Course& course, std::map<const GameObject*, int>& sections) {
  if (!go.activeInHierarchy()) return;
  if (inCourse && !course.hasStart && go.tag == "spawn") {
    course.hasStart = true;
    course.start = go.transform().position();
    course.startYaw = go.transform().yaw();
  }
  for (const Collider* c : go.GetComponents<Collider>()) {
    if (!c->enabled()) continue;
    Piece p;
    p.kind = KindOf(go, *c);
    p.trigger = c->isTrigger;
    if (p.trigger && !DrawnAsTrigger(p.kind)) continue;
    p.name = go.name;
    p.points = ShapePoints(*c);
    // Must come before points[0] is read for the initial bounds.
    if (p.points.empty()) continue;
    p.min = p.max = p.points[0];
    for (Vec3 v : p.points) {
      p.min = glm::min(p.min, v);
      p.max = glm::max(p.max, v);
    }
    if (p.kind == Kind::Mover) p.travel = Travel(go);
    if (auto* tp = go.GetComponent<Teleporter>(); tp && tp->TeleportTarget)
      p.target = tp->TeleportTarget->transform().position();
    p.platform = inCourse && !p.trigger && IsPlatformKind(p.kind);
    if (p.platform) {
      const GameObject* parent = go.transform().parent() ? &go.transform().parent()->gameObject() : nullptr;
      // Platforms under the same parent share a section, numbered by first appearance: parents A,
      // A, B, A give 0, 0, 1, 0. For a known parent, emplace changes nothing and returns the
      // existing entry. Top-level platforms share the null key.
      auto [it, added] = sections.emplace(parent, static_cast<int>(sections.size()));
      p.section = it->second;
      // This is the index the piece gets from the push_back below, so nothing may skip or add a
      // piece in between.
      course.platforms.push_back(static_cast<int>(course.pieces.size()));
    }
    if (p.kind == Kind::Finish && !course.finish) course.finish = (p.min + p.max) * 0.5f;
    course.pieces.push_back(std::move(p));
  }
  for (const Transform* child : go.transform().children()) Walk(child->gameObject(), inCourse, course, sections);
}

double R2(double v) { return std::round(v * 100.0) / 100.0; }

// Positive when o, a, b turn counter-clockwise, negative when clockwise, zero when they lie on one
// line.
float Cross(P2 o, P2 a, P2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

float PointSegment(P2 p, P2 a, P2 b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float len2 = dx * dx + dy * dy;
  // A zero-length segment uses t = 0, which makes the result the distance to its single point.
  float t = len2 > 0.f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.f;
  t = std::clamp(t, 0.f, 1.f);
  return std::hypot(p.x - (a.x + dx * t), p.y - (a.y + dy * t));
}

// Even-odd test with a ray towards +x. Comparing the two ends' sides skips horizontal edges, so
// the division never sees a zero height difference.
bool Inside(P2 p, const std::vector<P2>& poly) {
  if (poly.size() < 3) return false;
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
    if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
        p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
      in = !in;
  return in;
}

// True only for a proper crossing. Segments that merely touch or overlap in line return false;
// Distance picks those up through its point-to-segment minimum.
bool SegmentsCross(P2 a, P2 b, P2 c, P2 d) {
  const float d1 = Cross(c, d, a), d2 = Cross(c, d, b), d3 = Cross(a, b, c), d4 = Cross(a, b, d);
  return ((d1 > 0.f) != (d2 > 0.f)) && ((d3 > 0.f) != (d4 > 0.f)) && d1 != 0.f && d2 != 0.f && d3 != 0.f &&
         d4 != 0.f;
}

// Takes a copy because it sorts. An even count averages the middle pair: 1, 2, 4, 10 has median 3.
// Empty input keeps the same keys with null values.
ojson Spread(std::vector<float> v) {
  if (v.empty()) return ojson{{"count", 0}, {"min", nullptr}, {"median", nullptr}, {"max", nullptr}};
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  const double median = n % 2 ? v[n / 2] : (static_cast<double>(v[n / 2 - 1]) + v[n / 2]) / 2.0;
  return ojson{{"count", n}, {"min", R2(v.front())}, {"median", R2(median)}, {"max", R2(v.back())}};
}

}  // namespace

const KindInfo& Info(Kind k) { return kKinds[static_cast<int>(k)]; }

// Air time is the rise and fall back to take-off height, so reach assumes a level landing. Force
// 10, mass 2 and gravity 10 give a take-off speed of 5, an air time of 1 and an apex of 1.25; a
// walk cap of 6 then reaches 6.
Reach ReachOf(float jumpForce, float mass, float gravity, float walkCap, float hopCap) {
  Reach r;
  if (mass <= 0.f || gravity <= 0.f) return r;
  const float dv = jumpForce / mass;
  const float air = 2.f * dv / gravity;
  r.walk = walkCap * air;
  r.hop = hopCap * air;
  r.apex = dv * dv / (2.f * gravity);
  return r;
}

namespace {

// Looks in the map's own tree first, then in the extra objects, and last in the whole scene, where
// a result counts only if it is the sole one.
const LevelFizikConfig* TuningOf(const GameObject& root, const std::vector<const GameObject*>& extra) {
  if (auto* t = root.GetComponentInChildren<LevelFizikConfig>(true)) return t;
  for (const GameObject* go : extra)
    if (auto* t = go->GetComponentInChildren<LevelFizikConfig>(true)) return t;
  const Scene* scene = root.scene();
  if (!scene) return nullptr;
  const LevelFizikConfig* only = nullptr;
  for (const auto& go : scene->objects())
    if (auto* t = go->GetComponent<LevelFizikConfig>()) {
      if (only) return nullptr;  // several maps' settings, none of them this map's
      only = t;
    }
  return only;
}

}  // namespace

// A playerMass of 0 leaves reach unset, as FreeObjectsByMap relies on when it needs only the
// pieces. The root is walked before the extras, so its own finish wins over one found there.
Course Collect(const GameObject& root, const std::vector<const GameObject*>& extra, float playerMass) {
  Course c;
  if (const LevelFizikConfig* t = TuningOf(root, extra); t && playerMass > 0.f)
    c.reach = ReachOf(t->JumpForce, playerMass, t->Gravity, t->YerdeMaxHiz, t->BunnyMaxHiz);
  c.root = root.name;
  std::map<const GameObject*, int> sections;
  Walk(root, true, c, sections);
  for (const GameObject* go : extra) Walk(*go, false, c, sections);
  c.sections = static_cast<int>(sections.size());
  if (c.hasStart) c.route.push_back(c.start);
  for (int i : c.platforms) {
    const Piece& p = c.pieces[i];
    // The route passes through the middle of the top of the platform's bounding box.
    c.route.push_back(Vec3((p.min.x + p.max.x) * 0.5f, p.max.y, (p.min.z + p.max.z) * 0.5f));
  }
  if (c.finish) c.route.push_back(*c.finish);
  return c;
}

// Assigns each top-level object that is not itself a map root to exactly one map, the nearest by
// ground area. Result i belongs to roots[i], and a tie goes to the earlier root.
std::vector<std::vector<const GameObject*>> FreeObjectsByMap(const Scene& scene,
                                                            const std::vector<const GameObject*>& roots) {
  std::vector<std::vector<const GameObject*>> out(roots.size());
  if (roots.empty()) return out;
  // Ground area of each map: its death floor, or else everything it holds.
  struct Area {
    float x0, z0, x1, z1;
  };
  std::vector<Area> areas;
  for (const GameObject* r : roots) {
    const Course c = Collect(*r, {}, 0.f);
    // Starts inside out so the first piece sets all four sides. A map without pieces keeps these
    // values, lies about 1e30 away from everything and loses to any map with geometry.
    Area a{1e30f, 1e30f, -1e30f, -1e30f};
    bool floor = false;
    for (const Piece& p : c.pieces) floor |= p.kind == Kind::DeathFloor;
    for (const Piece& p : c.pieces) {
      if (floor && p.kind != Kind::DeathFloor) continue;
      a = {std::min(a.x0, p.min.x), std::min(a.z0, p.min.z), std::max(a.x1, p.max.x), std::max(a.z1, p.max.z)};
    }
    areas.push_back(a);
  }
  for (GameObject* go : scene.GetRootGameObjects()) {
    if (std::find(roots.begin(), roots.end(), go) != roots.end()) continue;
    if (roots.size() == 1) {
      out[0].push_back(go);
      continue;
    }
    const Vec3 p = go->transform().position();
    size_t best = 0;
    float bestDistance = std::numeric_limits<float>::max();
    for (size_t i = 0; i < areas.size(); ++i) {
      const Area& a = areas[i];
      // Zero while p.x lies within the area, otherwise the overshoot: for the range 0 to 10, x =
      // 13 gives 3.
      const float dx = std::max({a.x0 - p.x, 0.f, p.x - a.x1});
      const float dz = std::max({a.z0 - p.z, 0.f, p.z - a.z1});
      const float d = std::hypot(dx, dz);
      if (d < bestDistance) {
        bestDistance = d;
        best = i;
      }
    }
    out[best].push_back(go);
  }
  return out;
}

// cumulative_[i] is the ground length from the first point to point i, with height ignored. It has
// one entry per point, which Along depends on.
Route::Route(std::vector<Vec3> points) : points_(std::move(points)) {
  float sum = 0.f;
  for (size_t i = 0; i < points_.size(); ++i) {
    if (i > 0) sum += std::hypot(points_[i].x - points_[i - 1].x, points_[i].z - points_[i - 1].z);
    cumulative_.push_back(sum);
  }
}

// Projects p onto each leg and returns the route length at the closest spot. With ground points
// (0,0), (10,0), (10,10), the point (12,4) is 2 from the second leg at t = 0.4, so the result is
// 10 + 4 = 14. Equal distances keep the earlier leg.
float Route::Along(Vec3 p) const {
  if (points_.size() < 2) return 0.f;
  float best = std::numeric_limits<float>::max(), at = 0.f;
  for (size_t i = 1; i < points_.size(); ++i) {
    const P2 a{points_[i - 1].x, points_[i - 1].z}, b{points_[i].x, points_[i].z};
    const float dx = b.x - a.x, dz = b.y - a.y;
    const float len2 = dx * dx + dz * dz;
    const float t = len2 > 0.f ? std::clamp(((p.x - a.x) * dx + (p.z - a.y) * dz) / len2, 0.f, 1.f) : 0.f;
    const float d = std::hypot(p.x - (a.x + dx * t), p.z - (a.y + dz * t));
    if (d < best) {
      best = d;
      at = cumulative_[i - 1] + t * (cumulative_[i] - cumulative_[i - 1]);
    }
  }
  return at;
}

// Builds the lower chain left to right, then the upper chain back, giving counter-clockwise order.
// Both passes need the sorted, duplicate-free points. Points on a straight edge are dropped, so
// input all on one line leaves just its two ends.
std::vector<P2> ConvexHull(std::vector<P2> pts) {
  std::sort(pts.begin(), pts.end(), [](P2 a, P2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  pts.erase(std::unique(pts.begin(), pts.end(), [](P2 a, P2 b) { return a.x == b.x && a.y == b.y; }), pts.end());
  if (pts.size() < 3) return pts;
  std::vector<P2> hull(2 * pts.size());
  size_t k = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && Cross(hull[k - 2], hull[k - 1], pts[i]) <= 0.f) --k;
    hull[k++] = pts[i];
  }
  // t keeps the finished lower chain from being popped while the upper one grows.
  for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && Cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0.f) --k;
    hull[k++] = pts[i - 1];
  }
  // The upper pass ends on the starting point again, so the repeat is cut off.
  hull.resize(k - 1);
  return hull;
}

std::vector<P2> Footprint(const Piece& p) {
  std::vector<P2> pts;
  pts.reserve(p.points.size());
  for (Vec3 v : p.points) pts.push_back({v.x, v.z});
  return ConvexHull(std::move(pts));
}

// Gives 0 for overlapping shapes and infinity if either is empty. The corner tests catch one shape
// lying wholly within the other, where no edges cross.
float Distance(const std::vector<P2>& a, const std::vector<P2>& b) {
  if (a.empty() || b.empty()) return std::numeric_limits<float>::infinity();
  for (P2 p : a)
    if (Inside(p, b)) return 0.f;
  for (P2 p : b)
    if (Inside(p, a)) return 0.f;
  auto edge = [](const std::vector<P2>& poly, size_t i) { return std::make_pair(poly[i], poly[(i + 1) % poly.size()]); };
  float best = std::numeric_limits<float>::infinity();
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < b.size(); ++j) {
      const auto [a0, a1] = edge(a, i);
      const auto [b0, b1] = edge(b, j);
      // Needed for shapes laid across each other like a plus sign, where neither has a corner
      // inside the other.
      if (SegmentsCross(a0, a1, b0, b1)) return 0.f;
      // Between shapes that do not cross, the shortest distance always involves a corner. Testing
      // each edge's first point both ways covers every corner as the loops run.
      best = std::min({best, PointSegment(a0, b0, b1), PointSegment(b0, a0, a1)});
    }
  return best;
}

ojson Figures(const Course& c) {
  ojson counts = ojson::object();
  // Every kind starts at 0, so absent ones still appear, in table order. Start is left out because
  // KindOf never returns it.
  for (int k = 0; k < kKindCount; ++k)
    if (static_cast<Kind>(k) != Kind::Start) counts[kKinds[k].key] = 0;
  for (const Piece& p : c.pieces) counts[Info(p.kind).key] = counts[Info(p.kind).key].get<int>() + 1;

  std::vector<float> gaps, rises;
  for (size_t i = 1; i < c.platforms.size(); ++i) {
    const Piece& a = c.pieces[c.platforms[i - 1]];
    const Piece& b = c.pieces[c.platforms[i]];
    // Gaps are horizontal only, between neighbours in hierarchy order: a platform directly above
    // the previous one has gap 0, and its height shows up in rises, measured from top to top.
    gaps.push_back(Distance(Footprint(a), Footprint(b)));
    rises.push_back(b.max.y - a.max.y);
  }
  const Route route(c.route);
  float lo = 0.f, hi = 0.f;
  for (size_t i = 0; i < c.route.size(); ++i) {
    lo = i ? std::min(lo, c.route[i].y) : c.route[i].y;
    hi = i ? std::max(hi, c.route[i].y) : c.route[i].y;
  }
  ojson out;
  out["courseLength"] = R2(route.length());
  out["straight"] = c.hasStart && c.finish ? ojson(R2(std::hypot(c.finish->x - c.start.x, c.finish->z - c.start.z)))
                                           : ojson(nullptr);
  out["height"] = c.route.empty() ? ojson(nullptr) : ojson{{"min", R2(lo)}, {"max", R2(hi)}, {"range", R2(hi - lo)}};
  out["sections"] = c.sections;
  out["platforms"] = c.platforms.size();
  out["colliders"] = counts;
  out["gaps"] = Spread(gaps);
  // Without a known reach these two keys are missing altogether. The counts compare unrounded
  // gaps, so with a hop of 10 a gap of 9.5 is over ninety percent.
  if (c.reach) {
    out["gaps"]["overWalkingReach"] =
        std::count_if(gaps.begin(), gaps.end(), [&](float g) { return g > c.reach->walk; });
    out["gaps"]["overNinetyPercentOfHop"] =
        std::count_if(gaps.begin(), gaps.end(), [&](float g) { return g > 0.9f * c.reach->hop; });
  }
  ojson r = Spread(rises);
  out["rises"] = ojson{{"min", r["min"]}, {"max", r["max"]}};
  out["reach"] = c.reach ? ojson{{"walk", R2(c.reach->walk)}, {"hop", R2(c.reach->hop)}, {"apex", R2(c.reach->apex)}}
                         : ojson(nullptr);
  out["start"] = c.hasStart ? ojson::array({R2(c.start.x), R2(c.start.y), R2(c.start.z)}) : ojson(nullptr);
  out["finish"] = c.finish ? ojson::array({R2(c.finish->x), R2(c.finish->y), R2(c.finish->z)}) : ojson(nullptr);
  return out;
}

}  // namespace vn::mappics
