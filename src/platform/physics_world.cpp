#include "platform/physics_world.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>
#include <exception>

#include "platform/engine.h"
#include "platform/log.h"

namespace vn {
using namespace physics_detail;

namespace {

// The sweep-and-prune broadphase keeps its objects sorted along the axes by their own handles, so
// the pairs it finds come in the same order on every run (a tree broadphase reorders its nodes by
// memory address). Its bounds only limit pruning: objects outside still collide.
constexpr float kWorldExtent = 100000.f;
// Room for a map of 100,000 colliders with its bodies and triggers. Bullet allocates it up front:
// 136 bytes each, 17.8 MB for this many (twice what 1 << 16 took).
constexpr unsigned kMaxProxies = 1u << 17;
// Two solid colliders count as touching up to this gap, like a contact offset.
constexpr float kContactSlop = 0.01f;
constexpr float kMinMass = 1e-7f;
constexpr float kFarthestCast = 100000.f;
// A body at rest counts as held by what lies within this gap: the player's ground probe reaches a
// little below its capsule, so it may stand asleep a hair above the floor. Bullet's own contact
// threshold, which is also how far the broadphase pairs reach beyond a moving body.
constexpr float kRestReach = 0.02f;

const btVector3 kZero(0, 0, 0);

// Bullet's world, with bounds refreshed only for bodies that can have moved. Static colliders are
// moved (and refreshed) one by one when game code moves them.
class World final : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  void updateAabbs() override {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      btRigidBody* b = m_nonStaticRigidBodies[i];
      if (b->isActive()) updateSingleAabb(b);
    }
  }
};

// Bullet leaves out the pairs whose objects both sleep. Ours are tested all the same (the pair
// filter below already keeps out what cannot touch), so a trigger sees a body that sleeps inside it,
// and a body that sleeps on something still has the contact that wakes it when that goes away.
class ContactDispatcher final : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
    return a->checkCollideWith(b) && b->checkCollideWith(a);
  }
};

const ObjectTag* TagOf(const btCollisionObject* o) {
  return o ? static_cast<const ObjectTag*>(o->getUserPointer()) : nullptr;
}

struct Traits {
  bool trigger, moving, dynamic, inert;
};
Traits TraitsOf(const ObjectTag& t) {
  switch (t.kind) {
    case ObjectTag::Static:
      return {t.collider->trigger, false, false, false};
    case ObjectTag::Body:
      return {false, true, !t.body->kinematic, t.body->inert};
    case ObjectTag::BodyTrigger:
      break;
  }
  return {true, true, false, false};
}

// Which objects are worth a narrow-phase test: solid contact needs a dynamic body (static and
// kinematic parts never push each other), a trigger needs something that moves.
bool ShouldPair(const ObjectTag* a, const ObjectTag* b) {
  if (!a || !b) return false;
  if (a->body && a->body == b->body) return false;  // parts of one body
  const Traits ta = TraitsOf(*a), tb = TraitsOf(*b);
  if (ta.inert || tb.inert) return false;
  if (!ta.trigger && !tb.trigger) return ta.dynamic || tb.dynamic;
  return ta.moving || tb.moving;
}

struct PairFilter final : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    return ShouldPair(TagOf(static_cast<const btCollisionObject*>(p0->m_clientObject)),
                      TagOf(static_cast<const btCollisionObject*>(p1->m_clientObject)));
  }
};

const Collider* ColliderOfShape(const btCollisionShape* s) {
  const auto* rec = s ? static_cast<const ColliderRec*>(s->getUserPointer()) : nullptr;
  return rec ? rec->collider : nullptr;
}

// Materials per collider, read live: the lower friction wins (a frictionless player slides on any
// floor), the higher bounciness wins (a bouncy pad bounces anything).
bool CombineMaterials(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                      const btCollisionObjectWrapper* w1, int, int) {
  const Collider* c0 = ColliderOfShape(w0->getCollisionShape());
  const Collider* c1 = ColliderOfShape(w1->getCollisionShape());
  const float f0 = c0 ? c0->friction : 0.f, f1 = c1 ? c1->friction : 0.f;
  const float b0 = c0 ? c0->bounciness : 0.f, b1 = c1 ? c1->bounciness : 0.f;
  cp.m_combinedFriction = std::max(0.f, std::min(f0, f1));
  cp.m_combinedRestitution = std::clamp(std::max(b0, b1), 0.f, 1.f);
  cp.m_combinedRollingFriction = 0.f;
  cp.m_combinedSpinningFriction = 0.f;
  return true;
}
// The same rules for the contacts Bullet makes without asking (speculative ones of fast bodies).
btScalar MinFriction(const btCollisionObject* a, const btCollisionObject* b) {
  return std::max(btScalar(0), std::min(a->getFriction(), b->getFriction()));
}
btScalar MaxRestitution(const btCollisionObject* a, const btCollisionObject* b) {
  return std::clamp(std::max(a->getRestitution(), b->getRestitution()), btScalar(0), btScalar(1));
}

bool OwnedBy(const TransformWatch& w, const BodyRec* b) {
  if (w.body) return w.body == b;
  for (const ColliderRec* c : w.colliders)
    if (c->owner != b) return false;
  return true;
}

void EraseOne(std::vector<ColliderRec*>& v, const ColliderRec* c) { v.erase(std::remove(v.begin(), v.end(), c), v.end()); }

void InsertById(std::vector<ColliderRec*>& v, ColliderRec* c) {
  auto it = std::lower_bound(v.begin(), v.end(), c, [](const ColliderRec* a, const ColliderRec* b) { return a->id < b->id; });
  v.insert(it, c);
}

// Runs one game callback; a failure is logged and the other callbacks still run.
template <class F>
void Guarded(const Ref<GameObject>& who, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    log::Error("contact callback of '{}' failed: {}", who ? who->name : std::string("?"), e.what());
  } catch (...) {
    log::Error("contact callback of '{}' failed", who ? who->name : std::string("?"));
  }
}

}  // namespace

// ---------------------------------------------------------------- queries' collectors

namespace {

// Rays: Bullet's broadphase finds the candidates, each is then tested exactly against its
// colliders as designed (Bullet's own ray test against hulls is off by millimetres).
struct RayCollector final : btCollisionWorld::RayResultCallback {
  RayCollector(const PhysicsWorldImpl& w, bool ignoreTriggers, const Rigidbody* ignore, const btVector3& from,
               const btVector3& dir, float reach, std::vector<PhysicsWorldImpl::Hit>& hits)
      : w_(w), ignoreTriggers_(ignoreTriggers), ignore_(ignore), from_(from), dir_(dir), reach_(reach), hits_(hits) {}
  bool needsCollision(btBroadphaseProxy* p) const override {
    const auto* obj = static_cast<const btCollisionObject*>(p->m_clientObject);
    if (w_.Accepts(obj, ignoreTriggers_, ignore_)) w_.RayObject(obj, from_, dir_, reach_, hits_);
    return false;  // done here
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult&, bool) override { return m_closestHitFraction; }
  const PhysicsWorldImpl& w_;
  bool ignoreTriggers_;
  const Rigidbody* ignore_;
  btVector3 from_, dir_;
  float reach_;
  std::vector<PhysicsWorldImpl::Hit>& hits_;
};

// Sweeps keep every hit (the closest fraction stays 1): hits the cast starts inside are dropped
// afterwards, and the next one behind them must still be known.

struct SweepCollector final : btCollisionWorld::ConvexResultCallback {
  SweepCollector(const PhysicsWorldImpl& w, bool ignoreTriggers, const Rigidbody* ignore, std::vector<PhysicsWorldImpl::Hit>& hits)
      : w_(w), ignoreTriggers_(ignoreTriggers), ignore_(ignore), hits_(hits) {}
  bool needsCollision(btBroadphaseProxy* p) const override {
    return w_.Accepts(static_cast<const btCollisionObject*>(p->m_clientObject), ignoreTriggers_, ignore_);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    ColliderRec* rec = w_.ColliderAt(r.m_hitCollisionObject, r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1);
    if (!rec) return m_closestHitFraction;
    const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    hits_.push_back({static_cast<float>(r.m_hitFraction), rec, r.m_hitPointLocal, n, false});
    return m_closestHitFraction;
  }
  const PhysicsWorldImpl& w_;
  bool ignoreTriggers_;
  const Rigidbody* ignore_;
  std::vector<PhysicsWorldImpl::Hit>& hits_;
};

}  // namespace

