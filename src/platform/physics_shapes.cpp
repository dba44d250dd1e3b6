// Collider shapes for Bullet, built at exactly the designer's size.
//
// Bullet keeps a thin collision margin around convex shapes. For boxes the margin is taken from
// inside the half extents, so a btBoxShape is already its full size; for convex hulls the margin
// would be added outside, so the hull is first shrunk by it. Either way the surface that collides
// and that casts hit is where the level designer put it (corners are rounded by the margin).
#include <LinearMath/btGeometryUtil.h>

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "platform/physics_world.h"

namespace vn::physics_detail {
namespace {

// Bullet's usual margin; smaller for small shapes so the rounded corners stay a small part of them.
constexpr float kMargin = 0.04f;
constexpr float kMinExtent = 0.001f;
// Above this many points the plane search of the shrink gets slow; such hulls keep a thin margin
// outside instead.
constexpr size_t kMaxShrinkPoints = 48;

Vec3 Abs(Vec3 v) { return Vec3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }
float MaxOf(Vec3 v) { return std::max(v.x, std::max(v.y, v.z)); }

struct CapsuleDims {
  float radius, height;
};
CapsuleDims CapsuleAt(const CapsuleCollider& c, Vec3 s) {
  const float r = std::max(kMinExtent, c.radius * std::max(s.x, s.z));
  const float h = std::max(2.f * r, c.height * s.y);
  return {r, h};
}

std::vector<btVector3> ScaledPoints(const ConvexCollider& c, Vec3 s) {
  std::vector<btVector3> out;
  out.reserve(c.points.size());
  for (Vec3 p : c.points) out.push_back(Bt(p * s));
  return out;
}

// Distance from the points' centroid to the nearest face of their hull, with the face planes.
float HullInnerRadius(const std::vector<btVector3>& pts, btAlignedObjectArray<btVector3>& planes) {
  btAlignedObjectArray<btVector3> verts;
  for (const auto& p : pts) verts.push_back(p);
  btGeometryUtil::getPlaneEquationsFromVertices(verts, planes);
  if (planes.size() < 4) return 0.f;
  btVector3 centre(0, 0, 0);
  for (const auto& p : pts) centre += p;
  centre /= btScalar(pts.size());
  float inner = 1e30f;
  for (int i = 0; i < planes.size(); ++i) {
    const btVector3& n = planes[i];
    inner = std::min(inner, -(n.dot(centre) + n[3]));
  }
  return std::max(0.f, inner);
}

std::unique_ptr<btCollisionShape> MakeHull(const ConvexCollider& c, Vec3 s, btAlignedObjectArray<btVector3>* faces) {
  const std::vector<btVector3> pts = ScaledPoints(c, s);
  if (pts.empty()) return nullptr;
  if (pts.size() <= kMaxShrinkPoints && pts.size() >= 4) {
    btAlignedObjectArray<btVector3> planes;
    const float inner = HullInnerRadius(pts, planes);
    const float margin = std::min(kMargin, 0.25f * inner);
    if (faces && inner > 1e-4f) *faces = planes;
    if (margin >= 1e-4f) {
      for (int i = 0; i < planes.size(); ++i) planes[i][3] += margin;
      btAlignedObjectArray<btVector3> shrunk;
      btGeometryUtil::getVerticesFromPlaneEquations(planes, shrunk);
      if (shrunk.size() >= 4) {
        auto hull = std::make_unique<btConvexHullShape>();
        for (int i = 0; i < shrunk.size(); ++i) hull->addPoint(shrunk[i], false);
        hull->recalcLocalAabb();
        hull->setMargin(margin);
        return hull;
      }
    }
  }
  // Flat, tiny or very detailed hulls: the designer's points with a thin margin around them.
  if (pts.size() < 4) log::Warning("convex collider '{}' has fewer than 4 points; it is a thin plate", c.gameObject().name);
  auto hull = std::make_unique<btConvexHullShape>();
  for (const auto& p : pts) hull->addPoint(p, false);
  hull->recalcLocalAabb();
  hull->setMargin(0.005f);
  return hull;
}

}  // namespace

std::unique_ptr<btCollisionShape> MakeShape(const Collider& c, Vec3 scale, btAlignedObjectArray<btVector3>* planes) {
  if (planes) planes->clear();
  const Vec3 s = Abs(scale);
  if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
    Vec3 half = Abs(box->size) * s * 0.5f;
    half = glm::max(half, Vec3(kMinExtent));
    const float smallest = std::min(half.x, std::min(half.y, half.z));
    auto shape = std::make_unique<btBoxShape>(Bt(half));
    shape->setMargin(std::min(kMargin, 0.25f * smallest));
    return shape;
  }
  if (auto* sphere = dynamic_cast<const SphereCollider*>(&c)) {
    return std::make_unique<btSphereShape>(std::max(kMinExtent, std::fabs(sphere->radius) * MaxOf(s)));
  }
  if (auto* capsule = dynamic_cast<const CapsuleCollider*>(&c)) {
    const CapsuleDims d = CapsuleAt(*capsule, s);
    // Bullet's height is the straight part between the two half spheres.
    return std::make_unique<btCapsuleShape>(d.radius, d.height - 2.f * d.radius);
  }
  if (auto* convex = dynamic_cast<const ConvexCollider*>(&c)) return MakeHull(*convex, s, planes);
  log::Error("collider '{}' has a shape the physics world does not know", c.gameObject().name);
  return nullptr;
}

