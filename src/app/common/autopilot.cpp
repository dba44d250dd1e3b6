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
#include "session/score_collision.h"
#include "state/game_state.h"

namespace vn::app {

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kFinger = 7;
constexpr int kTapFinger = 9;
// How long the bot watches a tutorial video before it closes it.
constexpr float kWatchSeconds = 1.5f;

float Horizontal(const Vec3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

float WrapDegrees(float a) {
  while (a > 180.f) a -= 360.f;
  while (a < -180.f) a += 360.f;
  return a;
}

// Time until a body at height `y` rising at `vy` comes down to `floor`; 0 when it never gets there
// (it is already below and falling away).
float TimeToFloor(float y, float vy, float floor, float g) {
  const float disc = vy * vy + 2.f * g * (y - floor);
  if (disc < 0.f || g <= 0.f) return 0.f;
  return std::max(0.f, (vy + std::sqrt(disc)) / g);
}

}  // namespace

bool Autopilot::FindCourse(const Vec3& from) {
  // The course is the platform group nearest to the player; its children are the hops in order.
  GameObject* best = nullptr;
  float bestD = 1e30f;
  for (GameObject* g : engine_.FindGameObjectsWithTag("kutular")) {
    for (Transform* ch : g->transform().children()) {
      const float d = glm::length(ch->position() - from);
      if (d < bestD) bestD = d, best = g;
    }
  }
  if (!best) return false;
  course_.clear();
  for (Transform* platform : best->transform().children()) {
    // A platform built of parts (a mover: its deck and its catcher) is landed on at its scoring deck.
    Transform* ch = platform;
    if (!ch->gameObject().GetComponent<Collider>())
      for (Transform* part : platform->children())
        if (part->gameObject().GetComponent<ScoreCollision>() && part->gameObject().GetComponent<BoxCollider>()) {
          ch = part;
          break;
        }
    GameObject& o = ch->gameObject();
    Target t;
    const Quat r = ch->rotation();
    t.axis = r * Vec3(0, 0, 1);
    t.axis.y = 0.f;
    t.axis = glm::length(t.axis) > 0.f ? glm::normalize(t.axis) : Vec3(0, 0, 1);
    if (auto* box = o.GetComponent<BoxCollider>()) {
      t.top = ch->position() + Vec3(0, box->size.y / 2.f, 0);
      t.half = std::min(box->size.x, box->size.z) / 2.f;
      t.halfLength = box->size.z / 2.f;
    } else if (auto* cc = o.GetComponent<ConvexCollider>()) {
      // A surf ramp: a wedge along its z axis. It is ridden on a face, halfway up.
      float hi = -1e30f, wide = 0.f, zmin = 1e30f, zmax = -1e30f;
      for (const Vec3& q : cc->points) {
        hi = std::max(hi, q.y), wide = std::max(wide, std::fabs(q.x));
        zmin = std::min(zmin, q.z), zmax = std::max(zmax, q.z);
      }
      t.top = ch->position() + Vec3(0, hi * 0.5f, 0);
      Vec3 right = r * Vec3(1, 0, 0);
      right.y = 0.f;
      t.side = (glm::length(right) > 0.f ? glm::normalize(right) : Vec3(1, 0, 0)) * (wide * 0.5f);
      t.ramp = true;
      t.half = wide;
      t.halfLength = (zmax - zmin) / 2.f;
      t.ridge = ch->position().y + hi;
    } else {
      continue;
    }
    course_.push_back(t);
  }
  // The first platform is the run-up: short hops along it build speed before the first gap.
  if (!course_.empty() && !course_[0].ramp && course_[0].halfLength > 4.f) {
    const Target pad = course_[0];
    const float start = glm::dot(from - pad.top, pad.axis);  // where the player stands along it
    std::vector<Target> hops;
    for (float along = start + 4.f; along <= pad.halfLength - 2.f; along += 4.f) {
      Target t = pad;
      t.top += pad.axis * along;
      t.half = t.halfLength = 1.5f;
      hops.push_back(t);
    }
    course_.insert(course_.begin() + 1, hops.begin(), hops.end());
  }
  // The finish stands on the last pad; nothing after it.
  next_ = 1;
  log::Info("autopilot: course '{}' with {} hops", best->name, course_.size());
  return course_.size() >= 2;
}

Vec3 Autopilot::AimPoint(const Vec3& p) const {
  // Riding a ramp: keep to its face until near its end, then look for the next one.
  const Target& here = course_[static_cast<size_t>(next_ - 1)];
  if (here.ramp) {
    const float along = glm::dot(p - here.top, here.axis);
    if (along < here.halfLength - 4.f) return RampPoint(here, p, along + 6.f);
  }
  const Target& t = course_[static_cast<size_t>(next_)];
  if (!t.ramp) return t.top;
  return RampPoint(t, p, glm::dot(p - t.top, t.axis) + 6.f);
}

// A point on the middle of the ramp's face nearer to `p`, `along` its length from the centre.
Vec3 Autopilot::RampPoint(const Target& t, const Vec3& p, float along) {
  const float a = std::clamp(along, -t.halfLength + 2.f, t.halfLength);
  const float side = glm::dot(p - t.top, t.side) < 0.f ? -1.f : 1.f;
  return t.top + t.axis * a + t.side * side;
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
  lastSteer_ = lastWeave_ = weaveOffset_ = 0.f;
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

void Autopilot::Pump(Input& input, float dt) {
  auto key = [&](KeyCode k, bool& held, bool want) {
    if (held == want) return;
    input.Queue(InputEvent::KeyEvent(k, want));
    held = want;
  };
  if (WatchVideo(input, dt)) return;
  RigidbodyFirstPersonController* c = GameState::playerRigidBody.get();
  if (!keysDown_) {
    keysDown_ = true;
    key(KeyCode::W, fwdHeld_, true);
  }
  if (!c || !c->m_RigidBody || !c->m_Capsule) return;
  const Transform& tr = c->transform();
  const Vec3 p = tr.position();
  const Vec3 v = c->Velocity();
  if (course_.empty() && !FindCourse(p)) return;
  if (course_.size() < 2) return;

  // Back at a start (a fall, a retry): find the hop again from where we stand.
  if (havePos_ && glm::length(p - lastPos_) > 8.f) {
    int nearest = 0;
    float bestD = 1e30f;
    for (size_t i = 0; i < course_.size(); ++i) {
      const float d = glm::length(course_[i].top - p);
      if (d < bestD) bestD = d, nearest = static_cast<int>(i);
    }
    next_ = std::min(nearest + 1, static_cast<int>(course_.size()) - 1);
  }
  lastPos_ = p;
  havePos_ = true;

  const float footOffset = c->m_Capsule->height / 2.f;
  const float footY = p.y - footOffset;
  if (c->Grounded()) {
    for (size_t i = static_cast<size_t>(next_); i < course_.size(); ++i) {
      const Target& t = course_[i];
      const Vec3 d = p - t.top;
      // On a ramp: over its face and below its ridge. On a platform: near its top.
      const bool on = t.ramp ? std::fabs(glm::dot(d, t.axis)) < t.halfLength + 0.5f &&
                                   std::fabs(glm::dot(d, glm::normalize(t.side))) < t.half + 0.5f &&
                                   footY < t.ridge + 0.2f
                             : Horizontal(d) < t.half + 1.1f && std::fabs(footY - t.top.y) < 1.5f;
      if (on) {
        next_ = std::min(static_cast<int>(i) + 1, static_cast<int>(course_.size()) - 1);
        break;
      }
    }
  }
  const Target& target = course_[static_cast<size_t>(next_)];
  const Target& here = course_[static_cast<size_t>(next_ - 1)];
  const Vec3 aim = AimPoint(p);
  const float dist = Horizontal(aim - p);
  const float hs = Horizontal(v);
  const float g = std::fabs(engine_.physics().gravity().y);
  const float yaw = tr.yaw();
  const Vec3 facing(std::sin(yaw * kPi / 180.f), 0.f, std::cos(yaw * kPi / 180.f));
  auto bearing = [](const Vec3& from, const Vec3& at) {
    return std::atan2(at.x - from.x, at.z - from.z) * 180.f / kPi;
  };
  const float headingErr = WrapDegrees(bearing(p, aim) - yaw);

  // The vertical speed of a jump, learnt from the first one.
  if (!c->Grounded() && v.y > 0.5f && !sawTakeoff_) {
    sawTakeoff_ = true;
    jumpSpeed_ = std::max(jumpSpeed_, v.y);
  }
  if (c->Grounded()) sawTakeoff_ = false;

  bool wantFwd = true, wantJump = false;
  float weave = 0.f, maxTurn = 12.f, air = 0.f, needed = 0.f;
  if (c->Grounded()) {
    // On the ground: turning is free (the velocity turns with the view), so line up and set the
    // speed here, then jump.
    air = TimeToFloor(footY, jumpSpeed_, target.top.y, g);
    needed = air > 0.f ? dist / air : 1e9f;
    const float margin = std::max(0.4f, target.half * 0.5f) / std::max(air, 0.2f);
    const bool tooFast = hs > needed + margin;
    const bool aligned = std::fabs(headingErr) < 4.f;
    // Where this platform ends along the way we are going.
    const float out = glm::dot(p - here.top, facing);
    const bool atEdge = !here.ramp && out > here.half - 0.3f - hs * 0.04f && hs > 1.f;
    wantFwd = !tooFast;
    wantJump = (aligned && !tooFast) || atEdge;
    if (here.ramp) wantFwd = true, wantJump = false;  // riding a face: stay on it
  } else {
    air = TimeToFloor(footY, v.y, target.top.y, g);
    needed = air > 0.f ? dist / air : 1e9f;
    // Sailing past the target with no way to shed the speed: go for the one after it instead of
    // turning round in the air.
    const size_t skip = static_cast<size_t>(next_) + 1;
    if (!target.ramp && skip < course_.size() && !course_[skip].ramp && std::fabs(headingErr) > 90.f &&
        dist > target.half) {
      ++next_;
      return;  // steer from the new target next frame
    }
    const float deficit = needed - hs;
    const float margin = std::max(0.3f, target.half * 0.4f) / std::max(air, 0.2f);
    if (deficit < -margin) wantFwd = false;  // would overshoot: let go and bleed speed
    // Short of speed: weave across the line, each degree turned folds into forward speed; about ten
    // frames of it make up the shortfall. Late in the hop the estimate runs away and nothing done
    // then still counts, so no weave there.
    if (deficit > 0.f && hs > 0.5f && air > 0.25f)
      weave = std::min(std::log(needed / hs) / 10.f, 0.05f) * 180.f / kPi;
    maxTurn = std::fabs(headingErr) > 8.f ? 4.f : 1.5f;  // in the air every turn adds speed too
    // Hop straight on at the landing only when the next hop needs no lining up or braking.
    const Vec3 land = p + facing * (hs * air);
    const size_t after = std::min(static_cast<size_t>(next_) + 1, course_.size() - 1);
    const Target& then = course_[after];
    const float err2 = WrapDegrees(bearing(land, then.top) - yaw);
    const float air2 = TimeToFloor(target.top.y, jumpSpeed_, then.top.y, g);
    const float need2 = air2 > 0.f ? Horizontal(then.top - land) / air2 : 1e9f;
    wantJump = std::fabs(err2) < 4.f && hs < need2 + std::max(0.4f, then.half * 0.5f) / std::max(air2, 0.2f);
    if (target.ramp || here.ramp) wantJump = false;  // a ramp is ridden, not hopped
  }
  // VELONAUT_AUTOPILOT_TRACE=1 logs what the bot sees and does, frame by frame.
  static const bool trace = std::getenv("VELONAUT_AUTOPILOT_TRACE") != nullptr;
  if (trace)
    log::Info("autopilot next={} p=({:.2f} {:.2f} {:.2f}) v=({:.2f} {:.2f} {:.2f}) ground={} dist={:.2f} air={:.2f} "
              "need={:.2f} hs={:.2f} fwd={} jump={} weave={:.2f} yaw={:.1f} err={:.1f}",
              next_, p.x, p.y, p.z, v.x, v.y, v.z, c->Grounded(), dist, air, needed, hs, wantFwd, wantJump, weave,
              yaw, headingErr);
  key(KeyCode::W, fwdHeld_, wantFwd);
  key(KeyCode::Space, jumpHeld_, wantJump);

  // Turn toward the aim. The view turns a frame after the drag, so the last frame's turn is still
  // to come; the weave's offset is left out of the error, it swings back by itself. Steering stops
  // over the target itself, where the bearing swings wildly.
  float steer = 0.f;
  if (dist > std::max(1.f, target.ramp ? 0.f : target.half * 0.7f)) {
    const float applied = weaveOffset_ - lastWeave_;
    steer = std::clamp(WrapDegrees(headingErr + applied) - lastSteer_, -maxTurn, maxTurn);
  }
  // The weave: two frames one way, four the other, two back, so the heading swings about the line.
  float weaveTurn = 0.f;
  if (weave > 0.f) {
    const int phase = weaveFrame_++ % 8;
    weaveTurn = (phase < 2 || phase >= 6) ? weave : -weave;
  } else {
    weaveFrame_ = 0;
    weaveTurn = std::clamp(-weaveOffset_, -3.f, 3.f);  // straighten out
  }
  weaveOffset_ += weaveTurn;
  lastSteer_ = steer;
  lastWeave_ = weaveTurn;
  const float turn = steer + weaveTurn;

  // Degrees of turn per pixel of drag, as the view turn works them out.
  const int w = input.screenWidth(), h = input.screenHeight();
  if (!inputManager_) inputManager_ = engine_.FindObjectOfType<InputManager>();
  const float inch = inputManager_ ? inputManager_->screenInch : 0.f;
  const float perPixel =
      w > 0 ? (inch * 20.f / 3.f / static_cast<float>(w)) * c->sensMultiplier * Prefs::Sensivity() * 7.f *
                  c->mouseLook.XSensitivity
            : 0.f;
  if (std::fabs(turn) < 0.01f || perPixel <= 0.f) {
    if (touching_) {
      input.Queue(InputEvent::TouchEvent(InputEvent::Kind::TouchUp, fingerId_));
      touching_ = false;
    }
    return;
  }
  const float dx = turn / perPixel;
  const int finger = fingerId_;
  const float lo = w * 0.55f, hi = w * 0.95f;
  if (!touching_ || finger_.x + dx < lo || finger_.x + dx > hi) {
    // Put the finger down where this drag has room; the turn starts next frame.
    if (touching_) input.Queue(InputEvent::TouchEvent(InputEvent::Kind::TouchUp, finger));
    finger_ = Vec2(w * 0.75f, h * 0.5f);
    fingerId_ = fingerId_ == kFinger ? kFinger + 1 : kFinger;  // a fresh finger, so up and down share a frame
    input.Queue(InputEvent::TouchEvent(InputEvent::Kind::TouchDown, fingerId_, finger_));
    touching_ = true;
    return;
  }
  finger_.x += dx;
  input.Queue(InputEvent::TouchEvent(InputEvent::Kind::TouchMove, finger, finger_));
}

}  // namespace vn::app