// ---------------------------------------------------------------- world

void TransformWatch::TransformMoved(Transform&) { world->Moved(*this); }

PhysicsWorldImpl::PhysicsWorldImpl(Engine& engine) : engine_(engine) {
  config_ = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher_ = std::make_unique<ContactDispatcher>(config_.get());
  broadphase_ = std::make_unique<SweepBroadphase>(btVector3(-kWorldExtent, -kWorldExtent, -kWorldExtent),
                                                  btVector3(kWorldExtent, kWorldExtent, kWorldExtent), kMaxProxies);
  filter_ = std::make_unique<PairFilter>();
  broadphase_->getOverlappingPairCache()->setOverlapFilterCallback(filter_.get());
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  world_ = std::make_unique<World>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
  world_->setForceUpdateAllAabbs(false);
  world_->setGravity(kZero);  // each body gets its own gravity, for useGravity

  btContactSolverInfo& info = world_->getSolverInfo();
  // Penetration is always pushed out by position, never by velocity: a body resting on the ground
  // never gains upward speed (the jump only happens when vertical speed is at most 0.1).
  info.m_splitImpulse = 1;
  info.m_splitImpulsePenetrationThreshold = 0.f;
  info.m_erp2 = 0.4f;

  gContactAddedCallback = &CombineMaterials;
  gCalculateCombinedFrictionCallback = &MinFriction;
  gCalculateCombinedRestitutionCallback = &MaxRestitution;
}

PhysicsWorldImpl::~PhysicsWorldImpl() {
  // Components normally leave before the world; whatever is left is cut loose here, the loose
  // objects together first (each body taken out alone walks the broadphase's lists).
  pendingAdds_.clear();
  for (auto& [id, c] : colliders_) {
    if (c->object) RetireLoose(c->object, c->shape);
    c->collider->object_ = nullptr;
  }
  FlushLeaving();
  for (auto& [id, b] : bodies_) {
    if (b->body) world_->removeRigidBody(b->body.get());
    b->rb->body_ = nullptr;
  }
  for (auto& [t, w] : watches_) w->transform->SetListener(nullptr);
  dirty_.clear();
  placeQueue_.clear();
  rebuildQueue_.clear();
  for (auto& [id, b] : bodies_) {
    b->body.reset();
    b->compound.reset();
  }
  bodies_.clear();
  colliders_.clear();
  retired_.clear();
  watches_.clear();
  world_.reset();
  solver_.reset();
  broadphase_.reset();
  filter_.reset();
  dispatcher_.reset();
  config_.reset();
}

// ---------------------------------------------------------------- registration

TransformWatch* PhysicsWorldImpl::WatchFor(Transform& t) {
  auto it = watches_.find(&t);
  if (it != watches_.end()) return it->second.get();
  auto w = std::make_unique<TransformWatch>();
  w->world = this;
  w->transform = &t;
  t.SetListener(w.get());
  return watches_.emplace(&t, std::move(w)).first->second.get();
}

void PhysicsWorldImpl::ReleaseWatch(TransformWatch* w) {
  if (!w || w->body || !w->colliders.empty()) return;
  w->transform->SetListener(nullptr);
  dirty_.erase(std::remove(dirty_.begin(), dirty_.end(), w), dirty_.end());
  watches_.erase(w->transform);
}

void PhysicsWorldImpl::Moved(TransformWatch& w) {
  if (writingBack_ && OwnedBy(w, writingBack_)) return;
  if (w.dirty) return;
  w.dirty = true;
  dirty_.push_back(&w);
}

void PhysicsWorldImpl::QueuePlace(ColliderRec* rec) {
  if (rec->queued) return;
  rec->queued = true;
  placeQueue_.push_back(rec);
}

void PhysicsWorldImpl::QueueRebuild(BodyRec* b) {
  if (b->queued) return;
  b->queued = true;
  rebuildQueue_.push_back(b);
}

BodyRec* PhysicsWorldImpl::FindOwner(const ColliderRec& rec) const {
  for (const Transform* t = &rec.collider->transform(); t; t = t->parent()) {
    auto it = watches_.find(t);
    if (it != watches_.end() && it->second->body) return it->second->body;
  }
  return nullptr;
}

void PhysicsWorldImpl::AdoptSubtree(Transform& root) {
  std::vector<Transform*> stack{&root};
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    auto it = watches_.find(t);
    if (it != watches_.end()) {
      if (it->second->body && t != &root) continue;  // that body keeps its own colliders
      for (ColliderRec* c : it->second->colliders) QueuePlace(c);
    }
    const auto& kids = t->children();
    for (auto k = kids.rbegin(); k != kids.rend(); ++k) stack.push_back(*k);
  }
}

void PhysicsWorldImpl::AddBody(Rigidbody& rb) {
  if (rb.body_) return;
  TransformWatch* w = WatchFor(rb.transform());
  if (w->body) {
    log::Error("'{}' has more than one Rigidbody; only the first one simulates", rb.gameObject().name);
    return;
  }
  auto b = std::make_unique<BodyRec>();
  b->id = nextId_++;
  b->world = this;
  b->rb = &rb;
  b->watch = w;
  b->tag.kind = ObjectTag::Body;
  b->tag.body = b.get();
  BodyRec* raw = b.get();
  w->body = raw;
  rb.body_ = raw;
  bodies_.emplace_hint(bodies_.end(), raw->id, std::move(b));  // ids only grow
  QueueRebuild(raw);
  AdoptSubtree(rb.transform());
}

void PhysicsWorldImpl::RemoveBody(Rigidbody& rb, bool quiet) {
  auto* b = static_cast<BodyRec*>(rb.body_);
  if (!b) return;
  if (!quiet && b->body) WakeTouching(b->body.get());
  TearDownBody(b);
  // Its colliders find their next owner (a body further up, or none) at the next sync.
  for (auto* list : {&b->solids, &b->triggers})
    for (ColliderRec* c : *list) {
      c->owner = nullptr;
      c->placed = false;
      QueuePlace(c);
    }
  b->solids.clear();
  b->triggers.clear();
  rebuildQueue_.erase(std::remove(rebuildQueue_.begin(), rebuildQueue_.end(), b), rebuildQueue_.end());
  TransformWatch* w = b->watch;
  w->body = nullptr;
  rb.body_ = nullptr;
  bodies_.erase(b->id);
  ReleaseWatch(w);
}

void PhysicsWorldImpl::AddCollider(Collider& c) {
  if (c.object_) return;
  auto rec = std::make_unique<ColliderRec>();
  rec->id = nextId_++;
  rec->world = this;
  rec->collider = &c;
  rec->watch = WatchFor(c.transform());
  rec->tag.collider = rec.get();
  ColliderRec* raw = rec.get();
  raw->watch->colliders.push_back(raw);
  c.object_ = raw;
  colliders_.emplace_hint(colliders_.end(), raw->id, std::move(rec));  // ids only grow
  QueuePlace(raw);
}