float InnerRadius(const Collider& c, Vec3 scale) {
  const Vec3 s = Abs(scale);
  if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
    const Vec3 half = Abs(box->size) * s * 0.5f;
    return std::min(half.x, std::min(half.y, half.z));
  }
  if (auto* sphere = dynamic_cast<const SphereCollider*>(&c)) return std::fabs(sphere->radius) * MaxOf(s);
  if (auto* capsule = dynamic_cast<const CapsuleCollider*>(&c)) return CapsuleAt(*capsule, s).radius;
  if (auto* convex = dynamic_cast<const ConvexCollider*>(&c)) {
    const std::vector<btVector3> pts = ScaledPoints(*convex, s);
    if (pts.size() < 4 || pts.size() > kMaxShrinkPoints) return 0.f;
    btAlignedObjectArray<btVector3> planes;
    return HullInnerRadius(pts, planes);
  }
  return 0.f;
}

void Bounds(const Collider& c, Vec3& min, Vec3& max) {
  const Transform& t = c.transform();
  const Quat r = t.rotation();
  const Vec3 s = Abs(t.lossyScale());
  const Vec3 centre = t.TransformPoint(c.center);
  const glm::mat3 m = glm::mat3_cast(r);
  auto extentOf = [&](Vec3 half) {
    // Half size of the rotated box along each world axis.
    Vec3 e(0.f);
    for (int col = 0; col < 3; ++col)
      for (int row = 0; row < 3; ++row) e[row] += std::fabs(m[col][row]) * half[col];
    return e;
  };
  Vec3 e(0.f);
  if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
    e = extentOf(Abs(box->size) * s * 0.5f);
  } else if (auto* sphere = dynamic_cast<const SphereCollider*>(&c)) {
    e = Vec3(std::fabs(sphere->radius) * MaxOf(s));
  } else if (auto* capsule = dynamic_cast<const CapsuleCollider*>(&c)) {
    const CapsuleDims d = CapsuleAt(*capsule, s);
    const Vec3 axis = r * Vec3(0.f, 1.f, 0.f);
    e = Abs(axis) * (d.height * 0.5f - d.radius) + Vec3(d.radius);
  } else if (auto* convex = dynamic_cast<const ConvexCollider*>(&c)) {
    if (convex->points.empty()) {
      min = max = centre;
      return;
    }
    min = Vec3(1e30f);
    max = Vec3(-1e30f);
    for (Vec3 p : convex->points) {
      const Vec3 w = t.TransformPoint(c.center + p);
      min = glm::min(min, w);
      max = glm::max(max, w);
    }
    return;
  }
  min = centre - e;
  max = centre + e;
}

