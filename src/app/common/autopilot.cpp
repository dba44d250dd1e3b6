#include "app/common/autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "movement/input_manager.h"
#include "movement/rigidbody_fps_controller.h"
#include "persistence/prefs.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "session/game_manager_tutorial.h"
#include "state/game_state.h"

namespace vn::app {

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kFinger = 7;
constexpr int kTapFinger = 9;
// How long the bot watches a tutorial video before it closes it.
constexpr float kWatchSeconds = 1.5f;
// A key pressed in a frame reaches the controller's jump two physics steps later.
constexpr int kJumpDelaySteps = 3;
// Most degrees a frame the view turns toward the line in the air; on the ground a turn costs
// nothing, the velocity turns with the view.
constexpr float kAirSteer = 5.f;
constexpr float kGroundSteer = 45.f;
// Most degrees of bend turned in the step of landing; a bigger one is turned on the ground.
constexpr float kLandingTurn = 120.f;

float Horizontal(const Vec3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

float WrapDegrees(float a) {
  while (a > 180.f) a -= 360.f;
  while (a < -180.f) a += 360.f;
  return a;
}

float Bearing(const Vec3& from, const Vec3& at) { return std::atan2(at.x - from.x, at.z - from.z) * 180.f / kPi; }

Vec3 FlatDir(const Vec3& from, const Vec3& to) {
  Vec3 d = to - from;
  d.y = 0.f;
  const float l = glm::length(d);
  return l > 1e-5f ? d / l : Vec3(0.f, 0.f, 1.f);
}

bool Tracing() {
  // VELONAUT_AUTOPILOT_TRACE=1 logs what the bot sees and does, frame by frame.
  static const bool trace = std::getenv("VELONAUT_AUTOPILOT_TRACE") != nullptr;
  return trace;
}

const char* KindName(HopKind k) {
  switch (k) {
    case HopKind::Platform: return "platform";
    case HopKind::Pad: return "pad";
    case HopKind::Moving: return "moving";
    case HopKind::Teleporter: return "teleporter";
    case HopKind::Ramp: return "ramp";
  }
  return "?";
}

}  // namespace

// ---------------------------------------------------------------- input

void Autopilot::Key(Input& input, KeyCode k, bool& held, bool want) {
  if (held == want) return;
  input.Queue(InputEvent::KeyEvent(k, want));
  held = want;
}

float Autopilot::DegreesPerPixel(const Input& input, const View& f) {
  // Degrees of turn per pixel of drag, as the view turn works them out.
  const int w = input.screenWidth();
  if (!inputManager_) inputManager_ = engine_.FindObjectOfType<InputManager>();
  const float inch = inputManager_ ? inputManager_->screenInch : 0.f;
  return w > 0 ? (inch * 20.f / 3.f / static_cast<float>(w)) * f.tune.degPerLook : 0.f;
}

bool Autopilot::Fits(float degrees) const {
  if (!touching_ || perPixel_ <= 0.f) return false;
  const float x = finger_.x + degrees / perPixel_;
  return x >= dragLo_ && x <= dragHi_;
}

float Autopilot::MostTurnAtOnce() const {
  // From the middle of the drag band to either end of it.
  return perPixel_ > 0.f ? 0.5f * (dragHi_ - dragLo_) * perPixel_ : 0.f;
}

void Autopilot::PutFingerDown(Input& input) {
  // A fresh finger, so lifting one and putting one down share a frame. It turns from the next
  // frame on: a touch has no movement in the frame it begins.
  if (touching_) input.Queue(InputEvent::TouchEvent(InputEvent::Kind::TouchUp, fingerId_));
  finger_ = Vec2(0.5f * (dragLo_ + dragHi_), input.screenHeight() * 0.5f);
  fingerId_ = fingerId_ == kFinger ? kFinger + 1 : kFinger;
  input.Queue(InputEvent::TouchEvent(InputEvent::Kind::TouchDown, fingerId_, finger_));
  touching_ = true;
  pendingTurn_ = 0.f;
}

void Autopilot::Turn(Input& input, float degrees) {
  pendingTurn_ = 0.f;
  if (perPixel_ <= 0.f) return;
  if (!Fits(degrees)) {
    // Put a finger down where the drags have room; this frame's turn is lost.
    PutFingerDown(input);
    return;
  }
  if (std::fabs(degrees) < 0.005f) return;
  finger_.x += degrees / perPixel_;
  input.Queue(InputEvent::TouchEvent(InputEvent::Kind::TouchMove, fingerId_, finger_));
  pendingTurn_ = degrees;
}

bool Autopilot::WatchVideo(Input& input, float dt) {
  if (tapFinger_ >= 0) {
    input.Queue(InputEvent::TouchEvent(InputEvent::Kind::TouchUp, tapFinger_));
    tapFinger_ = -1;
    return true;
  }
  GameManagerTutorial* tut = GameManagerTutorial::i.get();
  GameObject* panel = tut ? tut->vidContainer.get() : nullptr;
  if (!panel || !panel->activeInHierarchy()) {
    watched_ = 0.f;
    return false;
  }
  // Hands off while it shows: the player is frozen and a held key would act the moment it is not.
  if (fwdHeld_) input.Queue(InputEvent::KeyEvent(KeyCode::W, false)), fwdHeld_ = false;
  if (jumpHeld_) input.Queue(InputEvent::KeyEvent(KeyCode::Space, false)), jumpHeld_ = false;
  if (touching_) input.Queue(InputEvent::TouchEvent(InputEvent::Kind::TouchUp, fingerId_)), touching_ = false;
  pendingTurn_ = weaveOffset_ = 0.f;
  watched_ += dt;
  if (watched_ < kWatchSeconds) return true;
  PointerTrigger* close = panel->GetComponentInChildren<PointerTrigger>();
  const Vec2 screen(static_cast<float>(input.screenWidth()), static_cast<float>(input.screenHeight()));
  const std::optional<UiRect> r = close ? ScreenRectOf(close->gameObject(), screen) : std::nullopt;
  if (!r) {
    log::Error("autopilot: the tutorial video shows no close button to tap");
    watched_ = -1e9f;  // said once; the bot waits for good
    return true;
  }
  tapFinger_ = kTapFinger;
  input.Queue(InputEvent::TouchEvent(InputEvent::Kind::TouchDown, tapFinger_, (r->min + r->max) * 0.5f));
  watched_ = 0.f;
  return true;
}

// ---------------------------------------------------------------- the frame

void Autopilot::Pump(Input& input, float dt) {
  if (WatchVideo(input, dt)) return;
  if (!keysDown_) {
    keysDown_ = true;
    Key(input, KeyCode::W, fwdHeld_, true);
  }
  RigidbodyFirstPersonController* c = GameState::playerRigidBody.get();
  if (!c || !c->m_RigidBody || !c->m_Capsule) return;
  View f;
  f.c = c;
  f.p = c->transform().position();
  f.v = c->Velocity();
  f.hs = Horizontal(f.v);
  f.footY = f.p.y - c->m_Capsule->height / 2.f;
  f.yaw = c->transform().yaw();
  f.grounded = c->Grounded();
  f.tune = HopTuning::Of(*c, std::fabs(engine_.physics().gravity().y));
  f.cap = f.tune.bunnyMax;
  f.now = Time::time();
  if (course_.hops.empty()) {
    if (!ReadCourse(engine_, f.p, course_)) {
      course_.hops.clear();
      return;
    }
    tracks_.assign(course_.hops.size(), MotionTrack{});
    here_ = 0;
    next_ = 1;
  }
  Watch(f);
  perPixel_ = DegreesPerPixel(input, f);
  dragLo_ = input.screenWidth() * 0.55f;
  dragHi_ = input.screenWidth() * 0.95f;

  // A jump of more than 8 m in a frame: a teleporter sent us on, or a fall put us back at a start.
  if (havePos_ && glm::length(f.p - lastPos_) > 8.f) {
    runUp_ = false;
    int through = -1;
    for (int k = here_; k <= next_; ++k)
      if (course_.hops[static_cast<size_t>(k)].kind == HopKind::Teleporter) through = k;
    if (through >= 0 && through + 1 < static_cast<int>(course_.hops.size())) {
      here_ = through;
      next_ = through + 1;  // the hop after a teleporter is at its exit
    } else {
      int nearest = 0;
      float bestD = 1e30f;
      for (size_t i = 0; i < course_.hops.size(); ++i) {
        const float d = glm::length(course_.hops[i].top - f.p);
        if (d < bestD) bestD = d, nearest = static_cast<int>(i);
      }
      here_ = nearest;
      next_ = std::min(nearest + 1, static_cast<int>(course_.hops.size()) - 1);
    }
  }
  lastPos_ = f.p;
  havePos_ = true;

  Locate(f);
  if (Tracing() && f.grounded != wasGrounded_) {
    const Hop& at = course_.hops[static_cast<size_t>(f.grounded ? here_ : next_)];
    log::Info("autopilot {} hop {} ({}) at {:.2f} m/s, {:.2f} m from its middle", f.grounded ? "landed on" : "took off for",
              f.grounded ? here_ : next_, at.name, f.hs, Horizontal(f.p - at.top));
  }
  const Decision d = style_ == AutopilotStyle::Hop ? HopStyle(f) : ThrottleStyle(f);
  Key(input, KeyCode::W, fwdHeld_, d.fwd);
  Key(input, KeyCode::Space, jumpHeld_, d.jump);

  // The steering turn closes what is left between the heading (the weave's swing and the turn still
  // on its way left out) and the line; the weave swings about the line on top of it.
  float steer = 0.f;
  if (d.steer) {
    const float base = f.yaw + pendingTurn_ - weaveOffset_;
    steer = std::clamp(WrapDegrees(d.yaw - base), -d.steerRate, d.steerRate);
  }
  float weave = 0.f;
  if (d.weave > 0.f && !f.grounded) {
    // A triangle about the line, a few degrees either way: every degree of it turned is speed.
    const int frames = std::clamp(static_cast<int>(std::lround(3.f / d.weave)), 1, 6);
    const float swing = static_cast<float>(frames) * d.weave;
    if (std::fabs(weaveOffset_ + weaveSign_ * d.weave) > swing + 1e-3f) weaveSign_ = -weaveSign_;
    weave = weaveSign_ * d.weave;
  } else {
    // Back onto the line (a turn too: planned for); all of it in a turn made on landing.
    weave = d.whole ? -weaveOffset_ : std::clamp(-weaveOffset_, -1.f, 1.f);
  }
  if (d.ready != 0.f && !Fits(steer + weave + d.ready - (weaveOffset_ + weave)) && perPixel_ > 0.f) {
    // A turn that must come whole in the next frame (on landing) has no room from where the finger
    // is: the finger goes back to the middle now, giving up this frame's small turn for it.
    PutFingerDown(input);
  } else {
    Turn(input, steer + weave);
    if (pendingTurn_ != 0.f || std::fabs(steer + weave) < 0.005f) weaveOffset_ += weave;
  }

  if (Tracing()) {
    const Hop& t = course_.hops[static_cast<size_t>(next_)];
    log::Info("autopilot here={} next={} ({}) p=({:.2f} {:.2f} {:.2f}) v=({:.2f} {:.2f} {:.2f}) ground={} hs={:.2f} "
              "fwd={} jump={} steer={:.2f} weave={:.2f} yaw={:.1f} aimyaw={:.1f} runup={} ready={:.1f} finger={:.0f} most={:.1f}",
              here_, next_, KindName(t.kind), f.p.x, f.p.y, f.p.z, f.v.x, f.v.y, f.v.z, f.grounded, f.hs, d.fwd, d.jump,
              steer, weave, f.yaw, d.yaw, runUp_, d.ready, finger_.x, MostTurnAtOnce());
  }
  wasGrounded_ = f.grounded;
}

void Autopilot::Watch(const View& f) {
  for (size_t i = 0; i < course_.hops.size(); ++i) {
    Hop& h = course_.hops[i];
    if (h.kind != HopKind::Moving || !h.object) continue;
    h.Refresh();
    tracks_[i].Observe(f.now, h.top);
  }
}

void Autopilot::Locate(const View& f) {
  if (!f.grounded) return;
  const int n = static_cast<int>(course_.hops.size());
  auto on = [&](int i) {
    const Hop& h = course_.hops[static_cast<size_t>(i)];
    if (h.kind == HopKind::Teleporter) return false;
    if (h.kind == HopKind::Ramp) {
      const Vec3 d = f.p - h.top;
      const float along = glm::dot(d, h.axis);
      return std::fabs(along) < h.halfLength + 0.5f && std::fabs(glm::dot(d, h.right)) < h.halfX + 0.5f &&
             f.footY < h.RidgeAt(along) + 0.3f && f.footY > h.FootAt(along) - 1.f;
    }
    return h.Over(f.p, 0.6f) && std::fabs(f.footY - h.top.y) < 0.6f;
  };
  for (int i = here_; i < n; ++i)
    if (on(i)) {
      here_ = i;
      next_ = std::min(i + 1, n - 1);
      return;
    }
  for (int i = 0; i < here_; ++i)
    if (on(i)) {
      here_ = i;
      next_ = std::min(i + 1, n - 1);
      return;
    }
}

// ---------------------------------------------------------------- where to land

float Autopilot::PartnerSide(size_t i) const {
  const Hop& h = course_.hops[i];
  if (h.kind != HopKind::Ramp || i + 1 >= course_.hops.size()) return 0.f;
  const Hop& n = course_.hops[i + 1];
  if (n.kind != HopKind::Ramp) return 0.f;
  const Vec3 start = n.RampPoint(1.f, -n.halfLength, 0.f);
  const float across = glm::dot(start - h.top, h.right);
  if (h.RampAlong(start) >= h.halfLength - 2.f || std::fabs(across) <= h.halfX) return 0.f;
  return across < 0.f ? -1.f : 1.f;
}

float Autopilot::RampFace(size_t i, const Vec3& p) const {
  // Beside a partner, the face that looks at it is the one ridden, to cross over onto the other.
  const float partner = PartnerSide(i);
  return partner != 0.f ? partner : course_.hops[i].RampSide(p);
}

Autopilot::Aim Autopilot::AimAt(size_t i, const View& f, const Vec3& p, float ahead) const {
  const Hop& h = course_.hops[i];
  Aim a;
  switch (h.kind) {
    case HopKind::Ramp: {
      // The face on the side we come from. Short of the ramp's start: the start of that face, far
      // enough down it that the body is still above the face when it comes over the ramp's end.
      // On it: a little way along the middle of the face.
      const float along = h.RampAlong(p);
      const float side = RampFace(i, p);
      a.tolerance = 3.f;
      if (along < -h.halfLength + 1.f) {
        const float toStart = -h.halfLength - along;
        const int steps = f.hs > 0.5f ? static_cast<int>(toStart / (f.hs * f.tune.dt)) : 0;
        const float footAt = HeightAfter(f.tune, f.footY + (p.y - f.p.y), f.v.y, steps);
        const float foot = h.FootAt(-h.halfLength);  // the ramp's base at its start
        const float high = std::max(0.1f, h.RidgeAt(-h.halfLength) - foot);
        const float across = std::clamp(1.f - (footAt - foot - 0.4f) / high, 0.5f, 0.9f);
        // Close to the start the aim runs on ahead along the face: a point at its very start swings
        // round beside the body as it comes near, and turns it into the ramp's end or over the ridge.
        const float lead = std::max(6.f, f.hs * 0.35f);
        a.point = h.RampPoint(side, std::min(std::max(-h.halfLength + 1.5f, along + lead), h.halfLength - 3.f), across);
        return a;
      }
      a.point = h.RampPoint(side, std::clamp(along + std::max(6.f, f.hs * 0.5f), -h.halfLength + 3.f,
                                             h.halfLength - 3.f));
      return a;
    }
    case HopKind::Moving:
      a.point = tracks_[i].seen() ? tracks_[i].Predict(ahead) : h.top;
      break;
    case HopKind::Teleporter:
      // A tall one is run into: aim at its foot. A low one is landed on.
      a.point = h.top;
      if (h.height > 1.5f) a.point.y = h.top.y - h.height + 0.2f;
      a.tolerance = h.Extent(FlatDir(p, a.point)) + 0.3f;
      return a;
    default:
      a.point = h.top;
      break;
  }
  // The body must come down with its middle over the top, clear of the edge.
  a.tolerance = std::max(0.25f, h.Extent(FlatDir(p, a.point)) - 0.5f);
  return a;
}

int Autopilot::StepsOnto(size_t i, const View& f, const Vec3& from, float footY, float vy, float ahead,
                         Aim& aim) const {
  aim = AimAt(i, f, from, ahead);
  int n = StepsToLand(f.tune, footY - aim.point.y, vy);
  if (course_.hops[i].kind == HopKind::Moving)
    for (int k = 0; k < 2 && n > 0; ++k) {
      aim = AimAt(i, f, from, ahead + static_cast<float>(n) * f.tune.dt);
      n = StepsToLand(f.tune, footY - aim.point.y, vy);
    }
  return n;
}

float Autopilot::TakeoffVy(const Hop& h, const View& f) const {
  if (h.kind != HopKind::Pad) return f.tune.jumpSpeed;
  return h.launchUncapped || f.tune.upCap <= 0.f ? h.launch : std::min(h.launch, f.tune.upCap);
}

void Autopilot::LandingWish(size_t i, const View& f, HopGoal& g) const {
  g.landSpeed = g.landWeight = 0.f;
  g.landMin = 0.f;
  g.landMax = 1e9f;
  if (i + 1 >= course_.hops.size()) return;
  const Hop& t = course_.hops[i];
  const Hop& n = course_.hops[i + 1];
  if (t.kind == HopKind::Ramp || n.kind == HopKind::Ramp || t.kind == HopKind::Teleporter) return;
  // The bend there is turned on landing, where it adds no speed.
  TakeoffWish(f, t.top, FlatDir(t.top, n.top), TakeoffVy(t, f), i + 1, g);
}

void Autopilot::TakeoffWish(const View& f, const Vec3& from, const Vec3& arriving, float vy, size_t to,
                            HopGoal& g) const {
  const Hop& n = course_.hops[to];
  const Vec3 at = n.kind == HopKind::Moving && tracks_[to].seen() ? tracks_[to].last() : n.top;
  const int steps = StepsToLand(f.tune, from.y - at.y, vy);
  if (steps <= 0) return;
  const float d = Horizontal(at - from);
  // The bend there: its turn folds into speed the hop must shed too.
  const float bend = std::acos(std::clamp(glm::dot(arriving, FlatDir(from, at)), -1.f, 1.f)) * 180.f / kPi;
  const float slack = std::max(0.25f, n.Extent(FlatDir(from, at)) - 0.5f);
  // The hop needs speed it cannot make up in its own flight: bring it in. Nor may it come in
  // faster than it can shed before its landing.
  g.landMin = SpeedNeeded(f.tune, d - 0.5f * slack, steps, f.cap);
  g.landMax = SpeedAllowed(f.tune, d + 0.25f * slack, steps, bend);
  const float cruise = d / (static_cast<float>(steps) * f.tune.dt);
  g.landSpeed = std::clamp(cruise, g.landMin * 1.05f, std::max(g.landMin * 1.05f, g.landMax * 0.95f));
  g.landSpeed = std::min(g.landSpeed, f.cap);
  g.landWeight = 0.3f;
}

float Autopilot::RoomAhead(const Hop& h, const Vec3& p, const Vec3& dir) {
  if (h.kind == HopKind::Ramp) return 0.f;
  float room = 1e9f;
  const Vec3 d = p - h.top;
  for (const auto& [axis, half] : {std::pair{h.axis, h.halfZ - 0.6f}, std::pair{h.right, h.halfX - 0.6f}}) {
    const float q = glm::dot(d, axis), s = glm::dot(dir, axis);
    if (std::fabs(s) < 1e-4f) {
      if (std::fabs(q) > half) return 0.f;
      continue;
    }
    room = std::min(room, ((s > 0.f ? half : -half) - q) / s);
  }
  return std::max(0.f, room);
}

bool Autopilot::GateShut(const Hop& h, const Vec3& from, const Vec3& to, float footY, float apex) const {
  // The band the body sweeps on the way: from the feet to a head's height over the top of a jump.
  const float lowY = std::min(footY, to.y) - 0.2f;
  const float highY = std::max(footY, to.y) + apex + 2.5f;
  for (const Ref<Collider>& wall : h.gate) {
    if (!wall || !wall->enabled() || !wall->gameObject().activeInHierarchy()) continue;
    Vec3 lo, hi;
    wall->GetBounds(lo, hi);
    if (hi.y < lowY || lo.y > highY) continue;
    lo -= Vec3(0.7f, 0.f, 0.7f);
    hi += Vec3(0.7f, 0.f, 0.7f);
    // The flat segment from `from` to `to` against the wall's footprint.
    float t0 = 0.f, t1 = 1.f;
    bool miss = false;
    for (int k : {0, 2}) {
      const float o = from[k], d = to[k] - from[k];
      if (std::fabs(d) < 1e-6f) {
        if (o < lo[k] || o > hi[k]) miss = true;
        continue;
      }
      float a = (lo[k] - o) / d, b = (hi[k] - o) / d;
      if (a > b) std::swap(a, b);
      t0 = std::max(t0, a);
      t1 = std::min(t1, b);
    }
    if (!miss && t0 <= t1) return true;
  }
  return false;
}

bool Autopilot::Blocked(size_t i, const View& f, const Vec3& from, float footY, float speed, float delay) const {
  const Hop& h = course_.hops[i];
  const float apex = f.tune.jumpSpeed * f.tune.jumpSpeed / (2.f * std::max(0.1f, f.tune.gravity));
  if (!h.gate.empty() && GateShut(h, from, AimAt(i, f, from, delay).point, footY, apex)) return true;
  if (h.kind != HopKind::Moving) return false;
  // A moving platform: wait until a jump now comes down on it. Until its loop is known only a still
  // one is trusted.
  const MotionTrack& track = tracks_[i];
  if (!track.seen()) return true;
  if (!track.knowsLoop() && glm::length(track.velocity()) > 0.05f) return true;
  Aim aim;
  const int n = StepsOnto(i, f, from, footY, f.tune.jumpSpeed, delay, aim);
  if (n <= 0) return true;
  // It is ridden: caught at no more than a walk's pace, so the landing stops on it.
  const float d = Horizontal(aim.point - from);
  return d > FarthestHop(f.tune, speed, n, 1.5f * f.tune.walkMax) - 0.3f ||
         d < ShortestHop(f.tune, speed, n) - aim.tolerance;
}

// ---------------------------------------------------------------- the hopper

Autopilot::Decision Autopilot::HopStyle(const View& f) {
  const Hop& here = course_.hops[static_cast<size_t>(here_)];
  if (f.grounded) {
    if (here.kind == HopKind::Ramp) return OnRamp(f);
    return OnGround(f);
  }
  return InAir(f);
}

Autopilot::Decision Autopilot::OnGround(const View& f) {
  runUp_ = false;
  landingTurn_ = false;
  Decision d;
  const size_t i = static_cast<size_t>(next_);
  const Hop& here = course_.hops[static_cast<size_t>(here_)];
  const float delay = kJumpDelaySteps * f.tune.dt;
  Aim aim;
  const int n = StepsOnto(i, f, f.p, f.footY, f.tune.jumpSpeed, delay, aim);
  const float dist = Horizontal(aim.point - f.p);
  d.steer = dist > 0.5f;
  d.yaw = Bearing(f.p, aim.point);
  // A turn reaches the view a frame later: after a jump that is already in the air, where it folds
  // into speed, so it is kept to what the flight plans for.
  d.steerRate = kAirSteer;
  if (Blocked(i, f, f.p, f.footY, f.hs, delay)) {
    // Held up: wait facing the way on, at the edge it is taken from (a platform that moves carries
    // the player already).
    d.jump = false;
    d.fwd = here.kind == HopKind::Platform && RoomAhead(here, f.p, FlatDir(f.p, aim.point)) > 1.f && f.hs < 2.5f;
    return d;
  }
  // Facing well off the way on (put down by a teleporter, stopped for a wait): turn round here,
  // where it is free, before jumping.
  // Not jumping on from a landing: the turn is made here (the view reaches it before the jump does).
  if (!jumpHeld_) d.steerRate = kGroundSteer;
  if (!jumpHeld_ && d.steer && std::fabs(WrapDegrees(d.yaw - (f.yaw + pendingTurn_ - weaveOffset_))) > kGroundSteer) {
    d.jump = false;
    return d;
  }
  // Too fast to come down on it: brake on the ground first (letting go of the throttle stops a
  // player within a few steps), facing it, so the jump needs no turn.
  if (n > 0 && f.hs > 1.02f * SpeedAllowed(f.tune, dist + 0.5f * aim.tolerance, n) && here.kind != HopKind::Moving &&
      !here.trap) {
    d.fwd = d.jump = false;
    return d;
  }
  if (n > 0 && dist <= FarthestHop(f.tune, f.hs, n, f.cap) + 0.5f * aim.tolerance) {
    d.jump = true;
    return d;
  }
  // Riding a moving platform: it brings the next hop nearer; stand on it until then.
  if (here.kind == HopKind::Moving) {
    d.fwd = d.jump = false;
    return d;
  }
  // Too far for the speed there is. A hop that lands further along this platform brings speed in:
  // the furthest one that comes down with what the hop from there takes. Without room for one, run
  // to the edge and go from there.
  const Vec3 dir = FlatDir(f.p, aim.point);
  const float room = RoomAhead(here, f.p, dir);
  const int flat = StepsToLand(f.tune, 0.f, f.tune.jumpSpeed);
  if (here.kind == HopKind::Platform && room >= 4.f && flat > 0) {
    float chosen = -1.f;
    for (float span = room - 1.f; span >= 3.f && chosen < 0.f; span -= 1.f) {
      HopGoal g;
      TakeoffWish(f, f.p + dir * span, dir, f.tune.jumpSpeed, i, g);
      g.distance = span;
      g.steps = flat;
      g.tolerance = 1.f;
      g.landWeight = 1.f;
      g.speedCap = f.cap;
      const HopPlan plan = PlanHop(f.tune, f.hs, g);
      if (plan.reaches && plan.landSpeed >= 0.95f * g.landMin && plan.landSpeed <= g.landMax) {
        chosen = span;
        runUpGoal_ = g;
      }
    }
    if (chosen < 0.f) {
      // None fits: as near the edge as a hard hop reaches, with what speed it brings.
      chosen = std::min(room - 1.f, 0.95f * FarthestHop(f.tune, f.hs, flat, f.cap));
      runUpGoal_ = HopGoal{};
      TakeoffWish(f, f.p + dir * chosen, dir, f.tune.jumpSpeed, i, runUpGoal_);
    }
    runUp_ = true;
    runUpAim_ = f.p + dir * chosen;
    runUpAim_.y = here.top.y;
    runUpGoal_.landWeight = 1.f;
    runUpGoal_.tolerance = 1.f;
    d.jump = true;
    return d;
  }
  d.jump = room < 0.3f + f.hs * 0.06f;
  return d;
}

Autopilot::Decision Autopilot::InAir(const View& f) {
  Decision d;
  d.jump = true;
  d.steerRate = kAirSteer;
  HopGoal g;
  g.speedCap = f.cap;
  const float base = f.yaw + pendingTurn_ - weaveOffset_;
  if (runUp_) {
    const float aimY = course_.hops[static_cast<size_t>(here_)].top.y;
    g.steps = StepsToLand(f.tune, f.footY - aimY, f.v.y);
    g.distance = Horizontal(runUpAim_ - f.p);
    g.tolerance = runUpGoal_.tolerance;
    g.landSpeed = runUpGoal_.landSpeed;
    g.landWeight = runUpGoal_.landWeight;
    g.landMin = runUpGoal_.landMin;
    g.landMax = runUpGoal_.landMax;
    d.yaw = Bearing(f.p, runUpAim_);
    d.steer = g.distance > 1.f;
    g.turnLeft = (d.steer ? std::fabs(WrapDegrees(d.yaw - base)) : 0.f) + std::fabs(weaveOffset_) + std::fabs(pendingTurn_);
    if (g.steps > 0) {
      const HopPlan plan = PlanHop(f.tune, f.hs, g);
      d.fwd = plan.throttle || g.steps <= 2;
      d.weave = plan.weave;
      d.steerRate = plan.steerRate;
    }
    return d;
  }
  const int count = static_cast<int>(course_.hops.size());
  // A pad threw us: what comes after it is next.
  {
    const Hop& t = course_.hops[static_cast<size_t>(next_)];
    if (t.kind == HopKind::Pad && t.Over(f.p, 1.f) && f.v.y > std::max(f.tune.jumpSpeed + 0.5f, 0.5f * t.launch) &&
        next_ + 1 < count) {
      here_ = next_;
      ++next_;
    }
  }
  size_t i = static_cast<size_t>(next_);
  // Off a ramp short of its end (a bump, a jump): back down onto it.
  const Hop& here = course_.hops[static_cast<size_t>(here_)];
  // (Not off a ramp whose partner of a V is next: the crossing onto it leaves the ramp short of its end.)
  if (here.kind == HopKind::Ramp && here_ != next_ && here.RampAlong(f.p) < here.halfLength - 2.f &&
      PartnerSide(static_cast<size_t>(here_)) == 0.f)
    i = static_cast<size_t>(here_);
  Flight fl = PlanFlight(i, f, base);
  // This flight cannot come down on its hop (too fast to shed the speed, or past it): the one after
  // may be in reach instead, flying over this one.
  if (!fl.reaches && i == static_cast<size_t>(next_) && i + 1 < course_.hops.size() &&
      course_.hops[i].kind == HopKind::Platform && course_.hops[i].gate.empty() &&
      course_.hops[i + 1].kind != HopKind::Ramp && course_.hops[i + 1].kind != HopKind::Teleporter &&
      course_.hops[i + 1].gate.empty()) {
    Flight on = PlanFlight(i + 1, f, base);
    if (on.fits) {
      ++next_;
      i = static_cast<size_t>(next_);
      fl = on;
    }
  }
  // Still out of reach, just off a platform that runs on toward it (a runway before a long gap):
  // a hop along it first, coming down near its far end with the speed the long one wants.
  if (wasGrounded_ && !fl.reaches && fl.steps > 0 && here.kind == HopKind::Platform && here.Over(f.p, 0.f)) {
    const Aim at = AimAt(i, f, f.p, 0.f);
    const Vec3 dir = FlatDir(f.p, at.point);
    const float room = RoomAhead(here, f.p, dir);
    const bool tooFar = FarthestHop(f.tune, f.hs, fl.steps, f.cap) < Horizontal(at.point - f.p) - at.tolerance;
    if (tooFar && room >= 3.f) {
      runUp_ = true;
      runUpAim_ = f.p + dir * (room - 1.f);
      runUpAim_.y = here.top.y;
      runUpGoal_ = HopGoal{};
      TakeoffWish(f, runUpAim_, dir, f.tune.jumpSpeed, i, runUpGoal_);
      runUpGoal_.landWeight = 1.f;
      runUpGoal_.tolerance = 1.f;
      return InAir(f);
    }
  }
  d.yaw = fl.yaw;
  d.steer = fl.steer;
  d.jump = fl.jump;
  // The turn on landing is on its way: nothing more until the body is down. (The feet may dip
  // below the top a step before the ground check finds it, where no flight is planned any more: a
  // steer there would turn back against the turn on its way.)
  if (landingTurn_ && !LandsNextStep(f, i)) {
    d.steer = false;
    d.weave = 0.f;
  }
  if (fl.steps <= 0) return d;  // it cannot get up there: head for it with what speed there is
  d.fwd = fl.plan.throttle || fl.steps <= 2;
  d.weave = fl.plan.weave;
  d.steerRate = fl.plan.steerRate;
  // A small bend to the hop after this one, asked for now, comes in the very step the body lands,
  // when the velocity turns with the view and nothing folds into speed (a step off, it folds in,
  // which a small bend can bear). A hop that wants the speed leaves the bend to the air.
  // The steps before that the finger is made ready for it: a turn that would run out of the band
  // the finger drags in is lost, and the jump, already on its way, goes off the old way.
  const HopKind kind = course_.hops[i].kind;
  const int toGround = StepsToGround(f, i);
  if (toGround >= 1 && toGround <= kJumpDelaySteps && fl.jump && i + 1 < course_.hops.size() &&
      (kind == HopKind::Platform || kind == HopKind::Moving)) {
    const float bend = BendAfter(i, f, base, fl.steps);
    HopGoal after;
    LandingWish(i, f, after);
    if (std::fabs(bend) > 2.f && std::fabs(bend) <= LandingTurnMost() && fl.plan.landSpeed >= after.landMin) {
      if (toGround > 1) {
        d.ready = bend;
      } else {
        d.yaw = base + bend;
        d.steer = true;
        d.steerRate = 180.f;
        d.weave = 0.f;
        d.whole = true;
        landingTurn_ = true;
      }
    }
  }
  return d;
}

int Autopilot::StepsToGround(const View& f, size_t i) const {
  // The ground check of a step finds ground within a hair under the feet, where the step starts.
  const float reach = f.c->advancedSettings.groundCheckDistance;
  const float above = f.footY - AimAt(i, f, f.p, 0.f).point.y;
  if (above <= reach) return 0;
  float vy = f.v.y;
  for (int k = 1; k < 1000; ++k) {
    vy -= f.tune.gravity * f.tune.dt;
    if (vy < 0.f && HeightAfter(f.tune, above, f.v.y, k) <= reach) return k;
  }
  return -1;
}

bool Autopilot::LandsNextStep(const View& f, size_t i) const { return StepsToGround(f, i) == 1; }

float Autopilot::LandingTurnMost() const {
  // The weave's swing comes back in the same drag: a few degrees are kept for it.
  return std::min(kLandingTurn, MostTurnAtOnce() - 4.f);
}

float Autopilot::BendAfter(size_t i, const View& f, float base, int steps) const {
  if (i + 1 >= course_.hops.size()) return 0.f;
  const Vec3 facing(std::sin(base * kPi / 180.f), 0.f, std::cos(base * kPi / 180.f));
  const Vec3 landing = f.p + facing * (f.hs * static_cast<float>(std::max(steps, 0)) * f.tune.dt);
  return WrapDegrees(Bearing(landing, AimAt(i + 1, f, landing, 0.f).point) - base);
}

Autopilot::Flight Autopilot::PlanFlight(size_t i, const View& f, float base) const {
  Flight fl;
  Aim aim;
  fl.steps = StepsOnto(i, f, f.p, f.footY, f.v.y, 0.f, aim);
  HopGoal g;
  g.speedCap = f.cap;
  LandingWish(i, f, g);
  // A runway: a long platform whose next hop is out of reach from its middle. It is hopped along,
  // so it is landed on near its start, with the speed a hop along it takes.
  const Hop& t = course_.hops[i];
  if (t.kind == HopKind::Platform && i + 1 < course_.hops.size() && g.landMin > f.cap) {
    const Vec3 dir = FlatDir(f.p, t.top);
    const float extent = t.Extent(dir);
    if (extent >= 3.f) {
      aim.point = t.top - dir * (extent - 1.5f);
      aim.tolerance = 1.f;
      const int along = StepsToLand(f.tune, 0.f, f.tune.jumpSpeed);
      const float run = 2.f * extent - 2.5f;
      g.landMin = 0.f;
      g.landMax = SpeedAllowed(f.tune, run, along);
      g.landSpeed = std::min(g.landMax, f.cap);
      g.landWeight = 0.3f;
    }
  }
  fl.yaw = Bearing(f.p, aim.point);
  const float err = std::fabs(WrapDegrees(fl.yaw - base));
  // Along the way we go: an aim behind is a negative distance, which no plan covers.
  float dist = Horizontal(aim.point - f.p);
  if (err >= 90.f) dist *= std::cos(err * kPi / 180.f);
  // Over the aim, or past it: hold the heading. The bearing swings wildly over the aim, and a turn
  // round in the air folds into speed that throws every landing away.
  fl.steer = dist > std::max(0.8f, 0.5f * aim.tolerance) && (err < 90.f || f.hs < f.tune.walkMax);
  // The hop after this one is held up (a shut gate, a moving platform out of reach), or this is a
  // moving platform (ride it until the next hop is in reach): come down slow enough to stop on it,
  // and do not jump on.
  const float landAt = static_cast<float>(std::max(fl.steps, 0)) * f.tune.dt;
  const bool ride = course_.hops[i].kind == HopKind::Moving;
  if (ride || (i + 1 < course_.hops.size() && course_.hops[i].kind != HopKind::Ramp &&
               Blocked(i + 1, f, aim.point, aim.point.y, g.landSpeed, landAt + kJumpDelaySteps * f.tune.dt))) {
    g.landSpeed = 0.f;
    g.landWeight = 2.f;
    g.landMin = 0.f;
    g.landMax = 1e9f;
    fl.jump = false;
  }
  if (i + 1 >= course_.hops.size()) fl.jump = false;                 // the finish
  if (course_.hops[i].kind == HopKind::Ramp) fl.jump = false;        // a ramp is ridden
  // A pad throws on contact. A jump held onto it can leave first: the ground check finds the pad a
  // hair before the body touches it.
  if (course_.hops[i].kind == HopKind::Pad) fl.jump = false;
  const float landMax = g.landMax;
  if (fl.steps <= 0) return fl;
  g.distance = dist;
  g.steps = fl.steps;
  g.tolerance = aim.tolerance;
  if (course_.hops[i].kind == HopKind::Ramp) {
    // A ramp is aimed at where its face starts; coming down anywhere further along it will do.
    const Hop& r = course_.hops[i];
    g.tolerance = 1.f;
    g.beyond = std::max(0.f, r.halfLength - r.RampAlong(aim.point) - 2.f);
  }
  // Every degree still to turn folds into speed: the line, the weave's way back, the turn on its way.
  g.turnLeft = (fl.steer ? err : 0.f) + std::fabs(weaveOffset_) + std::fabs(pendingTurn_);
  fl.plan = PlanHop(f.tune, f.hs, g);
  // A ramp is come down on where it lies, moving along it: the turn onto its line is made at once,
  // before the body is over it.
  if (course_.hops[i].kind == HopKind::Ramp && fl.steer && err > 10.f)
    fl.plan.steerRate = std::max(fl.plan.steerRate, SteerRates().back());
  // Coming down faster than the next hop can shed in its flight, or with a bend to make that would
  // fold in more speed than that: stop on this one, brake and turn there (a trap's platform is never
  // stopped on; a pad or a moving platform throws or carries on).
  if (fl.jump && t.kind == HopKind::Platform && !t.trap && i + 1 < course_.hops.size()) {
    const float bend = std::fabs(BendAfter(i, f, base, fl.steps));
    float after = fl.plan.landSpeed;
    // A bend not turned on landing is turned in the air after the jump, as fast as the view turns
    // (the fastest turn folds least), every step of it folding in.
    for (float left = bend > LandingTurnMost() ? bend : 0.f; left > 0.f; left -= SteerRates().back())
      after = NextAirSpeed(f.tune, after, {true, std::min(left, SteerRates().back())});
    if (after > landMax) fl.jump = false;
  }
  // Past the aim and beyond the hop's far side the flight is lost whatever the plan says.
  fl.reaches = fl.plan.reaches;
  // ...and with a speed the hop after it can take.
  fl.fits = fl.reaches && fl.plan.landSpeed >= 0.9f * g.landMin && fl.plan.landSpeed <= 1.05f * g.landMax;
  return fl;
}

Autopilot::Decision Autopilot::OnRamp(const View& f) {
  Decision d;
  d.steer = true;
  d.steerRate = 10.f;
  const Hop& r = course_.hops[static_cast<size_t>(here_)];
  const float along = r.RampAlong(f.p);
  const float side = r.RampSide(f.p);
  // Ride the face we are on, looking a little way along it and holding into the slope. Near its end,
  // line up for what comes next, but only with a turn down the face: one toward the ridge climbs
  // the face and throws the rider off over it, so that turn waits for the air.
  const float left = r.halfLength - along;
  d.yaw = left > 3.f ? Bearing(f.p, r.RampPoint(side, along + 6.f)) : std::atan2(r.axis.x, r.axis.z) * 180.f / kPi;
  if (here_ == next_ || left > std::max(4.f, f.hs * 0.3f)) return d;
  const size_t i = static_cast<size_t>(next_);
  Aim aim;
  const int n = StepsOnto(i, f, f.p, f.footY, 0.f, 0.f, aim);
  if (glm::dot(aim.point - f.p, r.right) * side > 0.f) d.yaw = Bearing(f.p, aim.point);
  if (left > std::max(1.f, f.hs * 0.1f)) return d;
  // Leaving the end: rolling off must reach what is next; when the drop alone is too short, jump.
  const float dist = Horizontal(aim.point - f.p);
  if (n <= 0 || (course_.hops[i].kind != HopKind::Ramp &&
                 dist > FarthestHop(f.tune, f.hs, n, std::max(f.cap, f.hs)) - 1.f))
    d.jump = true;
  return d;
}

// ---------------------------------------------------------------- throttle only

Autopilot::Decision Autopilot::ThrottleStyle(const View& f) {
  Decision d;
  d.fwd = true;
  d.jump = true;
  d.steerRate = 180.f;
  const size_t i = static_cast<size_t>(next_);
  const Aim aim = AimAt(i, f, f.p, 0.f);
  d.yaw = Bearing(f.p, aim.point);
  const float dist = Horizontal(aim.point - f.p);
  if (f.grounded) {
    // Turn while the body is down, and jump once the view is round: the turn lands a frame later,
    // which must still be a frame on the ground.
    const float err = WrapDegrees(d.yaw - (f.yaw + pendingTurn_));
    if (std::fabs(err) > 1.5f && dist > 0.8f) {
      d.steer = true;
      d.jump = false;
    }
    return d;
  }
  // In the air nothing turns. About to land where the next hop wants another heading: stay down on
  // landing so the turn is made on the ground.
  const int n = StepsToLand(f.tune, f.footY - aim.point.y, f.v.y);
  if (n >= 0 && n <= kJumpDelaySteps + 2 && i + 1 < course_.hops.size()) {
    const Vec3 facing(std::sin(f.yaw * kPi / 180.f), 0.f, std::cos(f.yaw * kPi / 180.f));
    const Vec3 landing = f.p + facing * (f.hs * static_cast<float>(n) * f.tune.dt);
    const Aim after = AimAt(i + 1, f, landing, static_cast<float>(n) * f.tune.dt);
    if (std::fabs(WrapDegrees(Bearing(landing, after.point) - f.yaw)) > 1.5f) d.jump = false;
  }
  return d;
}

}  // namespace vn::app