void PhysicsWorldImpl::RemoveCollider(Collider& c, bool quiet) {
  auto* rec = static_cast<ColliderRec*>(c.object_);
  if (!rec) return;
  std::vector<Event> exits = TakePairsOf(*rec);
  if (!quiet && !rec->owner && rec->object) WakeTouching(rec->object.get());
  Unplace(rec);
  placeQueue_.erase(std::remove(placeQueue_.begin(), placeQueue_.end(), rec), placeQueue_.end());
  TransformWatch* w = rec->watch;
  EraseOne(w->colliders, rec);
  c.object_ = nullptr;
  colliders_.erase(rec->id);
  ReleaseWatch(w);
  // The others learn at once that it is gone, while the leaving collider still exists.
  if (!quiet) Deliver(exits);
}

void PhysicsWorldImpl::ShapeChanged(Collider& c) {
  auto* rec = static_cast<ColliderRec*>(c.object_);
  if (!rec) return;
  rec->reshape = true;
  QueuePlace(rec);
}

void PhysicsWorldImpl::BodyChanged(Rigidbody& rb) {
  if (auto* b = static_cast<BodyRec*>(rb.body_)) QueueRebuild(b);
}

Rigidbody* PhysicsWorldImpl::AttachedBody(const Collider& c) const {
  const auto* rec = static_cast<const ColliderRec*>(c.object_);
  if (!rec) return nullptr;
  BodyRec* b = rec->placed ? rec->owner : FindOwner(*rec);
  return b ? b->rb : nullptr;
}

// ---------------------------------------------------------------- building

void PhysicsWorldImpl::AddLoose(btCollisionObject* obj) {
  // Loose objects live in the broadphase only; Bullet's per-object loops never see them.
  if (looseCount_ + static_cast<int>(bodies_.size()) >= static_cast<int>(kMaxProxies) - 1) {
    log::Error("physics world is full: a collider is left out");
    return;
  }
  ++looseCount_;
  if (placing_) {
    pendingAdds_.push_back(obj);
    return;
  }
  FlushLeaving();
  btVector3 mn, mx;
  obj->getCollisionShape()->getAabb(obj->getWorldTransform(), mn, mx);
  btBroadphaseProxy* bp = broadphase_->createProxy(mn, mx, obj->getCollisionShape()->getShapeType(), obj,
                                                   btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter,
                                                   dispatcher_.get());
  bp->m_aabbMin = mn;
  bp->m_aabbMax = mx;
  obj->setBroadphaseHandle(bp);
}

void PhysicsWorldImpl::PlacePending() {
  placing_ = false;
  if (pendingAdds_.empty()) return;
  FlushLeaving();
  const size_t n = pendingAdds_.size();
  std::vector<SweepBroadphase::NewProxy> entries(n);
  for (size_t i = 0; i < n; ++i) {
    btCollisionObject* obj = pendingAdds_[i];
    SweepBroadphase::NewProxy& e = entries[i];
    obj->getCollisionShape()->getAabb(obj->getWorldTransform(), e.aabbMin, e.aabbMax);
    e.shapeType = obj->getCollisionShape()->getShapeType();
    e.owner = obj;
  }
  std::vector<btBroadphaseProxy*> proxies(n);
  broadphase_->CreateProxies(entries, proxies, dispatcher_.get());
  for (size_t i = 0; i < n; ++i) {
    pendingAdds_[i]->setBroadphaseHandle(proxies[i]);
    if (proxies[i]) continue;
    log::Error("physics world is full: a collider is left out");  // AddLoose made room: never
    --looseCount_;
  }
  pendingAdds_.clear();
}

void PhysicsWorldImpl::RetireLoose(std::unique_ptr<btCollisionObject>& obj, std::unique_ptr<btCollisionShape>& shape) {
  if (obj) {
    if (btBroadphaseProxy* bp = obj->getBroadphaseHandle()) {
      --looseCount_;
      obj->setUserPointer(nullptr);
      if (shape) shape->setUserPointer(nullptr);
      leaving_.push_back({bp, std::move(obj), std::move(shape)});
    } else if (auto it = std::find(pendingAdds_.begin(), pendingAdds_.end(), obj.get()); it != pendingAdds_.end()) {
      pendingAdds_.erase(it);
      --looseCount_;
    }
  }
  obj.reset();
  shape.reset();
}

void PhysicsWorldImpl::FlushLeaving() {
  if (leaving_.empty()) return;
  std::vector<btBroadphaseProxy*> proxies;
  proxies.reserve(leaving_.size());
  for (const Leaving& l : leaving_) proxies.push_back(l.proxy);
  broadphase_->DestroyProxies(proxies, dispatcher_.get());
  leaving_.clear();
}

btTransform PhysicsWorldImpl::StaticPose(const ColliderRec& rec) const {
  const Transform& t = rec.collider->transform();
  return MakePose(t.TransformPoint(rec.collider->center), t.rotation());
}

// The collider's frame in the body's frame, composed from the local poses in between, so that
// moving the body (or anything above it) leaves it bit for bit the same.
btTransform PhysicsWorldImpl::RelativePose(const ColliderRec& rec, const BodyRec& b) const {
  const Transform* bodyT = &b.rb->transform();
  Vec3 p = rec.collider->center;
  Quat q = QuatIdentity();
  for (const Transform* t = &rec.collider->transform(); t && t != bodyT; t = t->parent()) {
    p = t->localRotation() * (t->localScale() * p) + t->localPosition();
    q = t->localRotation() * q;
  }
  return MakePose(p * bodyT->lossyScale(), q);
}

btTransform PhysicsWorldImpl::WorldPoseOf(const ColliderRec& rec) const {
  if (rec.object) return rec.object->getWorldTransform();
  if (rec.owner && rec.owner->body) return rec.owner->body->getWorldTransform() * rec.local;
  return StaticPose(rec);
}

void PhysicsWorldImpl::Place(ColliderRec* rec) {
  BodyRec* owner = FindOwner(*rec);
  if (rec->placed && owner == rec->owner && !rec->reshape) return;
  Unplace(rec);
  rec->reshape = false;
  rec->owner = owner;
  rec->trigger = rec->collider->isTrigger;
  rec->placed = true;
  rec->tag.body = owner;
  if (owner) {
    rec->tag.kind = rec->trigger ? ObjectTag::BodyTrigger : ObjectTag::Body;
    InsertById(rec->trigger ? owner->triggers : owner->solids, rec);
    QueueRebuild(owner);
    return;
  }
  rec->tag.kind = ObjectTag::Static;
  BuildStatic(rec);
}

void PhysicsWorldImpl::Unplace(ColliderRec* rec) {
  if (!rec->placed) return;
  if (rec->object) {
    RetireLoose(rec->object, rec->shape);
  } else if (rec->shape) {
    // A solid part of a body: its compound still points at the shape until the body is rebuilt.
    rec->shape->setUserPointer(nullptr);
    retired_.push_back(std::move(rec->shape));
  }
  if (BodyRec* b = rec->owner) {
    EraseOne(b->solids, rec);
    EraseOne(b->triggers, rec);
    QueueRebuild(b);
  }
  rec->owner = nullptr;
  rec->placed = false;
}

