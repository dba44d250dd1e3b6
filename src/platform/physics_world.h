#pragma once
// The Bullet side of the physics world. Only the physics sources include this header; game code
// sees physics.h and never a Bullet type.
//
// How the world is laid out:
//  - every enabled Rigidbody is one btRigidBody whose shape is a compound of the solid colliders on
//    its object and below it (down to the next Rigidbody);
//  - trigger colliders of a body are separate collision objects that ride along with the body, so
//    one body can carry solid and trigger parts;
//  - a collider with no Rigidbody above it is static: one collision object that lives only in the
//    broadphase. Static objects are not in Bullet's object array, so the per-step loops of Bullet
//    (islands, bounds, activation) never visit them; they cost nothing until something moves them.
//  - transforms report moves through a listener; moved transforms go on a dirty list that is synced
//    before each simulation and before each query.
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/physics.h"
#include "platform/physics_broadphase.h"

namespace vn {

class PhysicsWorldImpl;
struct BodyRec;
struct ColliderRec;

// The user pointer of every Bullet collision object we make.
struct ObjectTag {
  enum Kind : uint8_t { Static, Body, BodyTrigger };
  Kind kind = Static;
  BodyRec* body = nullptr;          // the body itself, or the body a trigger rides on
  ColliderRec* collider = nullptr;  // static colliders and body triggers
};

// One per transform that carries a registered body or collider (a transform has one listener slot).
struct TransformWatch final : Transform::Listener {
  PhysicsWorldImpl* world = nullptr;
  Transform* transform = nullptr;
  BodyRec* body = nullptr;
  std::vector<ColliderRec*> colliders;
  bool dirty = false;
  void TransformMoved(Transform& t) override;
};

struct ColliderRec {
  uint64_t id = 0;
  PhysicsWorldImpl* world = nullptr;
  Collider* collider = nullptr;
  TransformWatch* watch = nullptr;
  BodyRec* owner = nullptr;  // body it is part of; null for a static collider
  bool placed = false;       // owner decided (and for a static, its object built)
  bool queued = false;       // waiting in the placement queue
  bool reshape = false;      // rebuild even when the owner stays the same
  bool trigger = false;      // isTrigger as built
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btCollisionObject> object;  // a static collider's object or a body trigger's
  btTransform local = btTransform::getIdentity();  // pose in the owner body's frame
  Vec3 builtScale{1.f};
  btAlignedObjectArray<btVector3> planes;  // a convex collider's faces as designed, for exact rays
  ObjectTag tag;
};

struct BodyRec {
  uint64_t id = 0;
  PhysicsWorldImpl* world = nullptr;
  Rigidbody* rb = nullptr;
  TransformWatch* watch = nullptr;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btCollisionShape> placeholder;  // keeps a body without solid parts in the broadphase
  std::vector<ColliderRec*> solids, triggers;     // ordered by id
  bool queued = false;                            // waiting for a rebuild
  bool kinematic = false;                         // as built
  bool inert = false;                             // built without solid parts: touches nothing
  float mass = 1.f;                               // as built
  Vec3 builtScale{1.f};
  // The pose the game last saw: the transform is the truth for position and rotation.
  Vec3 knownPos{0.f};
  Quat knownRot = QuatIdentity();
  bool kinematicMoved = false;  // a kinematic body's transform moved since the last step
  bool writeBack = false;       // a move of this step must reach the transform afterwards
  Vec3 stepVelocity{0.f};       // velocity handed to the simulation in the last step
  // The nearest body above this one's object (its host) and the pose in the host's frame, as last
  // seen. A body that rides on a kinematic host moves with it: a move of the host carries it.
  struct Ride {
    const BodyRec* host = nullptr;
    Vec3 pos{0.f};
    Quat rot{1.f, 0.f, 0.f, 0.f};
    bool operator==(const Ride&) const = default;
  };
  Ride ride;
  // The kinematic host's velocity where this body is, while the host moves this step: the body
  // moves with it in the simulation, on top of its own motion.
  btVector3 carry{0, 0, 0};
  ObjectTag tag;
};

class PhysicsWorldImpl {
 public:
  explicit PhysicsWorldImpl(Engine& engine);
  ~PhysicsWorldImpl();
  PhysicsWorldImpl(const PhysicsWorldImpl&) = delete;
  PhysicsWorldImpl& operator=(const PhysicsWorldImpl&) = delete;

