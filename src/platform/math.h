#pragma once
// Vectors and rotations. Axes are left-handed as in the original game: +x right, +y up, +z forward;
// a positive yaw turns +z toward +x. Quaternions keep the usual (x, y, z, w) numbers, so the values
// that travel on the wire are the ones other clients compute.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace vn {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Quat = glm::quat;

inline float LengthSq(Vec3 v) { return glm::dot(v, v); }

inline constexpr float kDeg2Rad = 0.017453292519943295f;
inline constexpr float kRad2Deg = 57.29577951308232f;

inline Quat QuatIdentity() { return Quat(1.f, 0.f, 0.f, 0.f); }  // glm takes w first
inline Quat MakeQuat(float x, float y, float z, float w) { return Quat(w, x, y, z); }

// Rotation of `degrees` about `axis` (need not be normalised; a zero axis gives identity).
inline Quat AngleAxis(float degrees, Vec3 axis) {
  const float len = glm::length(axis);
  if (len <= 0.f) return QuatIdentity();
  return glm::angleAxis(degrees * kDeg2Rad, axis / len);
}

// Euler angles in degrees applied z, then x, then y (roll, pitch, yaw), as the original engine does.
inline Quat Euler(Vec3 degrees) {
  return AngleAxis(degrees.y, {0, 1, 0}) * AngleAxis(degrees.x, {1, 0, 0}) * AngleAxis(degrees.z, {0, 0, 1});
}
inline Quat Euler(float x, float y, float z) { return Euler(Vec3(x, y, z)); }

// Heading of the rotated +z axis in degrees, in [0, 360).
inline float YawOf(const Quat& q) {
  const Vec3 f = q * Vec3(0, 0, 1);
  float yaw = std::atan2(f.x, f.z) * kRad2Deg;
  if (yaw < 0.f) yaw += 360.f;
  if (yaw >= 360.f) yaw -= 360.f;
  return yaw;
}

// Unsigned angle between two vectors in degrees; 0 when either has zero length.
inline float Angle(Vec3 a, Vec3 b) {
  const float den = std::sqrt(LengthSq(a) * LengthSq(b));
  if (den < 1e-15f) return 0.f;
  const float c = std::clamp(glm::dot(a, b) / den, -1.f, 1.f);
  return std::acos(c) * kRad2Deg;
}

// Linear interpolation with the parameter clamped to [0, 1].
inline float Lerp(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.f, 1.f); }

inline Vec3 ProjectOnPlane(Vec3 v, Vec3 normal) {
  const float n2 = LengthSq(normal);
  if (n2 < 1e-15f) return v;
  return v - normal * (glm::dot(v, normal) / n2);
}

}  // namespace vn