void PhysicsWorldImpl::BuildStatic(ColliderRec* rec) {
  const Collider& c = *rec->collider;
  rec->builtScale = c.transform().lossyScale();
  rec->shape = MakeShape(c, rec->builtScale, &rec->planes);
  if (!rec->shape) return;
  rec->shape->setUserPointer(rec);
  auto obj = std::make_unique<btCollisionObject>();
  obj->setCollisionShape(rec->shape.get());
  const btTransform pose = StaticPose(*rec);
  obj->setWorldTransform(pose);
  obj->setInterpolationWorldTransform(pose);
  int flags = btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  if (rec->trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  obj->setCollisionFlags(flags);
  obj->setFriction(c.friction);
  obj->setRestitution(c.bounciness);
  obj->setUserPointer(&rec->tag);
  obj->forceActivationState(ISLAND_SLEEPING);
  rec->object = std::move(obj);
  AddLoose(rec->object.get());
}

void PhysicsWorldImpl::TearDownBody(BodyRec* b) {
  if (b->body) {
    world_->removeRigidBody(b->body.get());
    b->body.reset();
  }
  for (ColliderRec* c : b->triggers) RetireLoose(c->object, c->shape);
  b->compound.reset();
  b->placeholder.reset();
  for (ColliderRec* c : b->solids) c->shape.reset();
}

void PhysicsWorldImpl::Rebuild(BodyRec* b) {
  b->queued = false;
  Rigidbody& rb = *b->rb;
  Transform& t = rb.transform();
  const bool hadBody = b->body != nullptr;
  if (hadBody) WakeTouching(b->body.get());
  TearDownBody(b);
  FlushLeaving();  // before the body and its triggers take handles again

  if (rb.isKinematic && (!hadBody || !b->kinematic)) {
    rb.velocity_ = Vec3(0.f);
    rb.pending_ = Vec3(0.f);
  }
  b->kinematic = rb.isKinematic;
  b->mass = rb.mass;
  b->builtScale = t.lossyScale();
  b->knownPos = t.position();
  b->knownRot = t.rotation();
  b->ride = RideOf(*b);
  b->kinematicMoved = false;
  const btTransform pose = MakePose(b->knownPos, b->knownRot);

  b->compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b->solids.size()));
  float ccd = 0.f;
  float friction = 0.f, bounce = 0.f;
  for (ColliderRec* c : b->solids) {
    c->builtScale = c->collider->transform().lossyScale();
    c->shape = MakeShape(*c->collider, c->builtScale, &c->planes);
    if (!c->shape) continue;
    c->shape->setUserPointer(c);
    c->local = RelativePose(*c, *b);
    b->compound->addChildShape(c->local, c->shape.get());
    ccd = std::max(ccd, InnerRadius(*c->collider, c->builtScale) - c->local.getOrigin().length());
    if (b->compound->getNumChildShapes() == 1) {
      friction = c->collider->friction;
      bounce = c->collider->bounciness;
    }
  }
  b->inert = b->compound->getNumChildShapes() == 0;
  if (b->inert) {
    // No solid part: the body still falls and carries its triggers, but touches nothing.
    b->placeholder = std::make_unique<btSphereShape>(0.01f);
    b->compound->addChildShape(btTransform::getIdentity(), b->placeholder.get());
  }

  const float mass = b->kinematic ? 0.f : std::max(rb.mass, kMinMass);
  btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, b->compound.get(), kZero);
  ci.m_startWorldTransform = pose;
  ci.m_friction = friction;
  ci.m_restitution = bounce;
  ci.m_linearDamping = 0.f;
  ci.m_angularDamping = 0.f;
  b->body = std::make_unique<btRigidBody>(ci);
  btRigidBody& body = *b->body;
  int flags = body.getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  if (b->kinematic) flags = (flags & ~btCollisionObject::CF_STATIC_OBJECT) | btCollisionObject::CF_KINEMATIC_OBJECT;
  if (b->inert) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  body.setCollisionFlags(flags);
  body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
  // Rotation belongs to game code: contacts never turn a body.
  body.setAngularFactor(0.f);
  // Bodies sleep only when told to.
  body.setSleepingThresholds(0.f, 0.f);
  body.setLinearVelocity(b->kinematic ? kZero : Bt(rb.velocity_));
  body.setAngularVelocity(kZero);
  body.setGravity(rb.useGravity && !b->kinematic ? Bt(gravity_) : kZero);
  if (!b->kinematic && !b->inert && ccd > 0.02f) {
    // Fast bodies sweep a sphere inside themselves, so a thin wall cannot be skipped in one step.
    body.setCcdMotionThreshold(0.5f * ccd);
    body.setCcdSweptSphereRadius(0.5f * ccd);
  }
  body.setUserPointer(&b->tag);
  world_->addRigidBody(&body, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  body.forceActivationState(b->kinematic || rb.sleeping_ ? ISLAND_SLEEPING : ACTIVE_TAG);

  for (ColliderRec* c : b->triggers) {
    c->builtScale = c->collider->transform().lossyScale();
    c->shape = MakeShape(*c->collider, c->builtScale, &c->planes);
    if (!c->shape) continue;
    c->shape->setUserPointer(c);
    c->local = RelativePose(*c, *b);
    auto obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(c->shape.get());
    obj->setWorldTransform(pose * c->local);
    obj->setInterpolationWorldTransform(pose * c->local);
    obj->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE |
                           btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    obj->setUserPointer(&c->tag);
    obj->forceActivationState(body.isActive() ? ACTIVE_TAG : ISLAND_SLEEPING);
    c->object = std::move(obj);
    AddLoose(c->object.get());
  }
}

// ---------------------------------------------------------------- sync

void PhysicsWorldImpl::SyncTriggers(BodyRec* b) {
  if (!b->body) return;
  const btTransform& pose = b->body->getWorldTransform();
  const int state = b->body->isActive() ? ACTIVE_TAG : ISLAND_SLEEPING;
  for (ColliderRec* c : b->triggers) {
    if (!c->object) continue;
    const btTransform tr = pose * c->local;
    c->object->forceActivationState(state);
    if (tr == c->object->getWorldTransform()) continue;
    c->object->setWorldTransform(tr);
    c->object->setInterpolationWorldTransform(tr);
    if (c->object->getBroadphaseHandle()) world_->updateSingleAabb(c->object.get());
  }
}

void PhysicsWorldImpl::SyncBodyPose(BodyRec* b) {
  if (!b->body || b->queued) return;
  Transform& t = b->rb->transform();
  if (t.lossyScale() != b->builtScale) {
    QueueRebuild(b);
    return;
  }
  const Vec3 p = t.position();
  const Quat q = t.rotation();
  const bool posChanged = p != b->knownPos, rotChanged = q != b->knownRot;
  if (!posChanged && !rotChanged) return;
  b->knownPos = p;
  b->knownRot = q;
  // Carried along by the kinematic body it rides on as a child: still where it was on it.
  const BodyRec::Ride ride = RideOf(*b);
  const bool carried = !b->kinematic && ride.host && ride == b->ride && ride.host->kinematic;
  b->ride = ride;
  btRigidBody& body = *b->body;
  // What rests on a kinematic body wakes while the contact still exists: moving away ends it.
  // What rides on it as a child moves with it and is left alone.
  if (b->kinematic) WakeTouching(&body, b);
  btTransform tr = body.getWorldTransform();
  if (posChanged) tr.setOrigin(Bt(p));
  if (rotChanged) tr.setRotation(Bt(q));
  body.setWorldTransform(tr);
  if (b->kinematic) {
    // The interpolation pose stays where the body was: the step turns the move into velocity.
    b->kinematicMoved = true;
  } else {
    body.setInterpolationWorldTransform(tr);
    if (!carried) WakeBody(b);
  }
  world_->updateSingleAabb(&body);
  SyncTriggers(b);
}

void PhysicsWorldImpl::SyncWatch(TransformWatch* w) {
  w->dirty = false;
  if (w->body) SyncBodyPose(w->body);
  for (ColliderRec* c : w->colliders) {
    if (!c->placed || c->queued) continue;
    BodyRec* owner = FindOwner(*c);
    if (owner != c->owner) {  // reparented under another body, or out of one
      QueuePlace(c);
      continue;
    }
    const Vec3 scale = c->collider->transform().lossyScale();
    if (!owner) {
      if (scale != c->builtScale) {
        c->reshape = true;
        QueuePlace(c);
        continue;
      }
      if (!c->object) continue;
      const btTransform pose = StaticPose(*c);
      if (pose == c->object->getWorldTransform()) continue;
      // Bodies resting on geometry that a script moves must not hang in the air asleep; wake them
      // while their contacts still exist (moving away ends them).
      WakeTouching(c->object.get());
      c->object->setWorldTransform(pose);
      c->object->setInterpolationWorldTransform(pose);
      if (c->object->getBroadphaseHandle()) world_->updateSingleAabb(c->object.get());
      continue;
    }
    if (owner->queued) continue;
    if (scale != c->builtScale) {
      QueueRebuild(owner);
      continue;
    }
    if (w->body == owner) continue;  // on the body's own object: it moves with the body
    if (!(RelativePose(*c, *owner) == c->local)) QueueRebuild(owner);
  }
}

