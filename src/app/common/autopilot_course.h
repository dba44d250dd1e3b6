#pragma once
// The course as the autopilot reads it from the map scene: the object tagged "kutular" nearest to
// the player, whose children are the hops in play order. Each child is read for what it asks of a
// player: a platform to land on, a jump pad that throws the player up, a moving platform to catch
// and ride, a teleporter to run into, a surf ramp to ride, or a count-down gate that holds the way
// to the hop after it shut until its wall has moved away.
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"

namespace vn {
class Collider;
class Engine;
}  // namespace vn

namespace vn::app {

enum class HopKind { Platform, Pad, Moving, Teleporter, Ramp };

struct Hop {
  HopKind kind = HopKind::Platform;
  Ref<GameObject> object;
  std::string name;

  // A box (every kind but the ramp): the middle of its top face, its horizontal axes and half
  // sizes along them. A moving one follows its object (Refresh).
  Vec3 top{0.f};
  Vec3 axis{0, 0, 1}, right{1, 0, 0};
  float halfX = 1.f, halfZ = 1.f;
  float height = 1.f;
  Vec3 localTop{0.f};  // the top's middle in the object's own frame
  Vec3 localHalf{0.5f};

  // A ramp: a wedge whose ridge runs along its local z axis, with a face either side. Its ends may
  // stand at different heights (a ramp falls along its length), so the heights of the ridge and of
  // the faces' foot are kept for both ends, in the object's frame, and taken between them along it.
  float rampRidge[2] = {0.f, 0.f};  // ridge height at the ramp's start (its lowest local z) and end
  float rampFoot[2] = {0.f, 0.f};   // the faces' foot height there
  float rampWide = 0.f;             // from the ridge to the foot of a face, in its frame
  float rampZMin = 0.f, rampZMax = 0.f;
  float halfLength = 1.f;

  float launch = 0.f;     // a pad: vertical speed a landing gives
  bool launchUncapped = false;
  bool trap = false;      // a trap springs when this is landed on
  std::vector<Ref<Collider>> gate;  // walls that must be out of the way before this hop is taken

  void Refresh();
  // Half the footprint's extent along the horizontal unit direction `dir`.
  float Extent(const Vec3& dir) const;
  // `p` is over the footprint, grown by `margin`.
  bool Over(const Vec3& p, float margin) const;
  // A ramp: the point `along` its length from its middle (clamped to the ramp) on the face `side`
  // (+1: along its local x, -1: the other one), `across` of the way from the ridge to the face's foot.
  Vec3 RampPoint(float side, float along, float across = 0.5f) const;
  Vec3 RampCentre() const;
  // A ramp: the world height of its ridge, and of its faces' foot, `along` its length from its middle.
  float RidgeAt(float along) const;
  float FootAt(float along) const;
  // A ramp: how far `p` lies along its length from its middle, and which face it is over.
  float RampAlong(const Vec3& p) const;
  float RampSide(const Vec3& p) const;
};

struct Course {
  std::string name;
  std::vector<Hop> hops;
};

// Reads the course nearest to `from`; false when the scene has none with two hops or more.
bool ReadCourse(Engine& engine, const Vec3& from, Course& out);

// Watches an object that moves on a loop: learns the loop's period from the positions it has seen
// and says where the object will be a while ahead.
class MotionTrack {
 public:
  void Observe(float time, const Vec3& p);
  Vec3 Predict(float ahead) const;
  bool knowsLoop() const { return confirmed_ >= 10; }
  float period() const { return period_; }
  bool seen() const { return !samples_.empty(); }
  Vec3 last() const { return samples_.empty() ? Vec3(0.f) : samples_.back().p; }
  Vec3 velocity() const;

 private:
  struct Sample {
    float t;
    Vec3 p;
  };
  Vec3 At(float t) const;  // from the samples, between the first and the last
  std::vector<Sample> samples_;
  float period_ = 0.f;
  int confirmed_ = 0;
};

}  // namespace vn::app
