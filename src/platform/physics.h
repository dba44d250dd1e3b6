#pragma once
// Rigid-body physics for game code. Bullet does the work behind this header; no Bullet type appears
// here.
//
// Body operations (the movement tuning depends on these exact rules):
//  - AddForce / AddRelativeForce accumulate velocity changes; they take effect when the engine
//    simulates the step, after the game's code. Force: F * dt / mass; Impulse: I / mass;
//    VelocityChange: v; Acceleration: a * dt. "Relative" vectors are in the body's local frame,
//    converted with the rotation at the time of the call.
//  - velocity() returns the velocity without this step's additions; SetVelocity replaces it at once
//    and keeps the additions made so far.
//  - Sleep() zeroes the velocity and discards the additions; a sleeping body is not integrated
//    (no gravity) until something wakes it (a force, a velocity, a move, a moving contact, or what
//    it touches being moved, switched off or destroyed). A sleeping body's contacts and triggers
//    are still found.
//  - A kinematic body that moves into a dynamic one pushes it out again after the simulation, even
//    one that sleeps (or is put to sleep every step by its owner), wakes it and gives it at least
//    its own speed along the push; such a touch is a contact both sides hear.
//  - MovePosition / MoveRotation happen as part of the next simulation. A dynamic body's move keeps
//    its offset from where the body stood when it was asked for: should the body's transform be
//    moved before that simulation (by code, or by the object it rides on as a child), the move
//    starts from there. A kinematic body's move is a move of its transform at the start of the
//    simulation: children ride along, and what it meets is pushed, exactly as when its transform
//    is moved.
//  - Rotation is frozen: contacts never turn a body; only code sets its rotation (through the
//    transform or MoveRotation).
//  - A zero force, a zero velocity or a move to where the body already is does not wake it.
//    Moving a dynamic body's transform teleports it (velocity kept) and wakes it.
//
// Colliders: a collider joins the Rigidbody nearest above it (on its object or an ancestor) and is
// static without one. Contact materials: the lower friction and the higher bounciness of the two
// colliders apply. Collision callbacks go to both colliders' objects (and to the body's object
// when the collider sits on a child); a pair leaves with an exit when it stops touching or when
// one collider is disabled or destroyed (then only the other side hears it). Sleeping pairs keep
// touching but get no stay.
#include <memory>
#include <optional>
#include <vector>

#include "platform/object.h"

namespace vn {

class Rigidbody;
class Collider;
class PhysicsWorldImpl;

enum class ForceMode { Force, Impulse, VelocityChange, Acceleration };
enum class QueryTriggers { Ignore, Collide };

struct RaycastHit {
  Vec3 point{0.f};
  Vec3 normal{0.f, 1.f, 0.f};  // surface normal, facing the cast
  float distance = 0.f;        // how far the ray or sphere travelled
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;
  GameObject* gameObject() const;  // the hit collider's object
};

struct ContactPoint {
  Vec3 point;
  Vec3 normal;  // pointing toward the receiving object
  float separation;
};

struct Collision {
  GameObject* gameObject = nullptr;  // the other object: its body's object, or its collider's
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;
  Vec3 relativeVelocity{0.f};  // the other's velocity minus the receiver's, before the step
  std::vector<ContactPoint> contacts;
};

class Rigidbody : public Component {
 public:
  Rigidbody();
  ~Rigidbody() override;

  // Designer fields.
  float mass = 1.f;
  float drag = 0.f;  // linear: v *= 1 / (1 + drag * dt) per step
  bool useGravity = true;
  bool isKinematic = false;
  bool interpolate = false;  // kept for scene data; headless does not interpolate

  Vec3 velocity() const;
  void SetVelocity(Vec3 v);
  Vec3 position() const;
  Quat rotation() const;
  void SetKinematic(bool on);
  void SetMass(float m);

  void AddForce(Vec3 f, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(Vec3 f, ForceMode mode = ForceMode::Force);
  void Sleep();
  void WakeUp();
  bool IsSleeping() const;
  void MovePosition(Vec3 p);
  void MoveRotation(Quat q);

  // Accumulated velocity change that the next simulation will apply (for tests and tools).
  // Forces are turned into velocity at the call, with the engine's fixed step and the mass then.
  Vec3 pendingVelocityChange() const { return pending_; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class PhysicsWorldImpl;
  Vec3 pending_{0.f};
  Vec3 velocity_{0.f};  // authoritative between simulations
  std::optional<Vec3> movePosition_;
  Vec3 moveFrom_{0.f};  // where the transform stood when movePosition_ was asked for
  std::optional<Quat> moveRotation_;
  bool sleeping_ = false;
  void* body_ = nullptr;  // owned by the world
};

class Collider : public Component {
 public:
  ~Collider() override;
  bool isTrigger = false;
  float friction = 0.6f;
  float bounciness = 0.f;
  Vec3 center{0.f};

  Rigidbody* attachedRigidbody() const;
  // World-space bounds of the collider.
  void GetBounds(Vec3& min, Vec3& max) const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  // Call after changing size fields, center or isTrigger of a live collider. Friction and
  // bounciness are read live.
  void ShapeChanged();

 protected:
  friend class PhysicsWorldImpl;
  void* object_ = nullptr;  // owned by the world
};

class BoxCollider : public Collider {
 public:
  Vec3 size{1.f};
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
};

// Capsule along the local y axis.
class CapsuleCollider : public Collider {
 public:
  float radius = 0.5f;
  float height = 2.f;
};

// Convex hull of designer points in local space: ramps, wedges, slanted surf walls.
class ConvexCollider : public Collider {
 public:
  std::vector<Vec3> points;
};

class Physics {
 public:
  explicit Physics(Engine& engine);
  ~Physics();

  Vec3 gravity() const;
  void SetGravity(Vec3 g);

  // Sweeps a sphere from `origin` along `direction` up to `maxDistance`. Colliders the sphere
  // already overlaps at the start are not reported, nor is anything of `ignore`.
  bool SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hit, float maxDistance,
                  QueryTriggers triggers = QueryTriggers::Ignore, const Rigidbody* ignore = nullptr);
  bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance,
               QueryTriggers triggers = QueryTriggers::Ignore, const Rigidbody* ignore = nullptr);

  // One simulation of dt: applies accumulated changes and moves, simulates, then raises collision
  // and trigger enter/stay/exit. Called by the engine inside the fixed step.
  void Step(float dt);

  // Brings the world up to date with moved transforms and new or changed colliders now (Step and
  // the casts do it themselves).
  void SyncTransforms();

  // Counts, for tests and benchmarks.
  int bodyCount() const;
  int colliderCount() const;

  PhysicsWorldImpl& impl() { return *impl_; }

 private:
  std::unique_ptr<PhysicsWorldImpl> impl_;
};

}  // namespace vn