void PhysicsWorldImpl::Sync() {
  FlushLeaving();
  for (auto& [id, b] : bodies_) {
    if (b->queued || !b->body) continue;
    Rigidbody& rb = *b->rb;
    if (rb.isKinematic != b->kinematic) {
      QueueRebuild(b.get());
      continue;
    }
    if (!b->kinematic && rb.mass != b->mass) {
      b->body->setMassProps(std::max(rb.mass, kMinMass), kZero);
      b->body->updateInertiaTensor();
      b->mass = rb.mass;
    }
  }
  for (size_t i = 0; i < dirty_.size(); ++i) SyncWatch(dirty_[i]);
  dirty_.clear();
  // A scene's colliders come in together: the broadphase sorts them in at once.
  placing_ = true;
  for (size_t i = 0; i < placeQueue_.size(); ++i) {
    ColliderRec* c = placeQueue_[i];
    c->queued = false;
    Place(c);
  }
  placeQueue_.clear();
  PlacePending();
  for (size_t i = 0; i < rebuildQueue_.size(); ++i) Rebuild(rebuildQueue_[i]);
  rebuildQueue_.clear();
  FlushLeaving();
  retired_.clear();
}

void PhysicsWorldImpl::WakeBody(BodyRec* b) {
  if (b->kinematic) return;
  b->rb->sleeping_ = false;
  if (b->body) b->body->activate(true);
}

void PhysicsWorldImpl::WakeTouching(const btCollisionObject* obj, const BodyRec* carrier) {
  // The broadphase pairs rather than the contact points: a body at rest may hover a hair above
  // what holds it, with no contact point between them.
  const btBroadphaseProxy* proxy = obj->getBroadphaseHandle();
  if (!proxy || !obj->hasContactResponse()) return;  // a trigger holds nothing up
  const btBroadphasePairArray& pairs = broadphase_->getOverlappingPairCache()->getOverlappingPairArray();
  for (int i = 0; i < pairs.size(); ++i) {
    const btBroadphasePair& pair = pairs[i];
    const btBroadphaseProxy* other = pair.m_pProxy0 == proxy   ? pair.m_pProxy1
                                     : pair.m_pProxy1 == proxy ? pair.m_pProxy0
                                                               : nullptr;
    if (!other) continue;
    const auto* otherObj = static_cast<const btCollisionObject*>(other->m_clientObject);
    const ObjectTag* t = TagOf(otherObj);
    if (!t || t->kind != ObjectTag::Body || t->body->kinematic) continue;
    if (carrier && t->body->rb->transform().IsChildOf(carrier->rb->transform())) continue;
    if (Within(*obj, *otherObj, kRestReach)) WakeBody(t->body);
  }
}

namespace {
// Calls f(shape, world pose) for every convex part of a collision object.
template <class F>
void ForEachPart(const btCollisionObject& o, F&& f) {
  const btCollisionShape* s = o.getCollisionShape();
  if (!s) return;
  if (s->isCompound()) {
    const auto* cs = static_cast<const btCompoundShape*>(s);
    for (int i = 0; i < cs->getNumChildShapes(); ++i)
      f(cs->getChildShape(i), o.getWorldTransform() * cs->getChildTransform(i));
    return;
  }
  f(s, o.getWorldTransform());
}

// The closest points of two convex parts (a negative distance is how deep they overlap; the
// normal on B points toward A).
btPointCollector ClosestPoints(const btCollisionShape* sa, const btTransform& ta, const btCollisionShape* sb,
                               const btTransform& tb) {
  btVoronoiSimplexSolver simplex;
  btGjkEpaPenetrationDepthSolver epa;
  btGjkPairDetector gjk(static_cast<const btConvexShape*>(sa), static_cast<const btConvexShape*>(sb), &simplex, &epa);
  btGjkPairDetector::ClosestPointInput in;
  in.m_transformA = ta;
  in.m_transformB = tb;
  btPointCollector result;
  gjk.getClosestPoints(in, result, nullptr);
  return result;
}
}  // namespace

bool PhysicsWorldImpl::Within(const btCollisionObject& a, const btCollisionObject& b, float gap) const {
  bool near = false;
  ForEachPart(a, [&](const btCollisionShape* sa, const btTransform& ta) {
    if (near || !sa->isConvex()) return;
    ForEachPart(b, [&](const btCollisionShape* sb, const btTransform& tb) {
      if (near || !sb->isConvex()) return;
      const btPointCollector result = ClosestPoints(sa, ta, sb, tb);
      // No answer only for shapes GJK cannot separate: count them as touching.
      near = !result.m_hasResult || result.m_distance <= gap;
    });
  });
  return near;
}

// ---------------------------------------------------------------- step

void PhysicsWorldImpl::ApplyKinematicMoves() {
  // A kinematic body's move is a move of its transform, so that what rides on it as a child is
  // carried before the simulation, exactly as when a script moves the transform itself.
  for (auto& [id, bp] : bodies_) {
    Rigidbody& rb = *bp->rb;
    if (!rb.isKinematic || (!rb.movePosition_ && !rb.moveRotation_)) continue;
    Transform& t = rb.transform();
    const Vec3 p = rb.movePosition_.value_or(t.position());
    const Quat q = rb.moveRotation_ ? glm::normalize(*rb.moveRotation_) : t.rotation();
    rb.movePosition_.reset();
    rb.moveRotation_.reset();
    if (p != t.position() || q != t.rotation()) t.SetPositionAndRotation(p, q);
  }
}

BodyRec::Ride PhysicsWorldImpl::RideOf(const BodyRec& b) const {
  // Composed from the local poses in between, so that moving the host leaves it bit for bit the same.
  BodyRec::Ride r;
  r.rot = QuatIdentity();
  for (const Transform* t = &b.rb->transform(); t->parent(); t = t->parent()) {
    r.pos = t->localRotation() * (t->localScale() * r.pos) + t->localPosition();
    r.rot = t->localRotation() * r.rot;
    auto it = watches_.find(t->parent());
    if (it != watches_.end() && it->second->body) {
      r.host = it->second->body;
      return r;
    }
  }
  return {};
}

btVector3 PhysicsWorldImpl::CarryVelocity(const BodyRec& b, float dt) const {
  // Only a kinematic host that moved this step carries.
  const BodyRec* host = b.ride.host;
  if (!host || !host->body || !host->kinematic || !host->kinematicMoved) return kZero;
  const btRigidBody& hb = *host->body;
  btVector3 lin, ang;
  btTransformUtil::calculateVelocity(hb.getInterpolationWorldTransform(), hb.getWorldTransform(), dt, lin, ang);
  return lin + ang.cross(b.body->getWorldTransform().getOrigin() - hb.getWorldTransform().getOrigin());
}