  Vec3 gravity() const { return gravity_; }
  void SetGravity(Vec3 g) { gravity_ = g; }

  void AddBody(Rigidbody& rb);
  // `quiet` when called from a destructor: no game code runs and nothing else is read.
  void RemoveBody(Rigidbody& rb, bool quiet);
  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c, bool quiet);
  void ShapeChanged(Collider& c);
  void BodyChanged(Rigidbody& rb);
  Rigidbody* AttachedBody(const Collider& c) const;

  // Brings Bullet up to date with the game: structure changes, then moved transforms.
  void Sync();
  void Step(float dt);

  bool SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hit, float maxDistance,
                  QueryTriggers triggers, const Rigidbody* ignore);
  bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, QueryTriggers triggers,
               const Rigidbody* ignore);

  int bodyCount() const { return static_cast<int>(bodies_.size()); }
  int colliderCount() const { return static_cast<int>(colliders_.size()); }

  void Moved(TransformWatch& w);

  // For the query collectors.
  struct Hit {
    float fraction = 0.f;
    ColliderRec* rec = nullptr;
    btVector3 point{0, 0, 0};
    btVector3 normal{0, 1, 0};
    bool startChecked = false;  // known not to start inside its collider
  };
  ColliderRec* ColliderAt(const btCollisionObject* obj, int childIndex) const;
  bool Accepts(const btCollisionObject* obj, bool ignoreTriggers, const Rigidbody* ignore) const;
  // Rays against every collider of one object, exactly where possible.
  void RayObject(const btCollisionObject* obj, const btVector3& from, const btVector3& dir, float reach,
                 std::vector<Hit>& hits) const;

 private:
  struct PairKey {
    uint64_t a = 0, b = 0;  // collider ids, a < b
    bool trigger = false;
    auto operator<=>(const PairKey&) const = default;
  };
  struct Side {
    Ref<Collider> collider;
    Ref<Rigidbody> body;
    Ref<GameObject> colliderObject;
    Ref<GameObject> bodyObject;  // set when the body sits on another object than the collider
    Vec3 velocity{0.f};
  };
  enum class Phase { Enter, Stay, Exit };
  struct Event {
    Phase phase = Phase::Enter;
    PairKey key;
    Side a, b;
    std::vector<ContactPoint> contacts;  // as seen by side a
    bool tellA = true, tellB = true;     // false for the collider going away
  };

  TransformWatch* WatchFor(Transform& t);
  void ReleaseWatch(TransformWatch* w);
  void QueuePlace(ColliderRec* rec);
  void QueueRebuild(BodyRec* b);
  BodyRec* FindOwner(const ColliderRec& rec) const;
  void AdoptSubtree(Transform& root);

  void Place(ColliderRec* rec);
  void Unplace(ColliderRec* rec);
  void BuildStatic(ColliderRec* rec);
  void TearDownBody(BodyRec* b);
  void Rebuild(BodyRec* b);
  void SyncWatch(TransformWatch* w);
  void SyncBodyPose(BodyRec* b);
  void SyncTriggers(BodyRec* b);
  void ApplyKinematicMoves();
  BodyRec::Ride RideOf(const BodyRec& b) const;
  btVector3 CarryVelocity(const BodyRec& b, float dt) const;
  void PushOutOfMovers(const std::vector<BodyRec*>& movers);
  // Collider pairs (by id) that a kinematic body pushed apart in this step: they count as touching.
  std::vector<std::pair<uint64_t, uint64_t>> pushes_;

  // Loose objects (static colliders, body triggers) live in the broadphase only. Those added
  // while the place queue is worked off go in together when it is done; those taken out leave
  // together at the next flush, which comes before anything is added and at every sync.
  void AddLoose(btCollisionObject* obj);
  void RetireLoose(std::unique_ptr<btCollisionObject>& obj, std::unique_ptr<btCollisionShape>& shape);
  void PlacePending();
  void FlushLeaving();
  // Wakes the dynamic bodies that touch obj or rest within a hair of it; called before obj goes
  // away or moves. Bodies riding on `carrier` as its children move with it and stay as they are.
  void WakeTouching(const btCollisionObject* obj, const BodyRec* carrier = nullptr);
  bool Within(const btCollisionObject& a, const btCollisionObject& b, float gap) const;
  void WakeBody(BodyRec* b);

  btTransform StaticPose(const ColliderRec& rec) const;
  btTransform RelativePose(const ColliderRec& rec, const BodyRec& b) const;
  btTransform WorldPoseOf(const ColliderRec& rec) const;
  bool Overlaps(const ColliderRec& rec, const btVector3& centre, float radius) const;
  bool PickHit(std::vector<Hit>& hits, const btVector3& origin, float radius, float maxDistance,
               RaycastHit& out) const;

  Side MakeSide(const ColliderRec& rec) const;
  void DetectPairs(std::vector<Event>& out);
  void Deliver(std::vector<Event>& events);
  void DeliverOne(const Event& ev);
  std::vector<Event> TakePairsOf(const ColliderRec& rec);

  Engine& engine_;
  Vec3 gravity_{0.f, -9.81f, 0.f};

  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<SweepBroadphase> broadphase_;
  std::unique_ptr<btOverlapFilterCallback> filter_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;

  uint64_t nextId_ = 1;
  std::map<uint64_t, std::unique_ptr<BodyRec>> bodies_;  // by id: the order of every per-body loop
  std::map<uint64_t, std::unique_ptr<ColliderRec>> colliders_;
  std::unordered_map<const Transform*, std::unique_ptr<TransformWatch>> watches_;  // lookup only, never walked in order
  std::vector<TransformWatch*> dirty_;     // in the order things moved
  std::vector<ColliderRec*> placeQueue_;   // in the order they were queued
  std::vector<BodyRec*> rebuildQueue_;
  std::vector<std::unique_ptr<btCollisionShape>> retired_;  // still referenced by an old compound
  std::set<PairKey> pairs_;                // touching pairs whose enter was delivered
  const BodyRec* writingBack_ = nullptr;   // moves of this body's transforms are our own
  int looseCount_ = 0;                     // loose objects placed or waiting to be
  bool placing_ = false;                   // the place queue is being worked off
  std::vector<btCollisionObject*> pendingAdds_;  // in the order they were added
  // Taken out, still in the broadphase until the next flush: unseen by filters and queries (no
  // user pointer), kept alive for the pairs that still name them.
  struct Leaving {
    btBroadphaseProxy* proxy = nullptr;
    std::unique_ptr<btCollisionObject> object;
    std::unique_ptr<btCollisionShape> shape;
  };
  std::vector<Leaving> leaving_;
};

