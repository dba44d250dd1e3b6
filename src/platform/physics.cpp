/*
 * Connects the game-facing physics components to the simulation world. Rigidbody setters mostly
 * record wishes in the component's own fields (velocity, pending change, requested move, sleep
 * flag) for the world to use. Enabling a body or collider registers it, and disabling or
 * destroying it takes it out through the record behind its opaque pointer; when that pointer is
 * null, those calls do nothing. Physics itself forwards to PhysicsWorldImpl.
 */
#include "platform/physics.h"

#include <algorithm>

#include "platform/engine.h"
#include "platform/physics_world.h"

namespace vn {
namespace {

// Floor for the divisor in AddForce, since SetMass and the public field accept zero: an impulse of
// 1 on mass 0 gives about 1e7, not infinity.
constexpr float kMinMass = 1e-7f;

PhysicsWorldImpl& WorldOf(const Component& c) { return c.engine().physics().impl(); }

}  // namespace

GameObject* RaycastHit::gameObject() const { return collider ? &collider->gameObject() : nullptr; }

// ---------------------------------------------------------------- Rigidbody

Rigidbody::Rigidbody() = default;

Rigidbody::~Rigidbody() {
  // Passes true where OnDisable and OnDestroy pass false, which lets the world tell a dying
  // component from one that is merely switched off.
  if (body_) static_cast<BodyRec*>(body_)->world->RemoveBody(*this, true);
}

Vec3 Rigidbody::velocity() const { return velocity_; }

void Rigidbody::SetVelocity(Vec3 v) {
  velocity_ = v;
  if (LengthSq(v) > 0.f) sleeping_ = false;
}

Vec3 Rigidbody::position() const { return transform().position(); }
Quat Rigidbody::rotation() const { return transform().rotation(); }

void Rigidbody::SetKinematic(bool on) {
  // Only the change to kinematic clears motion; repeating it leaves the velocity alone. Writing
  // the public isKinematic field directly skips both this and the BodyChanged notice.
  if (on && !isKinematic) {
    velocity_ = Vec3(0.f);
    pending_ = Vec3(0.f);
  }
  isKinematic = on;
  if (body_) static_cast<BodyRec*>(body_)->world->BodyChanged(*this);
}

void Rigidbody::SetMass(float m) { mass = m; }

void Rigidbody::AddForce(Vec3 f, ForceMode mode) {
  if (isKinematic) return;  // code moves kinematic bodies, forces do not
  // Mass and step are read at the call, so a later SetMass does not rescale what is pending. With
  // f 10, mass 2 and a step of 0.02, Force adds 0.1, Impulse 5, VelocityChange 10 and Acceleration
  // 0.2.
  const float m = std::max(mass, kMinMass);
  const float dt = engine().fixedDeltaTime();
  Vec3 dv(0.f);
  switch (mode) {
    case ForceMode::Force: dv = f * dt / m; break;
    case ForceMode::Impulse: dv = f / m; break;
    case ForceMode::VelocityChange: dv = f; break;
    case ForceMode::Acceleration: dv = f * dt; break;
  }
  // Written as a negation so that a NaN change, for which the comparison is false, is dropped too
  // and cannot spoil pending_.
  if (!(LengthSq(dv) > 0.f)) return;  // a zero force neither adds nor wakes
  pending_ += dv;
  sleeping_ = false;
}

void Rigidbody::AddRelativeForce(Vec3 f, ForceMode mode) { AddForce(transform().rotation() * f, mode); }

void Rigidbody::Sleep() {
  velocity_ = Vec3(0.f);
  pending_ = Vec3(0.f);
  sleeping_ = true;
}

void Rigidbody::WakeUp() { sleeping_ = false; }
bool Rigidbody::IsSleeping() const { return sleeping_; }

void Rigidbody::MovePosition(Vec3 p) {
  movePosition_ = p;
  // Kept so the offset can be worked out later: from x = 1 to x = 3 it is 2. Another call before
  // the simulation replaces both values.
  moveFrom_ = position();
  if (p != moveFrom_) sleeping_ = false;  // a move to where it already is moves nothing
}

void Rigidbody::MoveRotation(Quat q) {
  moveRotation_ = q;
  if (q != rotation()) sleeping_ = false;
}

void Rigidbody::Awake() {}
// Goes through the engine because body_ may still be null here; removal uses the record's own
// world pointer.
void Rigidbody::OnEnable() { WorldOf(*this).AddBody(*this); }
void Rigidbody::OnDisable() {
  if (body_) static_cast<BodyRec*>(body_)->world->RemoveBody(*this, false);
}
void Rigidbody::OnDestroy() {
  if (body_) static_cast<BodyRec*>(body_)->world->RemoveBody(*this, false);
}

// ---------------------------------------------------------------- Collider

Collider::~Collider() {
  if (object_) static_cast<ColliderRec*>(object_)->world->RemoveCollider(*this, true);
}

Rigidbody* Collider::attachedRigidbody() const {
  // A registered collider asks the world for its body; without a record the object hierarchy is
  // searched instead.
  if (object_) return static_cast<ColliderRec*>(object_)->world->AttachedBody(*this);
  return gameObject().GetComponentInParent<Rigidbody>();
}

void Collider::GetBounds(Vec3& min, Vec3& max) const { physics_detail::Bounds(*this, min, max); }

void Collider::OnEnable() { WorldOf(*this).AddCollider(*this); }
void Collider::OnDisable() {
  if (object_) static_cast<ColliderRec*>(object_)->world->RemoveCollider(*this, false);
}
void Collider::OnDestroy() {
  if (object_) static_cast<ColliderRec*>(object_)->world->RemoveCollider(*this, false);
}

void Collider::ShapeChanged() {
  if (object_) static_cast<ColliderRec*>(object_)->world->ShapeChanged(*this);
}

// ---------------------------------------------------------------- Physics

Physics::Physics(Engine& engine) : impl_(std::make_unique<PhysicsWorldImpl>(engine)) {}
// Defined here, where PhysicsWorldImpl is complete; the header only declares it, and unique_ptr
// needs the full type to delete it.
Physics::~Physics() = default;

Vec3 Physics::gravity() const { return impl_->gravity(); }
void Physics::SetGravity(Vec3 g) { impl_->SetGravity(g); }

bool Physics::SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hit, float maxDistance,
                         QueryTriggers triggers, const Rigidbody* ignore) {
  return impl_->SphereCast(origin, radius, direction, hit, maxDistance, triggers, ignore);
}

bool Physics::Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, QueryTriggers triggers,
                      const Rigidbody* ignore) {
  return impl_->Raycast(origin, direction, hit, maxDistance, triggers, ignore);
}

void Physics::Step(float dt) { impl_->Step(dt); }
void Physics::SyncTransforms() { impl_->Sync(); }

int Physics::bodyCount() const { return impl_->bodyCount(); }
int Physics::colliderCount() const { return impl_->colliderCount(); }

}  // namespace vn