void PhysicsWorldImpl::Step(float dt) {
  if (dt > 0.f) ApplyKinematicMoves();
  Sync();
  if (!(dt > 0.f)) return;
  const btVector3 g = Bt(gravity_);

  // Before the kinematic bodies settle: whose move carried which riders.
  for (auto& [id, bp] : bodies_)
    if (bp->body && !bp->kinematic) bp->carry = CarryVelocity(*bp, dt);

  std::vector<BodyRec*> movers;  // kinematic bodies that move in this step
  for (auto& [id, bp] : bodies_) {
    BodyRec* b = bp.get();
    if (!b->body) continue;
    Rigidbody& rb = *b->rb;
    btRigidBody& body = *b->body;
    b->writeBack = false;
    if (b->kinematic) {
      const bool moved = b->kinematicMoved;
      b->kinematicMoved = false;
      if (moved) movers.push_back(b);
      rb.pending_ = Vec3(0.f);
      if (moved) {
        // Awake while it moves: the step derives its velocity, which pushes what it meets.
        body.forceActivationState(ACTIVE_TAG);
      } else {
        // At rest it wakes nothing it touches.
        body.setInterpolationWorldTransform(body.getWorldTransform());
        body.setLinearVelocity(kZero);
        body.setAngularVelocity(kZero);
        body.forceActivationState(ISLAND_SLEEPING);
      }
      SyncTriggers(b);
      continue;
    }

    // Dynamic: the accumulated changes, then the moves, then drag; Bullet adds gravity and contacts.
    Vec3 v = rb.velocity_ + rb.pending_;
    rb.pending_ = Vec3(0.f);
    btTransform tr = body.getWorldTransform();
    const bool teleported = rb.movePosition_.has_value();
    if (teleported) {
      // Carried or teleported since the move was asked for: the move starts from where it is now.
      Vec3 to = *rb.movePosition_;
      if (b->knownPos != rb.moveFrom_) to += b->knownPos - rb.moveFrom_;
      tr.setOrigin(Bt(to));
    }
    if (rb.moveRotation_) {
      b->knownRot = glm::normalize(*rb.moveRotation_);
      b->writeBack = true;
    }
    rb.movePosition_.reset();
    rb.moveRotation_.reset();
    // The transform's rotation is the truth; Bullet's copy would drift by rounding otherwise.
    tr.setRotation(Bt(b->knownRot));
    body.setWorldTransform(tr);
    body.setInterpolationWorldTransform(tr);
    if (rb.drag > 0.f) v *= 1.f / (1.f + rb.drag * dt);
    if (rb.sleeping_) {
      v = Vec3(0.f);
      body.forceActivationState(ISLAND_SLEEPING);
    } else if (body.getActivationState() != ACTIVE_TAG) {
      body.forceActivationState(ACTIVE_TAG);
    }
    // A rider moves in the frame of what carries it (also should the simulation wake it).
    body.setLinearVelocity(Bt(v) + b->carry);
    body.setAngularVelocity(kZero);
    body.setGravity(rb.useGravity ? g : kZero);
    b->stepVelocity = v + FromBt(b->carry);
    if (teleported && !body.isActive()) world_->updateSingleAabb(&body);
    SyncTriggers(b);
  }

  // One step of exactly dt: no substeps, no interpolation.
  world_->stepSimulation(dt, 0, dt);
  if (!movers.empty()) PushOutOfMovers(movers);

  for (auto& [id, bp] : bodies_) {
    BodyRec* b = bp.get();
    if (!b->body) continue;
    Rigidbody& rb = *b->rb;
    btRigidBody& body = *b->body;
    Transform& t = rb.transform();
    if (b->kinematic) {
      b->stepVelocity = FromBt(body.getLinearVelocity());
      SyncTriggers(b);
      continue;
    }
    rb.sleeping_ = body.getActivationState() == ISLAND_SLEEPING;
    btVector3 lv = body.getLinearVelocity();
    if (!rb.sleeping_ && !b->carry.isZero()) {
      // The carry itself was done by moving the rider with its carrier: what the simulation
      // moved it along with the carrier's velocity comes off again.
      btTransform tr = body.getWorldTransform();
      tr.setOrigin(tr.getOrigin() - b->carry * dt);
      body.setWorldTransform(tr);
      body.setInterpolationWorldTransform(tr);
      lv -= b->carry;
    }
    rb.velocity_ = rb.sleeping_ ? Vec3(0.f) : FromBt(lv);
    const Vec3 p = FromBt(body.getWorldTransform().getOrigin());
    if (p != b->knownPos || b->writeBack) {
      writingBack_ = b;
      if (p != b->knownPos) t.SetPosition(p);
      if (b->writeBack) t.SetRotation(b->knownRot);
      writingBack_ = nullptr;
      b->knownPos = t.position();
      b->knownRot = t.rotation();
      b->ride = RideOf(*b);
    }
    SyncTriggers(b);
  }

  // Contacts where the bodies are now, so enter and exit match the poses the game sees.
  world_->performDiscreteCollisionDetection();
  std::vector<Event> events;
  DetectPairs(events);
  Deliver(events);
}

void PhysicsWorldImpl::PushOutOfMovers(const std::vector<BodyRec*>& movers) {
  // The solver leaves a sleeping body where it is, and a controller that puts an idle player to
  // sleep every step would let a moving part pass through it. So what a kinematic body moved into
  // is put back out of it here, woken, and given the part's speed along the push. Measured after
  // the simulation, so what the solver already did for an awake body counts.
  // Touches the simulation found on its way: the solver may leave a body it threw a few
  // centimetres clear of the part by the end of the step, and the contact must still be heard.
  for (int m = 0; m < dispatcher_->getNumManifolds(); ++m) {
    const btPersistentManifold& mf = *dispatcher_->getManifoldByIndexInternal(m);
    const btCollisionObject* o0 = mf.getBody0();
    const btCollisionObject* o1 = mf.getBody1();
    const ObjectTag* t0 = TagOf(o0);
    const ObjectTag* t1 = TagOf(o1);
    if (!t0 || !t1 || t0->kind != ObjectTag::Body || t1->kind != ObjectTag::Body) continue;
    if (t0->body->kinematic == t1->body->kinematic) continue;
    BodyRec* mover = t0->body->kinematic ? t0->body : t1->body;
    if (std::find(movers.begin(), movers.end(), mover) == movers.end()) continue;
    for (int k = 0; k < mf.getNumContacts(); ++k) {
      const btManifoldPoint& pt = mf.getContactPoint(k);
      if (!(pt.getDistance() <= kContactSlop)) continue;
      const ColliderRec* c0 = ColliderAt(o0, pt.m_index0);
      const ColliderRec* c1 = ColliderAt(o1, pt.m_index1);
      if (c0 && c1 && c0 != c1) pushes_.push_back({c0->id, c1->id});
      break;
    }
  }
  for (BodyRec* mover : movers) {
    if (!mover->body || mover->inert) continue;
    const btRigidBody& mb = *mover->body;
    btVector3 mlo, mhi;
    mb.getAabb(mlo, mhi);
    for (auto& [id, bp] : bodies_) {
      BodyRec* d = bp.get();
      if (!d->body || d->kinematic || d->inert || d->queued) continue;
      // What rides on the mover as a child is carried, not pushed.
      if (d->rb->transform().IsChildOf(mover->rb->transform())) continue;
      btRigidBody& body = *d->body;
      btVector3 lo, hi;
      body.getAabb(lo, hi);
      if (!TestAabbAgainstAabb2(mlo, mhi, lo, hi)) continue;
      // The deepest overlap of any part of the mover with any part of the body.
      float depth = 1e30f;
      btVector3 push(0, 0, 0), at(0, 0, 0);
      const ColliderRec* partA = nullptr;
      const ColliderRec* partB = nullptr;
      ForEachPart(mb, [&](const btCollisionShape* sa, const btTransform& ta) {
        if (!sa->isConvex()) return;
        ForEachPart(body, [&](const btCollisionShape* sb, const btTransform& tb) {
          if (!sb->isConvex()) return;
          const btPointCollector result = ClosestPoints(sa, ta, sb, tb);
          if (!result.m_hasResult || result.m_distance >= depth) return;
          depth = result.m_distance;
          push = -result.m_normalOnBInWorld;  // the normal on the body points toward the mover
          at = result.m_pointInWorld;
          partA = static_cast<const ColliderRec*>(sa->getUserPointer());
          partB = static_cast<const ColliderRec*>(sb->getUserPointer());
        });
      });
      // A moving part that meets a body touches it, even where the solver has already moved the
      // body a hair away or the push below does: both sides hear of the contact.
      if (depth <= kContactSlop + 0.01f && partA && partB && partA != partB) pushes_.push_back({partA->id, partB->id});
      if (depth >= 0.f || push.length2() < 1e-12f) continue;
      push.normalize();
      btTransform tr = body.getWorldTransform();
      // Out to a hair inside, so that the contact is still found and both sides hear of it.
      constexpr float kLeaveIn = 0.005f;
      if (depth < -kLeaveIn) tr.setOrigin(tr.getOrigin() - push * (depth + kLeaveIn));
      body.setWorldTransform(tr);
      body.setInterpolationWorldTransform(tr);
      const btVector3 partVel = mb.getLinearVelocity() + mb.getAngularVelocity().cross(at - mb.getCenterOfMassPosition());
      btVector3 v = body.getLinearVelocity();
      const float gap = partVel.dot(push) - v.dot(push);
      if (gap > 0.f) v += push * gap;
      body.setLinearVelocity(v);
      d->rb->sleeping_ = false;
      body.activate(true);
      world_->updateSingleAabb(&body);
    }
  }
}