namespace {

// Clips the ray against faces n.x + d <= 0.
RayResult ClipByPlanes(const btVector3* planes, int count, const btVector3& o, const btVector3& d, float reach,
                       float& t, btVector3& normal) {
  float enter = -1e30f, exit = 1e30f;
  btVector3 enterNormal(0, 1, 0);
  bool inside = true;
  for (int i = 0; i < count; ++i) {
    const btVector3& n = planes[i];
    const float dist = n.dot(o) + n[3];
    const float den = n.dot(d);
    if (dist >= 0.f) inside = false;
    if (den == 0.f) {
      if (dist > 0.f) return RayResult::Miss;
      continue;
    }
    const float at = -dist / den;
    if (den < 0.f) {
      if (at > enter) {
        enter = at;
        enterNormal = n;
      }
    } else {
      exit = std::min(exit, at);
    }
  }
  if (inside) return RayResult::Inside;
  if (enter > exit || exit < 0.f || enter > reach || enter < 0.f) return RayResult::Miss;
  t = enter;
  normal = enterNormal;
  return RayResult::Hit;
}

// Entry of a ray into a sphere at `c`, the ray starting outside it.
bool RaySphere(const btVector3& o, const btVector3& d, const btVector3& c, float r, float& t) {
  const btVector3 oc = o - c;
  const float b = oc.dot(d);
  const float q = oc.length2() - r * r;
  const float disc = b * b - q;
  if (disc < 0.f) return false;
  const float at = -b - std::sqrt(disc);
  if (at < 0.f) return false;
  t = at;
  return true;
}

}  // namespace

RayResult RayAgainst(const Collider& c, Vec3 scale, const btAlignedObjectArray<btVector3>& planes,
                     const btTransform& pose, const btVector3& from, const btVector3& dir, float reach, float& t,
                     btVector3& normal) {
  const Vec3 s = Abs(scale);
  // Into the shape's own frame, where its faces and axis are simple.
  const btVector3 o = pose.invXform(from);
  const btVector3 d = pose.getBasis().transpose() * dir;
  btVector3 n(0, 1, 0);
  RayResult r = RayResult::Miss;
  if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
    const Vec3 half = glm::max(Abs(box->size) * s * 0.5f, Vec3(kMinExtent));
    const btVector3 faces[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    btVector3 eq[6];
    for (int i = 0; i < 6; ++i) {
      eq[i] = faces[i];
      eq[i][3] = -(i < 2 ? half.x : i < 4 ? half.y : half.z);
    }
    r = ClipByPlanes(eq, 6, o, d, reach, t, n);
  } else if (auto* sphere = dynamic_cast<const SphereCollider*>(&c)) {
    const float rad = std::max(kMinExtent, std::fabs(sphere->radius) * MaxOf(s));
    if (o.length2() < rad * rad) return RayResult::Inside;
    if (!RaySphere(o, d, btVector3(0, 0, 0), rad, t) || t > reach) return RayResult::Miss;
    n = (o + d * t) / rad;
    r = RayResult::Hit;
  } else if (auto* capsule = dynamic_cast<const CapsuleCollider*>(&c)) {
    // The union of a cylinder along y and two end spheres; from outside the first entry wins.
    const CapsuleDims dims = CapsuleAt(*capsule, s);
    const float rad = dims.radius, hs = dims.height * 0.5f - rad;
    const float cy = std::clamp(o.y(), -hs, hs);
    if ((o - btVector3(0, cy, 0)).length2() < rad * rad) return RayResult::Inside;
    float best = 1e30f;
    const float a = d.x() * d.x() + d.z() * d.z();
    if (a > 0.f) {
      const float b = o.x() * d.x() + o.z() * d.z();
      const float q = o.x() * o.x() + o.z() * o.z() - rad * rad;
      const float disc = b * b - a * q;
      if (disc >= 0.f) {
        const float at = (-b - std::sqrt(disc)) / a;
        const float y = o.y() + d.y() * at;
        if (at >= 0.f && y >= -hs && y <= hs) {
          best = at;
          const btVector3 p = o + d * at;
          n = btVector3(p.x(), 0, p.z()) / rad;
        }
      }
    }
    for (float end : {-hs, hs}) {
      float at;
      if (RaySphere(o, d, btVector3(0, end, 0), rad, at) && at < best) {
        best = at;
        n = (o + d * at - btVector3(0, end, 0)) / rad;
      }
    }
    if (best > reach) return RayResult::Miss;
    t = best;
    r = RayResult::Hit;
  } else if (dynamic_cast<const ConvexCollider*>(&c)) {
    if (planes.size() == 0) return RayResult::Unsupported;
    r = ClipByPlanes(&planes[0], planes.size(), o, d, reach, t, n);
  } else {
    return RayResult::Unsupported;
  }
  if (r == RayResult::Hit) normal = pose.getBasis() * btVector3(n.x(), n.y(), n.z());
  return r;
}

}  // namespace vn::physics_detail
