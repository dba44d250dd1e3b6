#pragma once
// A bot that plays a map through the same input a player gives: it holds forward and jump, turns
// the view by dragging a finger on the right half of the screen, and follows the course of the map
// it stands on hop by hop. What it does reaches the game only as input, so a session recorded while
// it plays replays without it. When the tutorial stops it for a video, it watches a moment and taps
// the video's close button, as a player would.
//
// Two styles:
//  - Hop: a bunny-hopper. It jumps again the moment it lands and gains speed in the air the way the
//    movement rewards it: every degree the view turns between two physics steps folds the sideways
//    speed into the facing, and turning also pushes forward below the bunny cap. It weaves across
//    the line for speed, turns bends in the air, lets go of the throttle to shed speed, and plans
//    each hop from the map's tuning so it lands where it aims with the speed the next hop needs.
//  - Throttle: holds forward and jump and turns toward the next hop only while on the ground, never
//    in the air: the pace of a player who never learnt to hop.
#include <vector>

#include "app/common/autopilot_course.h"
#include "app/common/hop_model.h"
#include "platform/input.h"
#include "platform/math.h"
#include "platform/object.h"

namespace vn {
class Engine;
class InputManager;
class RigidbodyFirstPersonController;
}  // namespace vn

namespace vn::app {

enum class AutopilotStyle { Hop, Throttle };

class Autopilot : public InputSource {
 public:
  explicit Autopilot(Engine& engine, AutopilotStyle style = AutopilotStyle::Hop) : engine_(engine), style_(style) {}
  void Pump(Input& input, float dt) override;

  const Course& course() const { return course_; }
  int next() const { return next_; }

 private:
  // What the bot sees at the start of a frame.
  struct View {
    RigidbodyFirstPersonController* c = nullptr;
    Vec3 p{0.f}, v{0.f};
    float hs = 0.f;     // horizontal speed
    float footY = 0.f;
    float yaw = 0.f;
    bool grounded = false;
    HopTuning tune;
    float cap = 0.f;    // the speed it keeps to: the bunny cap
    float now = 0.f;
  };
  // Where a hop is landed on, and how much off that still counts.
  struct Aim {
    Vec3 point{0.f};
    float tolerance = 0.5f;
  };
  // What to do this frame.
  struct Decision {
    bool fwd = true, jump = false;
    bool steer = false;
    float yaw = 0.f;         // heading to turn to
    float steerRate = 5.f;   // most degrees a frame toward it
    float weave = 0.f;       // degrees a frame of weaving on top
    bool whole = false;      // the whole turn at once, the weave's swing with it (a turn on landing)
    float ready = 0.f;       // degrees of a whole turn coming in the next frame, for the finger to have room for
  };

  // A flight onto hop `i` from here: heading, whether to steer and to jump on landing, its plan.
  struct Flight {
    float yaw = 0.f;
    bool steer = false, jump = true, reaches = false, fits = false;
    int steps = -1;
    HopPlan plan;
  };
  Flight PlanFlight(size_t i, const View& f, float base) const;
  // A turn asked for in a frame reaches the view at the end of the next physics step: it comes in
  // as the body lands on hop `i` when that step is the first to find the ground.
  bool LandsNextStep(const View& f, size_t i) const;
  // Steps until the ground check of a step finds hop `i` under the feet (0: the coming step's does; -1:
  // never, on this flight).
  int StepsToGround(const View& f, size_t i) const;
  // The biggest bend turned in the step of landing: past it the bend is turned on the ground.
  float LandingTurnMost() const;
  // Degrees from the heading `base` to the hop after `i`, seen from where a flight of `steps` lands.
  float BendAfter(size_t i, const View& f, float base, int steps) const;

  // While a tutorial video holds the player: lets go of everything, then taps its close button.
  // Returns whether it did (the course waits meanwhile).
  bool WatchVideo(Input& input, float dt);
  void Locate(const View& f);
  void Watch(const View& f);
  Decision HopStyle(const View& f);
  Decision ThrottleStyle(const View& f);
  Decision OnGround(const View& f);
  Decision InAir(const View& f);
  Decision OnRamp(const View& f);