// ---------------------------------------------------------------- contacts

ColliderRec* PhysicsWorldImpl::ColliderAt(const btCollisionObject* obj, int childIndex) const {
  const ObjectTag* t = TagOf(obj);
  if (!t) return nullptr;
  if (t->collider) return t->collider;
  if (!t->body || !t->body->compound) return nullptr;
  const btCompoundShape& cs = *t->body->compound;
  if (childIndex < 0 || childIndex >= cs.getNumChildShapes()) childIndex = 0;
  if (cs.getNumChildShapes() == 0) return nullptr;
  return static_cast<ColliderRec*>(cs.getChildShape(childIndex)->getUserPointer());
}

PhysicsWorldImpl::Side PhysicsWorldImpl::MakeSide(const ColliderRec& rec) const {
  Side s;
  s.collider = rec.collider;
  s.colliderObject = &rec.collider->gameObject();
  if (const BodyRec* b = rec.owner) {
    s.body = b->rb;
    GameObject* bodyObject = &b->rb->gameObject();
    if (bodyObject != &rec.collider->gameObject()) s.bodyObject = bodyObject;
    s.velocity = b->stepVelocity;
  }
  return s;
}

void PhysicsWorldImpl::DetectPairs(std::vector<Event>& out) {
  struct Touch {
    PairKey key;
    int manifold, point;
    bool aIsBody0, awake;
  };
  std::vector<Touch> touches;
  const int n = dispatcher_->getNumManifolds();
  for (int i = 0; i < n; ++i) {
    const btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
    const int np = m->getNumContacts();
    if (np == 0) continue;
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    if (!TagOf(o0) || !TagOf(o1)) continue;
    const bool trigger = !o0->hasContactResponse() || !o1->hasContactResponse();
    // Pairs of sleeping bodies keep their state but get no stay, like the bodies themselves.
    const bool awake = o0->isActive() || o1->isActive();
    for (int k = 0; k < np; ++k) {
      const btManifoldPoint& pt = m->getContactPoint(k);
      const float d = pt.getDistance();
      if (trigger ? !(d < 0.f) : !(d <= kContactSlop)) continue;
      const ColliderRec* c0 = ColliderAt(o0, pt.m_index0);
      const ColliderRec* c1 = ColliderAt(o1, pt.m_index1);
      if (!c0 || !c1 || c0 == c1) continue;
      Touch t;
      t.aIsBody0 = c0->id < c1->id;
      t.key = {std::min(c0->id, c1->id), std::max(c0->id, c1->id), trigger};
      t.manifold = i;
      t.point = k;
      t.awake = awake;
      touches.push_back(t);
    }
  }
  for (const auto& [a, b] : pushes_) {
    Touch t;
    t.aIsBody0 = a < b;
    t.key = {std::min(a, b), std::max(a, b), false};
    t.manifold = -1;
    t.point = -1;
    t.awake = true;
    touches.push_back(t);
  }
  pushes_.clear();
  std::sort(touches.begin(), touches.end(), [](const Touch& x, const Touch& y) {
    if (x.key != y.key) return x.key < y.key;
    if (x.manifold != y.manifold) return x.manifold < y.manifold;
    return x.point < y.point;
  });

  // Pairs that ended: told first.
  std::vector<Event> current;
  for (size_t i = 0; i < touches.size();) {
    Event ev;
    ev.key = touches[i].key;
    bool awake = false;
    size_t j = i;
    for (; j < touches.size() && touches[j].key == ev.key; ++j) {
      const Touch& t = touches[j];
      awake = awake || t.awake;
      if (ev.key.trigger || t.manifold < 0) continue;
      const btManifoldPoint& pt = dispatcher_->getManifoldByIndexInternal(t.manifold)->getContactPoint(t.point);
      ContactPoint cp;
      cp.point = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * btScalar(0.5));
      cp.normal = FromBt(t.aIsBody0 ? pt.m_normalWorldOnB : -pt.m_normalWorldOnB);
      cp.separation = pt.getDistance();
      ev.contacts.push_back(cp);
    }
    ev.phase = pairs_.count(ev.key) ? Phase::Stay : Phase::Enter;
    if (ev.phase == Phase::Stay && !awake) ev.tellA = ev.tellB = false;  // kept, not told
    current.push_back(std::move(ev));
    i = j;
  }

  std::vector<PairKey> gone;
  {
    size_t k = 0;
    for (const PairKey& key : pairs_) {
      while (k < current.size() && current[k].key < key) ++k;
      if (k < current.size() && current[k].key == key) continue;
      gone.push_back(key);
    }
  }
  for (const PairKey& key : gone) {
    pairs_.erase(key);
    auto a = colliders_.find(key.a), b = colliders_.find(key.b);
    if (a == colliders_.end() || b == colliders_.end()) continue;
    Event ev;
    ev.phase = Phase::Exit;
    ev.key = key;
    ev.a = MakeSide(*a->second);
    ev.b = MakeSide(*b->second);
    out.push_back(std::move(ev));
  }
  for (Event& ev : current) {
    if (!ev.tellA && !ev.tellB) continue;
    const ColliderRec& a = *colliders_.at(ev.key.a);
    const ColliderRec& b = *colliders_.at(ev.key.b);
    ev.a = MakeSide(a);
    ev.b = MakeSide(b);
    out.push_back(std::move(ev));
  }
}

std::vector<PhysicsWorldImpl::Event> PhysicsWorldImpl::TakePairsOf(const ColliderRec& rec) {
  std::vector<Event> out;
  for (auto it = pairs_.begin(); it != pairs_.end();) {
    if (it->a != rec.id && it->b != rec.id) {
      ++it;
      continue;
    }
    auto a = colliders_.find(it->a), b = colliders_.find(it->b);
    if (a != colliders_.end() && b != colliders_.end()) {
      Event ev;
      ev.phase = Phase::Exit;
      ev.key = *it;
      ev.a = MakeSide(*a->second);
      ev.b = MakeSide(*b->second);
      ev.tellA = it->a != rec.id;
      ev.tellB = it->b != rec.id;
      out.push_back(std::move(ev));
    }
    it = pairs_.erase(it);
  }
  return out;
}

