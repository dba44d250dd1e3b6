/*
 * Keeps the transform tree, and passes changes of pose, activity and components on to the engine.
 * Only local poses are stored; world poses are worked out by walking up the parents on each call,
 * so a change at the root needs no update below it. Setters store the local value first and then
 * call Moved, which tells the listeners down the subtree. Activity works alike: the old state is
 * read before a change, and PropagateActive compares it with the new one.
 */
#include "platform/object.h"

#include <algorithm>

#include "platform/engine.h"
#include "platform/log.h"

namespace vn {

// ---------------------------------------------------------------- Transform

void Transform::Moved() {
  // A listener hears of its own transform before those of its descendants, and the new pose is
  // already stored by then.
  if (listener_) listener_->TransformMoved(*this);
  for (Transform* c : children_) c->Moved();
}

void Transform::SetLocalPosition(Vec3 p) {
  localPosition_ = p;
  Moved();
}

void Transform::SetLocalRotation(Quat q) {
  localRotation_ = glm::normalize(q);
  Moved();
}

void Transform::SetLocalScale(Vec3 s) {
  localScale_ = s;
  Moved();
}

Vec3 Transform::position() const {
  if (!parent_) return localPosition_;
  return parent_->TransformPoint(localPosition_);
}

Quat Transform::rotation() const {
  if (!parent_) return localRotation_;
  return parent_->rotation() * localRotation_;
}

Vec3 Transform::lossyScale() const {
  if (!parent_) return localScale_;
  // Scales multiply axis by axis and ignore rotation between the levels, so this is approximate
  // under rotated, unevenly scaled parents.
  return parent_->lossyScale() * localScale_;
}

Vec3 Transform::TransformPoint(Vec3 local) const { return position() + rotation() * (lossyScale() * local); }

Vec3 Transform::InverseTransformPoint(Vec3 world) const {
  const Vec3 s = lossyScale();
  const Vec3 d = glm::inverse(rotation()) * (world - position());
  // Undoes TransformPoint in reverse order: offset, rotation, scale. With a scale of 2, an offset
  // of 6 becomes 3; an axis scaled to zero gives 0 instead of dividing by zero.
  return Vec3(s.x != 0.f ? d.x / s.x : 0.f, s.y != 0.f ? d.y / s.y : 0.f, s.z != 0.f ? d.z / s.z : 0.f);
}

void Transform::SetPosition(Vec3 p) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  Moved();
}

void Transform::SetRotation(Quat q) {
  q = glm::normalize(q);
  localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * q) : q;
  Moved();
}

void Transform::SetPositionAndRotation(Vec3 p, Quat q) {
  q = glm::normalize(q);
  if (parent_) {
    localPosition_ = parent_->InverseTransformPoint(p);
    localRotation_ = glm::normalize(glm::inverse(parent_->rotation()) * q);
  } else {
    localPosition_ = p;
    localRotation_ = q;
  }
  Moved();
}

void Transform::Rotate(Vec3 axis, float degrees, Space space) {
  const Quat r = AngleAxis(degrees, axis);
  if (space == Space::Self) {
    // Multiplying on the right turns about the object's own axes; the world case multiplies on the
    // left of the world rotation.
    localRotation_ = glm::normalize(localRotation_ * r);
    Moved();
  } else {
    SetRotation(r * rotation());
  }
}

void Transform::Detach() {
  if (!parent_) return;
  auto& sib = parent_->children_;
  // Only unlinks: the local pose stays as it was and no listener is told, so SetParent calls Moved
  // itself afterwards.
  sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  parent_ = nullptr;
}

void Transform::SetAsFirstSibling() {
  if (!parent_) return;
  auto& sib = parent_->children_;
  auto it = std::find(sib.begin(), sib.end(), this);
  // Moves this one to the front and keeps the order of the rest: a, b, c with c chosen becomes c,
  // a, b.
  if (it != sib.end()) std::rotate(sib.begin(), it, it + 1);
}

bool Transform::IsChildOf(const Transform& other) const {
  // The walk starts at this transform, so it counts as a child of itself; SetParent relies on that
  // to refuse self-parenting.
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &other) return true;
  return false;
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  if (parent && parent->IsChildOf(*this)) {
    log::Error("SetParent: '{}' cannot become a child of its own descendant '{}'", owner_.name,
               parent->owner_.name);
    return;
  }
  // Activity and world pose depend on the parent chain, so they must be read before Detach.
  const bool wasActive = owner_.activeInHierarchy();
  const Vec3 wp = position();
  const Quat wr = rotation();
  const Vec3 ws = lossyScale();
  Detach();
  parent_ = parent;
  if (parent_) {
    parent_->children_.push_back(this);
    if (parent_->owner_.scene_ && parent_->owner_.scene_ != owner_.scene_)
      owner_.engine().scenes().MoveToScene(owner_, *parent_->owner_.scene_);
  }
  if (worldPositionStays) {
    if (parent_) {
      localPosition_ = parent_->InverseTransformPoint(wp);
      localRotation_ = glm::normalize(glm::inverse(parent_->rotation()) * wr);
      // Dividing by the new parent's scale keeps the world scale: 6 under a parent of 2 is stored
      // as 3.
      const Vec3 ps = parent_->lossyScale();
      localScale_ = Vec3(ps.x != 0.f ? ws.x / ps.x : 0.f, ps.y != 0.f ? ws.y / ps.y : 0.f,
                         ps.z != 0.f ? ws.z / ps.z : 0.f);
    } else {
      localPosition_ = wp;
      localRotation_ = wr;
      localScale_ = ws;
    }
  }
  Moved();
  // Comes last, so that anything reacting to the activity change sees the final parent and pose.
  owner_.PropagateActive(wasActive);
}

Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    // Takes the first child with a matching name and never backtracks, so with two children named
    // "a", "a/b" searches only the first. An empty path returns this transform.
    const Transform* next = nullptr;
    for (Transform* c : cur->children_)
      if (c->owner_.name == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return const_cast<Transform*>(cur);
}