  // The face of ramp `i` to come down on from `p`: the one looking at the ramp after it when that
  // one starts beside it (the two make a V whose faces are ridden one after the other), else the
  // one on the side `p` is.
  float RampFace(size_t i, const Vec3& p) const;
  // The side of ramp `i` (+1 along its right, -1 the other) on which the ramp after it starts
  // beside it, the two making a V; 0 when the next hop is not such a partner.
  float PartnerSide(size_t i) const;
  // Where to land on hop `i` coming from `p`, `ahead` seconds from now (moving hops move on).
  Aim AimAt(size_t i, const View& f, const Vec3& p, float ahead) const;
  // Steps a hop from `from`, feet at `footY` rising at `vy` takes to come down on hop `i`, landing `ahead`
  // seconds from now at the earliest; -1 when it cannot get up there.
  int StepsOnto(size_t i, const View& f, const Vec3& from, float footY, float vy, float ahead, Aim& aim) const;
  // A hop toward `i` is held up: its gate is shut, or (a moving platform) it is not in reach yet.
  bool Blocked(size_t i, const View& f, const Vec3& from, float footY, float speed, float delay) const;
  bool GateShut(const Hop& h, const Vec3& from, const Vec3& to, float footY, float apex) const;
  // What the hop after `i` wants and takes on landing on `i`.
  void LandingWish(size_t i, const View& f, HopGoal& g) const;
  // The same for a jump (rising at `vy`) from `from`, come to along `arriving`, onto hop `to`.
  void TakeoffWish(const View& f, const Vec3& from, const Vec3& arriving, float vy, size_t to, HopGoal& g) const;
  float TakeoffVy(const Hop& h, const View& f) const;
  // How far `p` can go along `dir` before leaving hop `h` (keeping a margin).
  static float RoomAhead(const Hop& h, const Vec3& p, const Vec3& dir);

  void Key(Input& input, KeyCode k, bool& held, bool want);
  // Turns the view by dragging the finger; a drag that runs out of the band it may move in puts the
  // finger back in the middle instead, and the turn is lost for this frame.
  void Turn(Input& input, float degrees);
  void PutFingerDown(Input& input);
  float DegreesPerPixel(const Input& input, const View& f);
  // Whether a drag of `degrees` fits in the band from where the finger is now.
  bool Fits(float degrees) const;
  // The biggest turn a single frame makes, dragged from the middle of the band.
  float MostTurnAtOnce() const;

  Engine& engine_;
  AutopilotStyle style_;
  Ref<InputManager> inputManager_;  // its screen size in inches turns pixels of drag into degrees
  Course course_;
  std::vector<MotionTrack> tracks_;  // one per hop; only moving ones are watched
  int here_ = 0;  // the hop last stood on
  int next_ = 1;  // the hop being gone for
  bool keysDown_ = false;
  bool fwdHeld_ = false;
  bool jumpHeld_ = false;
  bool touching_ = false;
  Vec2 finger_{0.f};
  float perPixel_ = 0.f;             // view degrees per pixel of drag
  float dragLo_ = 0.f, dragHi_ = 0.f;  // the band of the screen the turning finger moves in
  int fingerId_ = 7;
  float pendingTurn_ = 0.f;  // queued last frame; the view shows it from the next frame on
  float weaveOffset_ = 0.f;  // how far the weave has the view off the steering line
  float weaveSign_ = 1.f;
  Vec3 lastPos_{0.f};
  bool havePos_ = false;
  // A run-up: a hop that lands further along the platform it left, to take speed into a gap too
  // long for the speed it has.
  bool runUp_ = false;
  Vec3 runUpAim_{0.f};
  HopGoal runUpGoal_;  // its landing: how far off its aim, and the speed the hop from there needs
  bool wasGrounded_ = true;
  bool landingTurn_ = false;  // the bend is asked for, to come in as the body lands
  float watched_ = 0.f;  // seconds the current tutorial video has shown
  int tapFinger_ = -1;   // the finger on the close button, lifted the next frame
};

}  // namespace vn::app