// Shapes and bounds (physics_shapes.cpp).
namespace physics_detail {
inline btVector3 Bt(Vec3 v) { return btVector3(v.x, v.y, v.z); }
inline btQuaternion Bt(Quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Vec3 FromBt(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
inline btTransform MakePose(Vec3 p, Quat q) { return btTransform(Bt(q), Bt(p)); }

// A Bullet shape of exactly the collider's size at world `scale`; null when the collider describes
// no solid (a convex collider without points). For a convex collider `planes` receives its faces
// (n.x + d <= 0 inside), or stays empty when they are not worth finding.
std::unique_ptr<btCollisionShape> MakeShape(const Collider& c, Vec3 scale,
                                            btAlignedObjectArray<btVector3>* planes = nullptr);

// A ray (unit `dir`) against the collider as designed, sharp edges and all, at `pose`. A ray that
// starts inside reports Inside and no hit. Unsupported: leave it to Bullet.
enum class RayResult { Miss, Hit, Inside, Unsupported };
RayResult RayAgainst(const Collider& c, Vec3 scale, const btAlignedObjectArray<btVector3>& planes,
                     const btTransform& pose, const btVector3& from, const btVector3& dir, float reach, float& t,
                     btVector3& normal);
// Radius of the largest sphere about the shape's origin that stays inside it (for continuous
// collision of fast bodies).
float InnerRadius(const Collider& c, Vec3 scale);
// World bounds straight from the designer fields and the transform.
void Bounds(const Collider& c, Vec3& min, Vec3& max);
}  // namespace physics_detail

}  // namespace vn