// ---------------------------------------------------------------- Component

Component::~Component() = default;

void Component::FixedUpdate() { DropHook(kFixedUpdate); }
void Component::Update() { DropHook(kUpdate); }
void Component::LateUpdate() { DropHook(kLateUpdate); }

void Component::DropHook(Hook h) {
  // Clears one bit: from 7, dropping kUpdate (2) leaves 5, the fixed and late hooks.
  hooks_ &= static_cast<uint8_t>(~h);
  engine().ListsChanged();
}

Transform& Component::transform() const { return gameObject_->transform(); }
Engine& Component::engine() const { return gameObject_->engine(); }
const std::string& Component::tag() const { return gameObject_->tag; }
bool Component::CompareTag(std::string_view t) const { return gameObject_->tag == t; }

bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroyed_ && gameObject_ && gameObject_->live_ && gameObject_->activeInHierarchy();
}

void Component::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  // The flag is stored even when the engine is not told, so isActiveAndEnabled reflects it once
  // the object is live and active.
  if (!gameObject_ || !gameObject_->live_ || !gameObject_->activeInHierarchy() || destroyed_) return;
  engine().ComponentEnabledChanged(*this);
}

void Component::Invoke(std::string timerName, float delay, std::function<void()> fn) {
  engine().AddTimer(*this, std::move(timerName), delay, -1.0, std::move(fn));
}

void Component::InvokeRepeating(std::string timerName, float delay, float rate, std::function<void()> fn) {
  // A rate of zero or less passes the same -1.0 as Invoke does.
  engine().AddTimer(*this, std::move(timerName), delay, rate > 0.f ? rate : -1.0, std::move(fn));
}

void Component::CancelInvoke(std::string_view timerName) {
  // An empty name is what the overload without arguments passes to cancel by component, so it is
  // stopped here.
  if (timerName.empty()) return;
  engine().CancelTimers(*this, timerName);
}
void Component::CancelInvoke() { engine().CancelTimers(*this, {}); }
bool Component::IsInvoking(std::string_view timerName) const { return engine().HasTimer(*this, timerName); }

RoutineId Component::StartRoutine(Routine routine) { return engine().StartRoutine(*this, std::move(routine)); }
void Component::StopRoutine(RoutineId id) { engine().StopRoutine(id); }
void Component::StopAllRoutines() { engine().StopRoutines(*this); }

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(Engine& engine, std::string n) : engine_(engine), transform_(*this) { name = std::move(n); }

GameObject::~GameObject() {
  // Children are owned by the scene, not by us; just unhook the tree.
  for (Transform* c : transform_.children_) c->parent_ = nullptr;
  transform_.children_.clear();
  transform_.Detach();
}

bool GameObject::activeInHierarchy() const {
  for (const Transform* t = &transform_; t; t = t->parent())
    if (!t->gameObject().activeSelf_) return false;
  return true;
}

void GameObject::SetActive(bool on) {
  if (activeSelf_ == on) return;
  // Must be read before the flag changes, or PropagateActive would see no difference.
  const bool was = activeInHierarchy();
  activeSelf_ = on;
  PropagateActive(was);
}

void GameObject::PropagateActive(bool wasActive) {
  const bool now = activeInHierarchy();
  // An object under an inactive parent stays inactive whatever its own flag says, so the walk ends
  // here with nothing to report.
  if (now == wasActive) return;
  if (live_) engine_.ObjectActivated(*this, now);
  // Copy: hooks may reparent.
  const auto kids = transform_.children_;
  // Children switched off themselves were inactive before and remain so; the others shared this
  // object's old state, so wasActive holds for them too.
  for (Transform* c : kids)
    if (c->gameObject().activeSelf_) c->gameObject().PropagateActive(wasActive);
}

Component* GameObject::Attach(std::shared_ptr<Component> c) {
  Component* raw = c.get();
  // The owner is set before the engine hears of the component, since transform() and engine() go
  // through it.
  raw->gameObject_ = this;
  components_.push_back(std::move(c));
  if (live_) engine_.ComponentAttached(*raw);
  return raw;
}

}  // namespace vn
