/*
 * Predicts the horizontal and vertical flight of a jump step by step, and searches those
 * predictions for the next air action. HopTuning::Of takes a snapshot of the controller,
 * preferences and game state; everything after it works from that snapshot, so it must be taken
 * again when those settings change. NextAirSpeed is the single speed rule: PlanHop applies it
 * through Fly and scores each flight with Cost, while FarthestHop and ShortestHop apply it at its
 * extremes. SpeedNeeded and SpeedAllowed turn those two extremes around into take-off speed
 * limits. Step counts from StepsToLand fit the horizontal functions because both use the same dt.
 */
#include "app/common/hop_model.h"

#include <algorithm>
#include <cmath>

#include "movement/rigidbody_fps_controller.h"
#include "persistence/prefs.h"
#include "platform/physics.h"
#include "platform/engine.h"
#include "state/game_state.h"

namespace vn::app {

namespace {
constexpr float kDegToRad = 3.14159265f / 180.f;
}

HopTuning HopTuning::Of(const RigidbodyFirstPersonController& c, float gravity) {
  HopTuning t;
  t.dt = Time::fixedDeltaTime();
  t.mass = c.m_RigidBody && c.m_RigidBody->mass > 0.f ? c.m_RigidBody->mass : 1.f;
  t.walkMax = c.YerdeMaxHiz;
  t.walkAccel = c.YerdeHizlanma;
  t.bunnyGain = c.BunnyArtisHizi;
  t.bunnyMax = GameState::TapMode ? c.BunnyMaxHizTap : c.BunnyMaxHiz;
  t.forwardMax = c.SurfMaxHiz;
  if (GameState::SurfSliding) t.forwardMax = std::min(t.forwardMax, c.SurfSlideMaxSpeed);
  t.airCut = c.HavadaGazKesme;
  t.airBrake = c.BunnysizYavaslamaHizi;
  t.airBrakes = GameState::OyunMode != OyunMode::Surf;
  const float sens = Prefs::Sensivity();
  t.degPerLook = c.sensMultiplier * sens * 7.f * c.mouseLook.XSensitivity;
  // NextAirSpeed divides by this, so a zero sensitivity must not get through.
  if (t.degPerLook <= 0.f) t.degPerLook = 1.f;
  t.lookForce = 4.f * (sens < 1.f ? sens : 1.f);
  t.jumpSpeed = c.movementSettings.JumpForce * GameState::JumpForceCarpan / t.mass;
  t.gravity = gravity;
  t.upCap = c.MaxHizY;
  t.fallCap = GameState::SurfModeFizik() ? c.SurfMaxHizDikey : 0.f;
  return t;
}

// With the default tuning, v = 8 and a 4 degree turn under throttle: 8 is not below 7.92, so no
// walking gain; the turn adds 4 * 80 * 4 * 0.02 / 8 = 3.2, and the fold multiplies 11.2 by about
// 1.067, giving about 11.95.
float NextAirSpeed(const HopTuning& t, float v, const AirAction& a) {
  const float turn = std::fabs(a.turn);
  if (!a.throttle) {
    v *= t.airCut;
  } else {
    const float start = v;
    if (start < t.walkMax * 0.99f) v += t.walkAccel;
    if (turn > 0.f) {
      if (start < t.bunnyMax) v += (turn / t.degPerLook) * t.bunnyGain * t.lookForce * t.dt / t.mass;
    } else if (t.airBrakes && start > t.walkMax) {
      v -= t.airBrake * t.dt / t.mass;
    }
  }
  // Capped before the fold, so the result can exceed forwardMax: 25 with a 4 degree turn comes out
  // near 26.7.
  v = std::min(v, t.forwardMax);
  // The fold: what the turn put sideways joins the new facing.
  return v * (std::sin(turn * kDegToRad) + std::cos(turn * kDegToRad));
}

// Velocity changes before position in each step. From y = 0 at vy = 4 with the default tuning, the
// feet are still above after 39 steps and down at step 40. A start below the landing height counts
// only once the feet have risen above it; otherwise the first falling step returns -1.
int StepsToLand(const HopTuning& t, float y, float vy) {
  bool wasAbove = y > 0.f;
  for (int k = 1; k < 2000; ++k) {
    if (t.upCap > 0.f && vy > t.upCap) vy = t.upCap;
    if (t.fallCap > 0.f && vy < -t.fallCap) vy = -t.fallCap;
    vy -= t.gravity * t.dt;
    y += vy * t.dt;
    if (y > 0.f) wasAbove = true;
    if (vy < 0.f && y <= 0.f) return wasAbove ? k : -1;
  }
  return -1;
}

// Must integrate in the same order as StepsToLand, caps first, then gravity, then position, or the
// two disagree about the same jump.
float HeightAfter(const HopTuning& t, float y, float vy, int steps) {
  for (int k = 0; k < steps; ++k) {
    if (t.upCap > 0.f && vy > t.upCap) vy = t.upCap;
    if (t.fallCap > 0.f && vy < -t.fallCap) vy = -t.fallCap;
    vy -= t.gravity * t.dt;
    y += vy * t.dt;
  }
  return y;
}

const std::vector<float>& WeaveRates() {
  static const std::vector<float> rates{0.3f, 0.7f, 1.4f, 2.5f, 4.f};
  return rates;
}

const std::vector<float>& SteerRates() {
  static const std::vector<float> rates{5.f, 12.f, 30.f};
  return rates;
}

namespace {

struct Candidate {
  bool throttle;
  float weave;
};

// Weaving is paired only with throttle, since NextAirSpeed adds turn force only while throttle is
// held.
const std::vector<Candidate>& Candidates() {
  static const std::vector<Candidate> c = [] {
    std::vector<Candidate> v{{false, 0.f}, {true, 0.f}};
    for (float r : WeaveRates()) v.push_back({true, r});
    return v;
  }();
  return c;
}

struct Outcome {
  float distance = 0.f, speed = 0.f, peak = 0.f;
};

// Weave and steering do not add up: the larger one is the step's turn. With 12 degrees left at
// rate 5, the steering goes 5, 5, 2, then nothing.
Outcome Fly(const HopTuning& t, float v, const HopGoal& g, float steerRate, const Candidate& a, int switchAt,
            const Candidate& b) {
  Outcome o;
  o.peak = v;
  float left = std::fabs(g.turnLeft);
  for (int s = 0; s < g.steps; ++s) {
    const Candidate& c = s < switchAt ? a : b;
    const float steer = std::min(steerRate, left);
    left -= steer;
    v = NextAirSpeed(t, v, {c.throttle, std::max(c.weave, steer)});
    o.distance += v * t.dt;
    o.peak = std::max(o.peak, v);
  }
  o.speed = v;
  return o;
}

// Lower is better. Missing by 1 m with a tolerance of 0.5 gives miss = 2, costing 4 plus 10 * 2 *
// 2 = 44 in all. The tolerance floor of 0.1 keeps the division finite.
float Cost(const HopGoal& g, const Outcome& o, const Candidate& first) {
  const float tol = std::max(0.1f, g.tolerance);
  float over = o.distance - g.distance;
  // Only overshoot is forgiven by `beyond`; a shortfall stays negative and counts in full.
  if (over > 0.f) over = std::max(0.f, over - g.beyond);
  const float miss = over / tol;
  float cost = miss * miss;
  // Past the tolerance the landing is lost: steeply worse.
  if (std::fabs(miss) > 1.f) {
    const float out = (std::fabs(miss) - 1.f) * tol / 0.25f;
    cost += 10.f * out * out;
  }
  if (g.landWeight > 0.f) {
    const float dv = (o.speed - g.landSpeed) / std::max(1.f, 0.2f * g.landSpeed);
    cost += g.landWeight * dv * dv;
  }
  // Outside what the next hop can take is nearly as bad as missing this one.
  if (o.speed < g.landMin) {
    const float under = (g.landMin - o.speed) / std::max(1.f, 0.1f * g.landMin);
    cost += 4.f * under * under;
  }
  if (o.speed > g.landMax) {
    const float over = (o.speed - g.landMax) / std::max(1.f, 0.1f * g.landMax);
    cost += 10.f * over * over;
  }
  if (o.peak > g.speedCap) {
    const float over = o.peak - g.speedCap;
    cost += 4.f * over * over;
  }
  // Between two plans that do as well, the calmer one.
  cost += 0.002f * first.weave;
  return cost;
}

}  // namespace

// Only the first action is returned, while distance and landSpeed describe the whole two-part
// flight. Ties keep the earlier candidate, because a later one must be strictly cheaper.
HopPlan PlanHop(const HopTuning& t, float v, const HopGoal& g) {
  HopPlan best;
  best.distance = 0.f;
  float bestCost = 1e30f;
  if (g.steps <= 0) {
    best.landSpeed = v;
    best.miss = -g.distance;
    best.reaches = g.distance <= g.tolerance;
    return best;
  }
  const int n = g.steps;
  // No switch sooner than a few steps on: a plan that does something else for a single step and
  // then the right thing costs next to nothing, and done again every frame it becomes the plan.
  const int least = std::min(n, 4);
  // For n = 40 the switch comes at 10, 20, 30 or 40; at n the second action is never flown.
  const int splits[] = {std::max(least, n / 4), std::max(least, n / 2), std::max(least, (3 * n) / 4), n};
  const auto& cands = Candidates();
  for (float rate : SteerRates()) {
    if (rate > SteerRates().front() && g.turnLeft <= SteerRates().front()) break;  // nothing to turn
    for (const Candidate& a : cands) {
      for (const Candidate& b : cands) {
        const bool same = a.throttle == b.throttle && a.weave == b.weave;
        for (int k : splits) {
          if (same && k != n) continue;
          const Outcome o = Fly(t, v, g, rate, a, k, b);
          // A sharp turn of the view is a jerk to watch: taken only where it does better.
          const float cost = Cost(g, o, a) + 0.01f * (rate - SteerRates().front());
          if (cost < bestCost) {
            bestCost = cost;
            best.throttle = a.throttle;
            best.weave = a.weave;
            best.steerRate = rate;
            best.distance = o.distance;
            best.landSpeed = o.speed;
          }
        }
      }
    }
  }
  best.miss = best.distance - g.distance;
  // With tolerance 0.5 and beyond 2, a miss from -0.5 to 2.5 reaches. Landing speed plays no part
  // here.
  best.reaches = best.miss >= -g.tolerance && best.miss <= g.tolerance + g.beyond;
  return best;
}

// A start already above `cap` is neither cut nor slowed, which SpeedNeeded relies on.
float FarthestHop(const HopTuning& t, float v, int steps, float cap) {
  const float hardest = WeaveRates().back();
  float d = 0.f;
  for (int s = 0; s < steps; ++s) {
    if (v < cap)
      v = std::min(cap, NextAirSpeed(t, v, {true, hardest}));
    // At the cap a light weave holds the speed: the fold makes up what the air takes.
    d += v * t.dt;
  }
  return d;
}

float ShortestHop(const HopTuning& t, float v, int steps, float turn) {
  const float rate = SteerRates().back();
  float d = 0.f, left = std::fabs(turn);
  for (int s = 0; s < steps; ++s) {
    const float steer = std::min(rate, left);
    left -= steer;
    // Which brakes harder depends on speed: by default, throttle without a turn takes 0.1375 a
    // step above 8, and letting go takes 1%, which is more from 13.75 up.
    v = std::min(NextAirSpeed(t, v, {false, steer}), NextAirSpeed(t, v, {true, steer}));
    d += v * t.dt;
  }
  return d;
}

float SpeedAllowed(const HopTuning& t, float distance, int steps, float turn) {
  if (steps <= 0) return 1e9f;
  // The fold multiplies by at most about 1.414, so 1.5 times the forward cap lies above any speed
  // a capped step can produce.
  float lo = 0.f, hi = std::max(1.f, t.forwardMax * 1.5f);
  if (ShortestHop(t, hi, steps, turn) <= distance) return hi;
  for (int i = 0; i < 20; ++i) {
    const float mid = 0.5f * (lo + hi);
    (ShortestHop(t, mid, steps, turn) <= distance ? lo : hi) = mid;
  }
  // The low end is returned because it is the side that still stops in time.
  return lo;
}

float SpeedNeeded(const HopTuning& t, float distance, int steps, float cap) {
  if (steps <= 0) return 1e9f;
  if (FarthestHop(t, 0.f, steps, cap) >= distance) return 0.f;
  const float atCap = FarthestHop(t, cap, steps, cap);
  // Above the cap the speed is held, so the shortfall is spread over the flight time: cap 14 for
  // 0.8 s covers 11.2 m, and 12.8 m needs 14 + 1.6 / 0.8 = 16.
  if (atCap < distance) return cap + (distance - atCap) / (static_cast<float>(steps) * t.dt);
  float lo = 0.f, hi = cap;
  for (int i = 0; i < 20; ++i) {
    const float mid = 0.5f * (lo + hi);
    (FarthestHop(t, mid, steps, cap) >= distance ? hi : lo) = mid;
  }
  // The high end is the side proven to cover the distance.
  return hi;
}

}  // namespace vn::app
