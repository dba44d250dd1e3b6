#pragma once
// A bot that plays a map through the same input a player gives: it holds forward and jump, turns
// the view by dragging a finger on the right half of the screen, and aims every hop at the next
// platform (or ramp) of the course it stands on. What it does reaches the game only as input, so a
// session recorded while it plays replays without it. When the tutorial stops it for a video, it
// watches a moment and taps the video's close button, as a player would.
#include <vector>

#include "platform/input.h"
#include "platform/math.h"
#include "platform/object.h"

namespace vn {
class Engine;
class InputManager;
}  // namespace vn

namespace vn::app {

class Autopilot : public InputSource {
 public:
  explicit Autopilot(Engine& engine) : engine_(engine) {}
  void Pump(Input& input, float dt) override;

  struct Target {
    Vec3 top;           // centre of the walkable top
    Vec3 axis{0, 0, 1};  // a ramp's long axis (unit, horizontal)
    Vec3 side{0.f};      // a ramp: from its centre line to the middle of a face
    float half = 1.f;   // half of the smaller side: how far from the centre a landing still counts
    float halfLength = 1.f;
    float ridge = 0.f;  // a ramp: height of its ridge
    bool ramp = false;
  };
  const std::vector<Target>& course() const { return course_; }
  int next() const { return next_; }

 private:
  bool FindCourse(const Vec3& from);
  // While a tutorial video holds the player: lets go of everything, then taps its close button.
  // Returns whether it did (the course waits meanwhile).
  bool WatchVideo(Input& input, float dt);
  Vec3 AimPoint(const Vec3& p) const;
  static Vec3 RampPoint(const Target& t, const Vec3& p, float along);

  Engine& engine_;
  Ref<InputManager> inputManager_;  // its screen size in inches turns pixels of drag into degrees
  std::vector<Target> course_;
  int next_ = 1;
  bool keysDown_ = false;
  bool fwdHeld_ = false;
  bool jumpHeld_ = false;
  bool touching_ = false;
  Vec2 finger_{0.f};
  Vec3 lastPos_{0.f};
  bool havePos_ = false;
  float lastSteer_ = 0.f, lastWeave_ = 0.f, weaveOffset_ = 0.f;
  int weaveFrame_ = 0;
  int fingerId_ = 7;
  bool sawTakeoff_ = false;
  float jumpSpeed_ = 4.f;  // vertical speed of a jump, learnt from the first one
  float watched_ = 0.f;    // seconds the current tutorial video has shown
  int tapFinger_ = -1;     // the finger on the close button, lifted the next frame
};

}  // namespace vn::app
