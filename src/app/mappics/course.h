#pragma once
// What a map picture shows, taken from a loaded scene: every collider of one map as a piece of a
// kind, in world space, the player's start, and the course's platforms in the order the document
// lays them out. Nothing here points into the engine, so the engine can go once a map is read.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/math.h"
#include "raster.h"

namespace vn {
class GameObject;
class Scene;
}  // namespace vn

namespace vn::mappics {

// In drawing order: later kinds are drawn over earlier ones.
enum class Kind { DeathFloor, Solid, Scoring, SurfRamp, Mover, Gate, JumpPad, Teleporter, Trap, Finish, Start };
inline constexpr int kKindCount = static_cast<int>(Kind::Start) + 1;

struct KindInfo {
  const char* key;    // the name in the summary's counts
  const char* label;  // the name in the picture's legend
  Rgb colour;
};
const KindInfo& Info(Kind k);

struct Piece {
  Kind kind = Kind::Solid;
  std::string name;
  bool trigger = false;
  bool platform = false;  // a surface of the course a player lands on or slides along
  int section = -1;       // index of the group (parent object) the platform sits in
  std::vector<Vec3> points;  // world-space corners of the collider's shape (sampled for round shapes)
  Vec3 min{0.f}, max{0.f};
  std::optional<Vec3> target;  // a teleporter's landing point
  // A mover's travel: the shifts from where the scene puts it to each place its animation keys
  // take it (the ends of a shuttle), in world space.
  std::vector<Vec3> travel;
};

// What a jump carries on this map: from its physics settings and the player's mass, as the map
// notes compute it (rise dv = JumpForce / mass, air time over flat ground 2 dv / g).
struct Reach {
  float walk = 0.f;  // the ground speed cap times the air time
  float hop = 0.f;   // the bunny-hop speed cap times the air time
  float apex = 0.f;  // how high a jump rises
};
Reach ReachOf(float jumpForce, float mass, float gravity, float walkCap, float hopCap);

struct Course {
  std::string root;  // the map's root object
  std::vector<Piece> pieces;  // document order
  bool hasStart = false;
  Vec3 start{0.f};
  float startYaw = 0.f;  // degrees, 0 facing +z, turning toward +x
  std::optional<Vec3> finish;  // centre of the finish volume
  std::vector<int> platforms;  // pieces in course order
  int sections = 0;
  // The line a reviewer follows: the start, the top centre of each platform, the finish.
  std::vector<Vec3> route;
  std::optional<Reach> reach;  // unknown when the map has no physics settings
};

// Reads the map under `root`, with `extra` (objects of the scene outside every map root that lie
// at this map, such as the trap plates and portals of a level) added to it. Its reach comes from
// the physics settings under the root, else among `extra`, else the one settings object of the
// scene (the Casual maps share one), with the player's body of `playerMass`.
Course Collect(const GameObject& root, const std::vector<const GameObject*>& extra, float playerMass);

// The objects of `scene` outside every one of `roots`, each given to the map it lies at: when the
// scene holds one map every such object is that map's; otherwise the map whose death floor (or,
// without one, whose pieces) lies nearest below it. One list per root.
std::vector<std::vector<const GameObject*>> FreeObjectsByMap(const Scene& scene,
                                                            const std::vector<const GameObject*>& roots);

// Distance along the route of the course (measured across the ground, x and z) to the route
// point nearest `p`.
class Route {
 public:
  explicit Route(std::vector<Vec3> points);
  float Along(Vec3 p) const;
  float length() const { return cumulative_.empty() ? 0.f : cumulative_.back(); }

 private:
  std::vector<Vec3> points_;
  std::vector<float> cumulative_;
};

// 2-D helpers shared by the drawing and the figures.
std::vector<P2> ConvexHull(std::vector<P2> points);
// Outline of the piece seen from above: (x, z).
std::vector<P2> Footprint(const Piece& p);
// Shortest distance between two convex outlines; 0 when they touch or overlap.
float Distance(const std::vector<P2>& a, const std::vector<P2>& b);

// Figures of one course, as one JSON object: course length, height range, sections, colliders by
// kind, the gaps (edge to edge across the ground) and rises between consecutive platforms, and
// the map's reach with how many gaps lie beyond walking reach.
nlohmann::ordered_json Figures(const Course& c);

}  // namespace vn::mappics