void PhysicsWorldImpl::Deliver(std::vector<Event>& events) {
  // Callbacks may destroy, deactivate or move anything; every event checks again what it needs.
  for (const Event& ev : events) {
    if (ev.phase == Phase::Enter) {
      if (!colliders_.count(ev.key.a) || !colliders_.count(ev.key.b)) continue;
      pairs_.insert(ev.key);
    } else if (ev.phase == Phase::Stay) {
      if (!pairs_.count(ev.key)) continue;
    }
    DeliverOne(ev);
  }
}

void PhysicsWorldImpl::DeliverOne(const Event& ev) {
  auto tell = [&](const Side& self, const Side& other, bool mirror) {
    for (const Ref<GameObject>* who : {&self.colliderObject, &self.bodyObject}) {
      GameObject* go = who->get();
      if (!go || !go->activeInHierarchy()) continue;
      Collision col;
      if (!ev.key.trigger) {
        col.collider = other.collider.get();
        col.rigidbody = other.body.get();
        if (col.collider) col.gameObject = col.rigidbody ? &col.rigidbody->gameObject() : &col.collider->gameObject();
        col.relativeVelocity = other.velocity - self.velocity;
        col.contacts = ev.contacts;
        if (mirror)
          for (ContactPoint& cp : col.contacts) cp.normal = -cp.normal;
      }
      const auto comps = go->components();
      for (const auto& c : comps) {
        Collider* oc = other.collider.get();
        if (!oc) return;  // the other one is gone
        if (!who->get() || !go->activeInHierarchy()) break;
        if (c->destroyed() || !c->isActiveAndEnabled()) continue;
        Component& comp = *c;
        Guarded(*who, [&] {
          if (ev.key.trigger) {
            switch (ev.phase) {
              case Phase::Enter: comp.OnTriggerEnter(*oc); break;
              case Phase::Stay: comp.OnTriggerStay(*oc); break;
              case Phase::Exit: comp.OnTriggerExit(*oc); break;
            }
          } else {
            switch (ev.phase) {
              case Phase::Enter: comp.OnCollisionEnter(col); break;
              case Phase::Stay: comp.OnCollisionStay(col); break;
              case Phase::Exit: comp.OnCollisionExit(col); break;
            }
          }
        });
      }
    }
  };
  if (ev.tellA) tell(ev.a, ev.b, false);
  if (ev.tellB) tell(ev.b, ev.a, true);
}

// ---------------------------------------------------------------- queries

bool PhysicsWorldImpl::Accepts(const btCollisionObject* obj, bool ignoreTriggers, const Rigidbody* ignore) const {
  const ObjectTag* t = TagOf(obj);
  if (!t) return false;
  switch (t->kind) {
    case ObjectTag::Static:
      return !(ignoreTriggers && t->collider->trigger);
    case ObjectTag::Body:
      return !t->body->inert && !(ignore && t->body->rb == ignore);
    case ObjectTag::BodyTrigger:
      return !ignoreTriggers && !(ignore && t->body && t->body->rb == ignore);
  }
  return false;
}

void PhysicsWorldImpl::RayObject(const btCollisionObject* obj, const btVector3& from, const btVector3& dir, float reach,
                                 std::vector<Hit>& hits) const {
  const ObjectTag* tag = TagOf(obj);
  if (!tag) return;
  ColliderRec* const* parts = nullptr;
  size_t count = 0;
  ColliderRec* single = tag->collider;
  if (single) {
    parts = &single;
    count = 1;
  } else if (tag->body) {
    parts = tag->body->solids.data();
    count = tag->body->solids.size();
  }
  for (size_t i = 0; i < count; ++i) {
    ColliderRec* rec = parts[i];
    if (!rec->shape) continue;
    const btTransform pose = WorldPoseOf(*rec);
    float t = 0.f;
    btVector3 n;
    switch (RayAgainst(*rec->collider, rec->builtScale, rec->planes, pose, from, dir, reach, t, n)) {
      case RayResult::Hit:
        hits.push_back({t / reach, rec, from + dir * t, n, true});
        break;
      case RayResult::Miss:
      case RayResult::Inside:
        break;
      case RayResult::Unsupported: {
        const btVector3 to = from + dir * reach;
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from), btTransform(btQuaternion::getIdentity(), to),
                                        const_cast<btCollisionObject*>(obj), rec->shape.get(), pose, cb);
        if (cb.hasHit()) hits.push_back({static_cast<float>(cb.m_closestHitFraction), rec, cb.m_hitPointWorld, cb.m_hitNormalWorld, false});
        break;
      }
    }
  }
}

bool PhysicsWorldImpl::Overlaps(const ColliderRec& rec, const btVector3& centre, float radius) const {
  const btCollisionShape* shape = rec.shape.get();
  if (!shape || !shape->isConvex()) return false;
  btSphereShape probe(std::max(radius, 0.f));
  btVoronoiSimplexSolver simplex;
  btGjkEpaPenetrationDepthSolver epa;
  btGjkPairDetector gjk(&probe, static_cast<const btConvexShape*>(shape), &simplex, &epa);
  btGjkPairDetector::ClosestPointInput in;
  in.m_transformA = btTransform(btQuaternion::getIdentity(), centre);
  in.m_transformB = WorldPoseOf(rec);
  btPointCollector result;
  gjk.getClosestPoints(in, result, nullptr);
  return result.m_hasResult && result.m_distance < 0.f;
}

bool PhysicsWorldImpl::PickHit(std::vector<Hit>& hits, const btVector3& origin, float radius, float maxDistance,
                               RaycastHit& out) const {
  std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    if (a.fraction != b.fraction) return a.fraction < b.fraction;
    return a.rec->id < b.rec->id;
  });
  for (const Hit& h : hits) {
    // What the cast starts inside is not a hit (the player's probe starts inside the player).
    if (!h.startChecked && Overlaps(*h.rec, origin, radius)) continue;
    out.collider = h.rec->collider;
    out.rigidbody = h.rec->owner ? h.rec->owner->rb : nullptr;
    out.distance = h.fraction * maxDistance;
    const btScalar len = h.normal.length();
    out.normal = len > 0 ? FromBt(h.normal / len) : Vec3(0.f, 1.f, 0.f);
    out.point = FromBt(h.point);
    return true;
  }
  return false;
}

bool PhysicsWorldImpl::Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, QueryTriggers triggers,
                               const Rigidbody* ignore) {
  const float len = glm::length(direction);
  if (!(len > 1e-12f) || !(maxDistance > 0.f)) return false;
  const Vec3 dir = direction / len;
  const float reach = std::min(maxDistance, kFarthestCast);
  Sync();
  const btVector3 from = Bt(origin), to = Bt(origin + dir * reach);
  std::vector<Hit> hits;
  RayCollector cb(*this, triggers == QueryTriggers::Ignore, ignore, from, Bt(dir), reach, hits);
  world_->rayTest(from, to, cb);
  return PickHit(hits, from, 0.f, reach, hit);
}

bool PhysicsWorldImpl::SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hit, float maxDistance,
                                  QueryTriggers triggers, const Rigidbody* ignore) {
  if (!(radius > 0.f)) return Raycast(origin, direction, hit, maxDistance, triggers, ignore);
  const float len = glm::length(direction);
  if (!(len > 1e-12f) || !(maxDistance > 0.f)) return false;
  const Vec3 dir = direction / len;
  const float reach = std::min(maxDistance, kFarthestCast);
  Sync();
  const btSphereShape sphere(radius);
  const btTransform from(btQuaternion::getIdentity(), Bt(origin));
  const btTransform to(btQuaternion::getIdentity(), Bt(origin + dir * reach));
  std::vector<Hit> hits;
  SweepCollector cb(*this, triggers == QueryTriggers::Ignore, ignore, hits);
  world_->convexSweepTest(&sphere, from, to, cb, 0.f);
  return PickHit(hits, from.getOrigin(), radius, reach, hit);
}

}  // namespace vn
