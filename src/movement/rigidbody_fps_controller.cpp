/*
 * Turns player input into motion of a rigid body, steering once per frame and applying forces once
 * per physics step. Update rotates the player and samples the jump input. FixedUpdate probes the
 * ground, applies ground or air forces, caps the speed, folds sideways speed into the facing and
 * ends with the strafe slide. Both go through GetInput, which merges the control schemes into one
 * steer and throttle pair. They also feed each other: mag and ag from the physics step decide how
 * RotateView steers, and m_Jump from the frame step starts jumps.
 */
#include "movement/rigidbody_fps_controller.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "movement/buton_manager.h"
#include "movement/hooks.h"
#include "movement/level_fizik.h"
#include "movement/registration.h"
#include "persistence/prefs.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/render.h"
#include "state/game_state.h"

namespace vn {

float RigidbodyFirstPersonController::analog_bunny_mult = 1.5f;

namespace {

const Vec3 kUp{0.f, 1.f, 0.f};

void Show(const Ref<Text>& t, std::string s) {
  if (t) t->text = std::move(s);
}
void Hide(const Ref<Text>& t) {
  if (t) t->gameObject().SetActive(false);
}

// The speedometer's "0." pattern: whole number, halves away from zero. A speed beyond what the
// label holds shows as its largest reading, and one that is not a number as 0: neither may reach
// the conversion to a whole number, which has no answer for them.
constexpr float kSpeedometerMax = 999999.f;
std::string Whole(float v) {
  // NaN has to go first, since std::clamp would hand it back unchanged.
  if (std::isnan(v)) v = 0.f;
  v = std::clamp(v, -kSpeedometerMax, kSpeedometerMax);
  return fmt::format("{}", static_cast<long long>(std::round(v)));
}

}  // namespace

void RigidbodyFirstPersonController::ResetRunStats() {
  max_speed = max_carpan = max_carpan1 = max_carpan2 = max_yfactor = 0.f;
  total_force = total_frame = total_frame_carpan = total_speed = total_carpan = 0.f;
}

void RigidbodyFirstPersonController::Start() {
  GameState::playerRigidBody = this;
  m_RigidBody = GetComponent<Rigidbody>();
  m_Capsule = GetComponent<CapsuleCollider>();
  if (!m_RigidBody || !m_Capsule)
    log::Error("player '{}' needs a Rigidbody and a CapsuleCollider, please report to Quennel", gameObject().name);
  mouseLook.Init(transform(), cam ? &cam->transform() : nullptr);
  if (!DebugMode) {
    Hide(TextBunny);
    Hide(TextBunnyDelta);
    Hide(TextInputX);
  }
  Hide(TextSpeedY);
}

// ---------------------------------------------------------------- frame step

void RigidbodyFirstPersonController::Update() {
  // Comes before the jump test because GetInput, called from here, may switch TapMode on, and that
  // test reads it in the same frame.
  RotateView();
  // The tap scheme jumps continuously, except on surf maps.
  const Input& in = Input::Current();
  m_Jump = (inputData && inputData->jump) || in.GetButton("Jump") || in.GetJoystickButton(0, 0) ||
           (GameState::TapMode && GameState::OyunMode != OyunMode::Surf);
}

// Returns steer in x and throttle in y. Sources apply in rising priority: uinput_x, then a tap
// button, then the analog stick, which replaces both values.
Vec2 RigidbodyFirstPersonController::GetInput() {
  tap_x = ButonManager::GetTapX();
  input_x = uinput_x;
  if (tap_x != 0.f) {
    input_x = tap_x;
    GameState::TapMode = true;
  }
  input_y = 0.f;
  if (inputData && inputData->fwd) input_y = 1.f;
  // Tested after fwd, so back wins when both are held.
  if (inputData && inputData->bck) input_y = -1.f;
  const bool back = inputData && inputData->bck;
  switch (GameState::ControlTypeCache) {
    case ControlTypes::Tap:
    // These schemes walk by themselves: back only stops the player and never reverses.
    case ControlTypes::Autowalk: yy = back ? 0.f : 1.f; break;
    default: yy = input_y; break;
  }
  if (GameState::ControlTypeCache == ControlTypes::Analog && inputData) {
    input_x = inputData->analog_x;
    yy = inputData->analog_y;
  }
  return {input_x, yy};
}

void RigidbodyFirstPersonController::RotateView() {
  // A paused game must leave here, since the nearly-at-rest turn below ignores deltaTime and would
  // keep rotating.
  if (Time::timeScale() == 0.f) return;
  Transform& t = transform();
  const float y0 = t.yaw();
  const Vec2 in = GetInput();
  // Overwrites the field, so a sensMultiplier from the scene counts only on mobile.
  if (!Input::Current().isMobile()) sensMultiplier = 0.25f;
  const float sens = Prefs::Sensivity();
  const float lookX = inputData ? inputData->look_x : 0.f;
  const float lookY = inputData ? inputData->look_y : 0.f;
  mouseLook.mouse_x = sensMultiplier * lookX * sens * 7.f;
  mouseLook.mouse_y = sensMultiplier * lookY * sens * 2.f;
  // The pitch goes to the camera the player sees through, which in third person is that camera;
  // a rig without a main camera pitches its own first-person camera.
  Transform* view = cam ? &cam->transform() : nullptr;
  if (Camera* main = Camera::main()) view = &main->transform();
  mouseLook.LookRotation(t, view);

  const float speed = m_RigidBody ? glm::length(m_RigidBody->velocity()) : 0.f;
  // Steering gain moves with speed from 0.8 toward DonmeHizKatlayici: with 1.2 and a BunnyMaxHiz
  // of 20, a speed of 10 gives Lerp(0.8, 1.2, 0.5) = 1.0. A zero maximum skips the division.
  const float k = Lerp(0.8f, DonmeHizKatlayici, BunnyMaxHiz != 0.f ? speed / BunnyMaxHiz : 1.f);
  // Backing up while still moving forward steers the other way, like a reversing car.
  const float x = (in.y < 0.f && ag < 90.f) ? -in.x : in.x;
  float a;
  // mag is the horizontal speed at the last grounded step. It does not change in the air, so the
  // choice made at take-off holds until landing.
  if (mag >= 0.2f)
    a = sens * k * x * Time::deltaTime() * DonmeHizi;
  else
    a = in.x * sens * dururkenHizliDon;  // nearly at rest: a fixed step per frame
  if (a != 0.f) t.Rotate(kUp, a);

  if ((m_IsGrounded || advancedSettings.airControl) && m_RigidBody) {
    // The velocity turns by the same yaw as the look and steering together, so motion follows the
    // facing. A wrap does no harm: going from 355 to 5 gives -350, the same rotation as +10.
    const float turned = t.yaw() - y0;
    if (turned != 0.f) m_RigidBody->SetVelocity(AngleAxis(turned, kUp) * m_RigidBody->velocity());
  }
}

// ---------------------------------------------------------------- ground probe

bool RigidbodyFirstPersonController::ProbeDown(float distance, RaycastHit& hit) {
  // A positive shellOffset makes the sphere thinner than the capsule, which keeps walls it touches
  // from counting as ground: radius 0.5 with 0.1 casts 0.45. The caller must have checked
  // m_Capsule.
  const float radius = m_Capsule->radius * (1.f - advancedSettings.shellOffset);
  return engine().physics().SphereCast(transform().position(), radius, -kUp, hit, distance, QueryTriggers::Ignore,
                                       m_RigidBody);
}

void RigidbodyFirstPersonController::GroundCheck() {
  m_PreviouslyGrounded = m_IsGrounded;
  RaycastHit hit;
  // Distance from the capsule's centre to that of its lower cap, plus a margin: height 1.8, radius
  // 0.5 and groundCheckDistance 0.01 give 0.9 - 0.5 + 0.01 = 0.41.
  const float reach = (m_Capsule->height / 2.f - m_Capsule->radius) + advancedSettings.groundCheckDistance;
  if (ProbeDown(reach, hit)) {
    m_IsGrounded = true;
    m_GroundContactNormal = hit.normal;
    // Surf slides are ground for braking and jumping but are no landing.
    const GameObject* ground = hit.gameObject();
    const bool slide = ground && ground->name.find("slide") != std::string::npos;
    // Raised only on the step contact begins. A slide still sets m_IsGrounded, so crossing from
    // one straight to flat ground raises nothing.
    if (!slide && !m_PreviouslyGrounded) GroundEvent.Raise(*this);
  } else {
    m_IsGrounded = false;
    m_GroundContactNormal = kUp;
    // Raised on every airborne step, not just at take-off, so handlers must bear repeats.
    AirEvent.Raise(*this);
  }
  // Cleared only on landing. Right after a jump the probe may still touch the ground, and
  // m_PreviouslyGrounded keeps the flag up then.
  if (!m_PreviouslyGrounded && m_IsGrounded && m_Jumping) m_Jumping = false;
}

void RigidbodyFirstPersonController::StickToGroundHelper() {
  RaycastHit hit;
  const float reach = (m_Capsule->height / 2.f - m_Capsule->radius) + advancedSettings.stickToGroundHelperDistance;
  if (!ProbeDown(reach, hit)) return;
  // Removing the velocity along the normal makes the player follow the slope instead of flying off
  // it: (5, 2, 0) over flat ground becomes (5, 0, 0). Surfaces of 85 degrees or more are left
  // alone.
  if (Angle(hit.normal, kUp) < 85.f) m_RigidBody->SetVelocity(ProjectOnPlane(m_RigidBody->velocity(), hit.normal));
}

// ---------------------------------------------------------------- physics step

void RigidbodyFirstPersonController::FixedUpdate() {
  if (!m_RigidBody || !m_Capsule) return;
  Rigidbody& rb = *m_RigidBody;
  Transform& t = transform();

  // Read the body's motion, probe the ground, read the input.
  total_frame += 1.f;
  vel = rb.velocity();
  velLocal = t.InverseTransformDirection(vel);
  GroundCheck();
  const Vec2 in = GetInput();
  const float x = in.x, y = in.y;
  inputDataX = 0.f;
  if (inputData && inputData->left) inputDataX = 1.f;
  if (inputData && inputData->right) inputDataX = -1.f;

  // Speed readouts on the HUD, and the angle between throttle and motion.
  if (DebugMode) Show(TextInputX, fmt::format("{:.3f} inputX", x));
  velXZ = Vec3(velLocal.x, 0.f, velLocal.z);
  const float hspeed = glm::length(velXZ);
  // Readout units: a speed of 10 shows as 510, and max_speed and total_speed are kept in the same
  // units.
  const float s = hspeed * 51.f;
  Show(TextSpeed, Whole(s));
  Show(TextSpeedY, fmt::format("{:.2f}", rb.velocity().y));
  max_speed = std::max(max_speed, s);
  total_speed += s;
  // 0 means moving the way the throttle pushes, 180 straight against it. With a backward throttle,
  // a value below 90 therefore means the player really moves backward, which is when RotateView
  // mirrors the steering.
  ag = Angle(Vec3(0.f, 0.f, y), velXZ);

  const float lookX = inputData ? inputData->look_x : 0.f;
  if (m_IsGrounded) {
    // On the ground the player accelerates to the ground maximum and brakes hard.
    if (ag == 180.f) rb.SetVelocity(Vec3(0.f));
    // The throttle force flips sign at 99% of the maximum, so the speed hovers there: with
    // YerdeMaxHiz 10 a forward throttle pushes forward below 9.9 and back from 9.9 on.
    if (hspeed >= YerdeMaxHiz * 0.99f)
      rb.AddRelativeForce(Vec3(0.f, 0.f, -YerdeYavaslama * y), ForceMode::VelocityChange);
    else
      rb.AddRelativeForce(Vec3(0.f, 0.f, YerdeHizlanma * y), ForceMode::VelocityChange);
    mag = hspeed;
    if (hspeed <= 0.1f)
      RollingSound::SesiKis();
    else
      RollingSound::SesiAc();
    if (std::fabs(y) < 0.1f && hspeed > 0.1f) {
      const float d = velLocal.z < 0.f ? 1.f : -1.f;
      rb.AddRelativeForce(Vec3(0.f, 0.f, d * std::max(YerdeYavaslama, 0.1f) * 8.f), ForceMode::VelocityChange);
    }
    if (std::fabs(y) < 0.1f && hspeed <= 2.f) rb.SetVelocity(Vec3(0.f));
    // The vertical test stops a second jump while the body already rises but the probe still
    // reaches the ground.
    if (m_Jump && rb.velocity().y <= 0.1f && !rb.isKinematic) {
      const Vec3 v = rb.velocity();
      rb.SetVelocity(Vec3(v.x, 0.f, v.z));  // every jump starts from zero vertical speed
      rb.AddForce(Vec3(0.f, movementSettings.JumpForce * GameState::JumpForceCarpan, 0.f), ForceMode::Impulse);
      _lastjump = Time::time();
      m_Jumping = true;
      JumpEvent.Raise(*this);
    }
    if (std::fabs(y) < 0.1f && hspeed <= 2.f) rb.SetVelocity(Vec3(0.f));
    // m_Jumping is tested because a jump started just above must not be put to sleep.
    if (!m_Jumping && std::fabs(x) < 0.1f && std::fabs(y) < 0.1f && glm::length(rb.velocity()) < 1.5f) rb.Sleep();
  } else if (std::fabs(y) <= 0.001f) {
    // Throttle released in the air bleeds horizontal speed.
    if (y <= 0.f) {
      // The loss compounds per step: a factor of 0.9 leaves about 35% of the horizontal speed
      // after ten steps. Vertical speed is kept.
      const Vec3 v = rb.velocity();
      rb.SetVelocity(Vec3(v.x * HavadaGazKesme, v.y, v.z * HavadaGazKesme));
    }
  } else {
    // A very light throttle counts as full: 0.05 becomes 1, while -0.5 stays -0.5.
    const float f = std::fabs(y) < 0.1f ? 1.f : y;
    if (hspeed < YerdeMaxHiz * 0.99f && std::fabs(y) > 0.1f)
      rb.AddRelativeForce(Vec3(0.f, 0.f, YerdeHizlanma * f), ForceMode::VelocityChange);
    const bool turning = std::fabs(x) > 0.01f || std::fabs(lookX) > 0.001f;
    if (turning) {
      _bmax = GameState::TapMode ? BunnyMaxHizTap : BunnyMaxHiz;
      if (hspeed < _bmax) {
        // Steering and looking each give a boost and the larger wins. With x 1, analog_bunny_mult
        // 1.5, BunnyArtisHizi 10 and lookX 0.5, c1 is 15 and c2 is 20, so 20 is used. A
        // sensitivity of 0.5 halves both, giving 10, while one above 1 adds nothing.
        float c1 = std::fabs(x * analog_bunny_mult) * BunnyArtisHizi;
        float c2 = std::fabs(lookX) * BunnyArtisHizi * 4.f;
        const float sens = Prefs::Sensivity();
        if (sens < 1.f) {
          c1 *= sens;
          c2 *= sens;
        }
        m_bunnyCarpan = std::max(c1, c2);
        max_carpan = std::max(max_carpan, m_bunnyCarpan);
        max_carpan1 = std::max(max_carpan1, c1);
        max_carpan2 = std::max(max_carpan2, c2);
        max_yfactor = std::max(max_yfactor, f);
        const Vec3 force(0.f, 0.f, f * m_bunnyCarpan);
        total_force += glm::length(force);
        total_carpan += m_bunnyCarpan;
        total_frame_carpan += 1.f;
        rb.AddRelativeForce(force, ForceMode::Force);
      }
    } else if (GameState::OyunMode != OyunMode::Surf && velLocal.z > YerdeMaxHiz) {
      rb.AddRelativeForce(Vec3(0.f, 0.f, -BunnysizYavaslamaHizi * f), ForceMode::Force);
    }
    // Holds only on the first airborne step after leaving the ground without a jump.
    if (m_PreviouslyGrounded && !m_Jumping) StickToGroundHelper();
  }

  // Rising speed is capped (a jump pad may lift the cap).
  if (MaxHizY > 0.f && rb.velocity().y > MaxHizY && !LevelFizik::MaxHizYDisabled) {
    const Vec3 v = rb.velocity();
    rb.SetVelocity(Vec3(v.x, MaxHizY, v.z));
  }

  // Forward speed is capped, and on surf ramps the vertical speed both ways.
  {
    const Vec3 l = t.InverseTransformDirection(rb.velocity());
    float ly = l.y, z = l.z;
    bool capped = false;
    if (l.z > SurfMaxHiz) {
      z = SurfMaxHiz;
      capped = true;
    }
    const bool surfCaps = GameState::SurfModeFizik() && !LevelFizik::MaxHizYDisabled;
    if (ly > SurfMaxHizDikey && surfCaps) {
      ly = SurfMaxHizDikey;
      capped = true;
    }
    if (ly < -SurfMaxHizDikey && surfCaps) {
      ly = -SurfMaxHizDikey;
      capped = true;
    }
    if (active180 && z > Don180MaxHiz) {
      z = Don180MaxHiz;
      capped = true;
    }
    // The forward caps combine to the lowest active one: at 50 with SurfMaxHiz 40, Don180MaxHiz 20
    // during a turn and SurfSlideMaxSpeed 30, z goes to 40, then 20, and this test no longer
    // applies.
    if (GameState::SurfSliding && z > SurfSlideMaxSpeed)
      rb.SetVelocity(t.TransformDirection(Vec3(l.x, ly, SurfSlideMaxSpeed)));
    else if (capped)
      rb.SetVelocity(t.TransformDirection(Vec3(l.x, ly, z)));
  }

  // Sideways speed joins the facing, so every turn between steps adds speed.
  {
    // Local (3, 0, 4) becomes (0, 0, 7), so the speed rises from 5 to 7. Moving backward, the same
    // sum brakes: (2, 0, -5) becomes (0, 0, -3).
    const Vec3 l = t.InverseTransformDirection(rb.velocity());
    rb.SetVelocity(t.TransformDirection(Vec3(0.f, l.y, std::fabs(l.x) + l.z)));
  }

  // Side slide from the strafe buttons, ramping up over 1 / YerdeHizlanma steps and stopping at once on release.
  xvel += inputDataX * YerdeHizlanma;
  if (std::fabs(inputDataX) < 0.01f) xvel = 0.f;
  xvel = std::clamp(xvel, -1.f, 1.f);
  const Vec3 o = t.TransformDirection(Vec3(-xvel * 0.1f, 0.f, 0.f));
  // The slide, at most 0.1 per step, moves the position and not the velocity, so it stays outside
  // the speed caps above.
  rb.MovePosition(rb.position() + o);
  mag2 = glm::length(o);
}

// ---------------------------------------------------------------- 180-degree turn

namespace {
// Turns at 360 degrees a second, half a second in all: at 1/60 s a frame that is 6 degrees for 30
// frames. It leaves active180 set, so Don180MaxHiz keeps limiting the speed until aktif180Sifirla
// runs.
Routine Turn180(RigidbodyFirstPersonController& c) {
  c.active180 = true;
  float turned = 0.f;
  for (;;) {
    // The last frame turns only what is left, so the player ends facing exactly backwards.
    const float step = std::min(Time::deltaTime() * 180.f * 2.f, 180.f - turned);
    // This happens outside RotateView's yaw measurement, so the velocity is not turned along with
    // the player.
    if (step > 0.f) c.transform().Rotate(kUp, step);
    turned += step;
    if (turned >= 180.f) break;
    co_await NextFrame{};
  }
}
}  // namespace

void RigidbodyFirstPersonController::Don180() { StartRoutine(Turn180(*this)); }

void RigidbodyFirstPersonController::aktif180Sifirla(Object*, const void*) { active180 = false; }

// ---------------------------------------------------------------- registration

void RegisterMovementComponents(ComponentRegistry& r) {
  using C = RigidbodyFirstPersonController;
  r.Register<InputData>("InputData")
      .Field("left", &InputData::left)
      .Field("right", &InputData::right)
      .Field("fwd", &InputData::fwd)
      .Field("bck", &InputData::bck)
      .Field("jump", &InputData::jump)
      .Field("look_x", &InputData::look_x)
      .Field("look_y", &InputData::look_y)
      .Field("analog_x", &InputData::analog_x)
      .Field("analog_y", &InputData::analog_y);
  // Nested settings and the static analog_bunny_mult need accessors, since a member pointer
  // reaches neither. Being static, the latter changes for all controllers when a document sets it
  // on one.
  r.Register<C>("RigidbodyFirstPersonController")
      .Field("DonmeHizi", &C::DonmeHizi)
      .Field("DonmeHizKatlayici", &C::DonmeHizKatlayici)
      .Field("dururkenHizliDon", &C::dururkenHizliDon)
      .Field("BunnyArtisHizi", &C::BunnyArtisHizi)
      .Field("BunnysizYavaslamaHizi", &C::BunnysizYavaslamaHizi)
      .Field("YerdeMaxHiz", &C::YerdeMaxHiz)
      .Field("BunnyMaxHiz", &C::BunnyMaxHiz)
      .Field("BunnyMaxHizTap", &C::BunnyMaxHizTap)
      .Field("MaxHizY", &C::MaxHizY)
      .Field("SurfMaxHiz", &C::SurfMaxHiz)
      .Field("SurfMaxHizDikey", &C::SurfMaxHizDikey)
      .Field("Don180MaxHiz", &C::Don180MaxHiz)
      .Field("SurfSlideMaxSpeed", &C::SurfSlideMaxSpeed)
      .Field("YerdeHizlanma", &C::YerdeHizlanma)
      .Field("YerdeYavaslama", &C::YerdeYavaslama)
      .Field("HavadaGazKesme", &C::HavadaGazKesme)
      .Field("DebugMode", &C::DebugMode)
      .Field("sensMultiplier", &C::sensMultiplier)
      .Field("uinput_x", &C::uinput_x)
      .Field("analog_bunny_mult", [](C&) -> float& { return C::analog_bunny_mult; })
      .Field("movementSettings.JumpForce", [](C& c) -> float& { return c.movementSettings.JumpForce; })
      .Field("advancedSettings.groundCheckDistance",
             [](C& c) -> float& { return c.advancedSettings.groundCheckDistance; })
      .Field("advancedSettings.stickToGroundHelperDistance",
             [](C& c) -> float& { return c.advancedSettings.stickToGroundHelperDistance; })
      .Field("advancedSettings.airControl", [](C& c) -> bool& { return c.advancedSettings.airControl; })
      .Field("advancedSettings.shellOffset", [](C& c) -> float& { return c.advancedSettings.shellOffset; })
      .Field("mouseLook.XSensitivity", [](C& c) -> float& { return c.mouseLook.XSensitivity; })
      .Field("mouseLook.YSensitivity", [](C& c) -> float& { return c.mouseLook.YSensitivity; })
      .Field("mouseLook.clampVerticalRotation", [](C& c) -> bool& { return c.mouseLook.clampVerticalRotation; })
      .Field("mouseLook.MinimumX", [](C& c) -> float& { return c.mouseLook.MinimumX; })
      .Field("mouseLook.MaximumX", [](C& c) -> float& { return c.mouseLook.MaximumX; })
      .Field("cam", &C::cam)
      .Field("inputData", &C::inputData)
      .Field("TextSpeed", &C::TextSpeed)
      .Field("TextSpeedY", &C::TextSpeedY)
      .Field("TextInputX", &C::TextInputX)
      .Field("TextBunny", &C::TextBunny)
      .Field("TextBunnyDelta", &C::TextBunnyDelta);
}

}  // namespace vn
