#pragma once
// The autopilot's picture of the movement controller: how horizontal speed changes over one physics
// step in the air for a given throttle and turn, how long a jump stays up, and a small planner that
// picks what to do for the rest of a hop so it comes down where it should at the speed the next hop
// wants. Everything is read from the tuning the level gave the controller, so a hop is planned for
// the map being played, never for a guess.
#include <vector>

namespace vn {
class RigidbodyFirstPersonController;
}

namespace vn::app {

struct HopTuning {
  float dt = 0.02f;
  float mass = 8.f;
  float walkMax = 8.f;       // ground maximum; throttle alone gets no further, in the air too
  float walkAccel = 0.1f;    // velocity throttle adds per step below it
  float bunnyGain = 80.f;    // force per unit of turn input
  float bunnyMax = 14.f;     // no turn force at or above this speed
  float forwardMax = 25.f;   // forward cap, always applied before the fold
  float airCut = 0.99f;      // factor per air step with the throttle let go
  float airBrake = 55.f;     // braking force in the air with throttle and no turn, above walkMax
  bool airBrakes = true;     // off in the Surf mode
  float degPerLook = 1.f;    // view degrees per unit of the look input
  float lookForce = 4.f;     // look input's share of the turn force (scaled down by a slow look)
  float jumpSpeed = 4.f;     // vertical speed a jump gives
  float gravity = 9.8f;
  float upCap = 15.f;        // rising speed cap (0: none)
  float fallCap = 0.f;       // falling speed cap of surf physics (0: none)

  static HopTuning Of(const RigidbodyFirstPersonController& c, float gravity);
};

// One step of air control: throttle held or let go, and how many degrees the view turns.
struct AirAction {
  bool throttle = true;
  float turn = 0.f;  // degrees this step, either way
};

// Horizontal speed after one air step that starts at `v`.
float NextAirSpeed(const HopTuning& t, float v, const AirAction& a);

// Steps until the feet, `y` above the landing height and rising at `vy`, come down to it; -1 when
// they never do (the landing is above the top of the jump).
int StepsToLand(const HopTuning& t, float y, float vy);

// Height of feet `y` rising at `vy` after `steps` steps of flight.
float HeightAfter(const HopTuning& t, float y, float vy, int steps);

// What a hop still has to do: cover `distance` in `steps`, arriving at about `landSpeed`, with the
// view still `turnLeft` degrees off the line to the landing.
struct HopGoal {
  float distance = 0.f;
  int steps = 0;
  float tolerance = 0.5f;    // how far off the aim a landing still counts
  float beyond = 0.f;        // how much further than that still counts (a ramp lands anywhere along)
  float landSpeed = 0.f;     // what the next hop wants on landing
  float landWeight = 0.f;    // how much that matters next to landing on the aim
  // What the next hop can take: slower, it cannot reach its landing; faster, it cannot shed enough.
  float landMin = 0.f, landMax = 1e9f;
  float turnLeft = 0.f;
  float speedCap = 1e9f;     // keep below this (the bunny cap)
};

// The plan's first step, and where the whole plan ends.
struct HopPlan {
  bool throttle = true;
  float weave = 0.f;         // degrees a step of weaving on top of the steering
  float steerRate = 5.f;     // most degrees a step the view turns toward the line
  float distance = 0.f;      // covered by the end of the hop
  float landSpeed = 0.f;
  float miss = 0.f;          // distance - goal distance
  bool reaches = false;      // |miss| within the tolerance
};

// Weave rates (degrees a step) the planner chooses from; the last one is the hardest it weaves.
const std::vector<float>& WeaveRates();

// Rates the view turns toward the line at. A turn folds into speed, and the same turn made in fewer
// steps folds less of it: a bend taken slowly gains the most, one taken at once the least.
const std::vector<float>& SteerRates();

// Searches plans of one action followed by another, switching at any of a few points, and keeps
// the one that lands nearest the aim at the wanted speed without passing the speed cap.
HopPlan PlanHop(const HopTuning& t, float v, const HopGoal& g);

// Farthest a hop of `steps` reaches from `v`, weaving hard up to `cap` and holding the speed there.
float FarthestHop(const HopTuning& t, float v, int steps, float cap);

// Shortest a hop of `steps` goes from `v`, shedding speed as fast as the air allows (letting go of
// the throttle, or holding it without turning above the ground maximum, whichever brakes harder),
// with a turn of `turn` degrees to make on the way, made as fast as the view turns.
float ShortestHop(const HopTuning& t, float v, int steps, float turn = 0.f);

// Most take-off speed from which a hop of `steps` (turning `turn` degrees) can still stop short of
// `distance`.
float SpeedAllowed(const HopTuning& t, float distance, int steps, float turn = 0.f);

// Least take-off speed from which a hop of `steps` still covers `distance` (0 when standing does).
float SpeedNeeded(const HopTuning& t, float distance, int steps, float cap);

}  // namespace vn::app
