#include "app/common/autopilot_course.h"

#include <algorithm>
#include <cmath>

#include "movement/jump_force.h"
#include "movement/platform_catcher.h"
#include "movement/teleporter.h"
#include "movement/traps.h"
#include "movement/wall_count_down.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "session/score_collision.h"

namespace vn::app {

namespace {

float Horizontal(const Vec3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

Vec3 Flat(Vec3 v) {
  v.y = 0.f;
  const float l = glm::length(v);
  return l > 1e-6f ? v / l : Vec3(0.f);
}

BoxCollider* SolidBox(const GameObject& o) {
  for (BoxCollider* b : o.GetComponents<BoxCollider>())
    if (!b->isTrigger) return b;
  return nullptr;
}

// The solid colliders a gate's animator moves: on its object and below it.
void WallColliders(GameObject& root, std::vector<Ref<Collider>>& out) {
  std::vector<Transform*> stack{&root.transform()};
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    for (Transform* ch : t->children()) stack.push_back(ch);
    for (Collider* c : t->gameObject().GetComponents<Collider>())
      if (!c->isTrigger) out.emplace_back(c);
  }
}

bool ReadBox(GameObject& o, const BoxCollider& box, Hop& h) {
  h.localTop = box.center + Vec3(0.f, box.size.y / 2.f, 0.f);
  h.localHalf = box.size / 2.f;
  h.Refresh();
  return true;
}

}  // namespace

void Hop::Refresh() {
  if (!object) return;
  const Transform& t = object->transform();
  if (kind == HopKind::Ramp) {
    top = t.TransformPoint(Vec3(0.f, 0.25f * (rampRidge[0] + rampRidge[1] + rampFoot[0] + rampFoot[1]),
                                0.5f * (rampZMin + rampZMax)));
    axis = Flat(t.TransformDirection(Vec3(0, 0, 1)));
    right = Flat(t.TransformDirection(Vec3(1, 0, 0)));
    halfLength = 0.5f * glm::length(t.TransformPoint(Vec3(0, 0, rampZMax)) - t.TransformPoint(Vec3(0, 0, rampZMin)));
    halfX = glm::length(t.TransformPoint(Vec3(rampWide, 0, 0)) - t.TransformPoint(Vec3(0.f)));
    halfZ = halfLength;
    return;
  }
  top = t.TransformPoint(localTop);
  const Vec3 ax = t.TransformPoint(localTop + Vec3(0, 0, localHalf.z)) - top;
  const Vec3 rx = t.TransformPoint(localTop + Vec3(localHalf.x, 0, 0)) - top;
  const Vec3 bottom = t.TransformPoint(localTop - Vec3(0, 2.f * localHalf.y, 0));
  axis = Flat(ax);
  right = Flat(rx);
  if (glm::length(axis) < 0.5f) axis = Vec3(0, 0, 1);
  if (glm::length(right) < 0.5f) right = Vec3(1, 0, 0);
  halfZ = Horizontal(ax);
  halfX = Horizontal(rx);
  height = top.y - bottom.y;
}

float Hop::Extent(const Vec3& dir) const {
  return halfX * std::fabs(glm::dot(dir, right)) + halfZ * std::fabs(glm::dot(dir, axis));
}

bool Hop::Over(const Vec3& p, float margin) const {
  const Vec3 d = p - top;
  return std::fabs(glm::dot(d, right)) <= halfX + margin && std::fabs(glm::dot(d, axis)) <= halfZ + margin;
}

Vec3 Hop::RampPoint(float side, float along, float across) const {
  const Transform& t = object->transform();
  const float mid = 0.5f * (rampZMin + rampZMax);
  const float z = std::clamp(mid + along, rampZMin, rampZMax);
  const float k = rampZMax > rampZMin ? (z - rampZMin) / (rampZMax - rampZMin) : 0.5f;
  const float ridgeY = rampRidge[0] + k * (rampRidge[1] - rampRidge[0]);
  const float footY = rampFoot[0] + k * (rampFoot[1] - rampFoot[0]);
  return t.TransformPoint(Vec3((side < 0.f ? -1.f : 1.f) * rampWide * across, ridgeY + across * (footY - ridgeY), z));
}

Vec3 Hop::RampCentre() const { return top; }

float Hop::RidgeAt(float along) const { return RampPoint(1.f, along, 0.f).y; }

float Hop::FootAt(float along) const { return std::min(RampPoint(1.f, along, 1.f).y, RampPoint(-1.f, along, 1.f).y); }

float Hop::RampAlong(const Vec3& p) const { return glm::dot(p - top, axis); }

float Hop::RampSide(const Vec3& p) const { return glm::dot(p - top, right) < 0.f ? -1.f : 1.f; }

bool ReadCourse(Engine& engine, const Vec3& from, Course& out) {
  // The course is the platform group nearest to the player; its children are the hops in order.
  GameObject* best = nullptr;
  float bestD = 1e30f;
  for (GameObject* g : engine.FindGameObjectsWithTag("kutular")) {
    for (Transform* ch : g->transform().children()) {
      const float d = glm::length(ch->position() - from);
      if (d < bestD) bestD = d, best = g;
    }
  }
  if (!best) return false;
  out.name = best->name;
  out.hops.clear();
  std::vector<Ref<Collider>> gate;  // a gate met: it holds the next hop
  for (Transform* child : best->transform().children()) {
    GameObject& group = child->gameObject();
    if (auto* wall = group.GetComponent<WallCountDown>()) {
      GameObject* moved = wall->anim ? &wall->anim->gameObject() : &group;
      WallColliders(*moved, gate);
      continue;
    }
    // A platform built of parts (a mover: its deck and its catcher) is landed on at its scoring deck.
    GameObject* landed = &group;
    if (!group.GetComponent<Collider>())
      for (Transform* part : child->children())
        if (part->gameObject().GetComponent<ScoreCollision>() && SolidBox(part->gameObject())) {
          landed = &part->gameObject();
          break;
        }
    GameObject& o = *landed;
    Hop h;
    h.object = &o;
    h.name = o.name;
    if (auto* cc = o.GetComponent<ConvexCollider>(); cc && !cc->points.empty()) {
      // A surf ramp: a wedge along its z axis, ridden on a face. At either end the highest point
      // is the ridge's, the lowest the faces' foot.
      float wide = 0.f, zmin = 1e30f, zmax = -1e30f;
      for (const Vec3& q : cc->points) {
        wide = std::max(wide, std::fabs(q.x));
        zmin = std::min(zmin, q.z), zmax = std::max(zmax, q.z);
      }
      float ridge[2] = {-1e30f, -1e30f}, foot[2] = {1e30f, 1e30f};
      for (const Vec3& q : cc->points) {
        const int end = q.z - zmin < zmax - q.z ? 0 : 1;
        ridge[end] = std::max(ridge[end], q.y);
        foot[end] = std::min(foot[end], q.y);
      }
      h.kind = HopKind::Ramp;
      for (int end = 0; end < 2; ++end) h.rampRidge[end] = ridge[end], h.rampFoot[end] = foot[end];
      h.rampWide = wide;
      h.rampZMin = zmin;
      h.rampZMax = zmax;
      h.Refresh();
    } else if (BoxCollider* box = SolidBox(o)) {
      ReadBox(o, *box, h);
      if (o.GetComponent<Teleporter>()) {
        h.kind = HopKind::Teleporter;
      } else if (auto* pad = o.GetComponent<JumpForce>()) {
        h.kind = HopKind::Pad;
        h.launch = 0.2f + pad->JumpForcePower;
        h.launchUncapped = pad->disableMaxHizY;
      } else {
        // A platform that carries whoever stands on it moves; one with an animator and no catcher is
        // a trap's floor, which only moves once sprung.
        h.kind = group.GetComponentInChildren<PlatformCatcher>(true) ? HopKind::Moving : HopKind::Platform;
      }
    } else {
      continue;  // scenery among the hops
    }
    h.gate = std::move(gate);
    gate.clear();
    out.hops.push_back(std::move(h));
  }
  // Plates that spring a trap: a hop they lie on must not be lingered on.
  for (TrapTrigger* trigger : engine.FindObjectsOfType<TrapTrigger>()) {
    for (Collider* c : trigger->gameObject().GetComponents<Collider>()) {
      Vec3 lo, hi;
      c->GetBounds(lo, hi);
      const Vec3 mid = 0.5f * (lo + hi);
      for (Hop& h : out.hops)
        if (h.kind != HopKind::Ramp && h.Over(mid, 0.5f) && mid.y > h.top.y - 1.f && mid.y < h.top.y + 4.f)
          h.trap = true;
    }
  }
  log::Info("autopilot: course '{}' with {} hops", out.name, out.hops.size());
  return out.hops.size() >= 2;
}

// ---------------------------------------------------------------- MotionTrack

namespace {
constexpr float kHistory = 60.f;      // seconds of positions kept
constexpr float kShortestLoop = 0.5f;
}  // namespace

Vec3 MotionTrack::velocity() const {
  if (samples_.size() < 2) return Vec3(0.f);
  const Sample& a = samples_[samples_.size() - 2];
  const Sample& b = samples_.back();
  return b.t > a.t ? (b.p - a.p) / (b.t - a.t) : Vec3(0.f);
}

void MotionTrack::Observe(float time, const Vec3& p) {
  if (!samples_.empty() && time <= samples_.back().t) return;
  samples_.push_back({time, p});
  if (samples_.front().t < time - kHistory) samples_.erase(samples_.begin(), samples_.begin() + samples_.size() / 4);
  if (samples_.size() < 3 || knowsLoop()) return;
  const Vec3 v = velocity();
  // Standing still, or easing in or out of a stop, matches every other slow moment.
  if (glm::length(v) < 0.3f) return;
  // The youngest earlier moment with the same place and the same motion, with the object gone
  // somewhere in between, is one loop back.
  float bestErr = 1e30f, bestAge = 0.f, farthest = 0.f;
  for (size_t i = samples_.size() - 1; i-- > 1;) {
    const float age = time - samples_[i].t;
    farthest = std::max(farthest, glm::length(samples_[i].p - p));
    if (age < kShortestLoop || farthest < 0.5f) continue;
    const Vec3 vi = (samples_[i].p - samples_[i - 1].p) / std::max(1e-4f, samples_[i].t - samples_[i - 1].t);
    const float err = glm::length(samples_[i].p - p) + 0.05f * glm::length(vi - v);
    if (err < bestErr) bestErr = err, bestAge = age;
    else if (bestErr < 0.03f) break;  // past the first good match
  }
  if (bestErr >= 0.03f) return;
  if (period_ > 0.f && std::fabs(bestAge - period_) < 0.05f) {
    ++confirmed_;
  } else {
    period_ = bestAge;
    confirmed_ = 1;
  }
}

Vec3 MotionTrack::At(float t) const {
  if (samples_.empty()) return Vec3(0.f);
  if (t <= samples_.front().t) return samples_.front().p;
  if (t >= samples_.back().t) return samples_.back().p;
  auto it = std::lower_bound(samples_.begin(), samples_.end(), t, [](const Sample& s, float x) { return s.t < x; });
  const Sample& b = *it;
  const Sample& a = *(it - 1);
  const float k = (t - a.t) / std::max(1e-6f, b.t - a.t);
  return a.p + (b.p - a.p) * k;
}

Vec3 MotionTrack::Predict(float ahead) const {
  if (samples_.empty()) return Vec3(0.f);
  const float now = samples_.back().t;
  if (knowsLoop()) {
    float t = now + ahead;
    while (t > now) t -= period_;
    if (t >= samples_.front().t) return At(t);
  }
  return samples_.back().p + velocity() * ahead;
}

}  // namespace vn::app
