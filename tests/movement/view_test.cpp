// The view: the controller's view turn and look, the camera modes, the third-person camera offset
// and the head bob.
#include <gtest/gtest.h>

#include <cmath>

#include "movement_state.h"
#include "app/common/sim.h"
#include "movement/camera_manager.h"
#include "movement/head_bob.h"
#include "movement/level_fizik.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/render.h"
#include "state/game_state.h"

using namespace vn;
using json = nlohmann::json;

namespace {

// Signed heading change from a to b in degrees, in (-180, 180].
float Turned(float a, float b) {
  // From 350 to 10 the difference is -340, which fmod leaves alone and the last correction turns
  // into +20, the short way round.
  float d = std::fmod(b - a, 360.f);
  if (d > 180.f) d -= 360.f;
  // Exactly -180 is folded to +180 as well, so a half turn has one result whichever way it was
  // made.
  if (d <= -180.f) d += 360.f;
  return d;
}

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMovementState();
  }
  void TearDown() override { world.reset(); }

  sim::SimWorld& Make(json doc) { return MakeSimWorld(std::move(doc), scenario, world); }
  void Frame(float dt = 0.02f) { world->engine().Frame(dt); }
  float Yaw() const { return world->controller().transform().yaw(); }
  Transform& Cam() const { return world->controller().cam->transform(); }

  sim::Scenario scenario;
  std::unique_ptr<sim::SimWorld> world;
};

// ---------------------------------------------------------------- view turn and look

TEST_F(ViewTest, PausedGameNeitherLooksNorTurns) {
  // The run at scale 1 is the control: it shows that the same input does turn and look when time
  // runs.
  for (float timeScale : {0.f, 1.f}) {
    // gtest calls SetUp once per test, so each pass of the loop calls it again to start from a
    // reset movement state and then builds its own world.
    SetUp();
    auto& w = Make({});
    Frame();
    w.engine().SetTimeScale(timeScale);
    const float yaw = Yaw();
    const Quat cam = Cam().localRotation();
    for (int i = 0; i < 5; ++i) {
      w.controller().uinput_x = 1.f;  // the standing turn is per frame, not per second
      w.input().look_x = 0.5f;
      w.input().look_y = 0.5f;
      Frame();
    }
    if (timeScale == 0.f) {
      // Compared exactly, because a paused frame must leave the heading untouched rather than
      // nearly unchanged.
      EXPECT_EQ(Yaw(), yaw);
      EXPECT_EQ(Cam().localRotation(), cam);
    } else {
      EXPECT_NE(Yaw(), yaw);
      EXPECT_NE(Cam().localRotation(), cam);
    }
  }
}

TEST_F(ViewTest, PitchStaysWithinTheLimitsWhateverTheLookInput) {
  // 9 is one frame of 90 degrees, which at the limit lands exactly on a half turn.
  for (float lookY : {1.f, -1.f, 9.f, -9.f, 13.7f, 18.f, -40.f}) {
    SetUp();
    auto& w = Make({});
    bool reachedLimit = false;
    // Look 1 pitches 10 degrees a frame, so 120 frames push far beyond the 90 degrees that are
    // available.
    for (int i = 0; i < 120; ++i) {
      w.input().look_y = lookY;
      Frame();
      const Quat q = Cam().localRotation();
      ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w))
          << "look " << lookY << " frame " << i;
      // For a pure pitch, up.y is the cosine of the angle and fwd.y its sine, so up.y turns
      // negative as soon as the camera tips past the vertical.
      const Vec3 up = q * Vec3(0, 1, 0), fwd = q * Vec3(0, 0, 1);
      // Past 90 degrees the camera would be upside down.
      ASSERT_GE(up.y, -1e-4f) << "look " << lookY << " frame " << i;
      ASSERT_NEAR(fwd.x, 0.f, 1e-4f) << "pitch only";
      // A sine of 0.999 is about 87.4 degrees, close enough to straight up or down to count as the
      // limit.
      if (std::fabs(fwd.y) > 0.999f) reachedLimit = true;
    }
    // Only the small steps have to arrive at the limit. The large ones, such as 13.7 for 137
    // degrees in one frame, are only required to stay within it.
    if (std::fabs(lookY) < 2.f) {
      EXPECT_TRUE(reachedLimit) << "look " << lookY;
    }
  }
}

TEST_F(ViewTest, LookUpRaisesTheCameraAndLookSidewaysTurnsTheBody) {
  // Look 1 with sensitivity 1: 1 x 2 x 5 = 10 degrees of pitch and 1 x 7 x 5 = 35 of yaw on a phone;
  // elsewhere both are quartered.
  for (bool mobile : {true, false}) {
    SetUp();
    auto& w = Make({{"mobile", mobile}});
    Frame();
    w.input().look_y = 1.f;
    w.input().look_x = 1.f;
    Frame();
    const float m = mobile ? 1.f : 0.25f;
    // The y part of the turned forward vector is the sine of the pitch, positive when looking up,
    // so asin gives the angle back: 10 degrees on a phone, 2.5 elsewhere.
    const Vec3 fwd = Cam().localRotation() * Vec3(0, 0, 1);
    EXPECT_NEAR(std::asin(fwd.y) * kRad2Deg, 10.f * m, 1e-3f) << "mobile " << mobile;
    EXPECT_NEAR(Turned(0.f, Yaw()), 35.f * m, 1e-3f) << "mobile " << mobile;
  }
}

TEST_F(ViewTest, LookPitchesTheMainCameraAndOtherwiseTheControllersOwn) {
  auto& w = Make({});
  GameObject* tps = w.engine().CreateObject("TpsCamera");
  tps->tag = "MainCamera";
  tps->transform().SetParent(&w.controller().transform(), false);
  auto* tpsCamera = tps->AddComponent<Camera>();
  auto pitchOf = [](const Transform& t) { return std::asin((t.localRotation() * Vec3(0, 0, 1)).y) * kRad2Deg; };

  w.input().look_y = 1.f;
  Frame();
  // With an enabled camera tagged MainCamera present, the look goes to that one alone and the
  // controller's own stays level.
  EXPECT_NEAR(pitchOf(tps->transform()), 10.f, 1e-3f);
  EXPECT_NEAR(pitchOf(Cam()), 0.f, 1e-5f);

  tpsCamera->SetEnabled(false);  // no main camera left: the controller's own camera
  w.input().look_y = 1.f;
  Frame();
  // Still 10 and not 20: the second look went to the controller's camera and left the disabled one
  // where it was.
  EXPECT_NEAR(pitchOf(tps->transform()), 10.f, 1e-3f);
  EXPECT_NEAR(pitchOf(Cam()), 10.f, 1e-3f);
}

TEST_F(ViewTest, StrafeTurnRateGrowsWithSpeedIncludingTheVerticalPart) {
  // The expected rate is the input 1 times a factor times 100. The factor is 1.15 at half of
  // BunnyMaxHiz (7.5 of 15) and 1.5 at or above it, so a speed of 20 gives no more than 150
  // degrees per second.
  const struct {
    const char* what;
    Vec3 velocity;
    float degreesPerSecond;
  } cases[] = {
      {"full bunny speed", {0, 0, 20}, 1.f * 1.5f * 100.f},
      {"half bunny speed", {0, 0, 7.5f}, 1.f * 1.15f * 100.f},
      {"falling straight down at bunny speed", {0, -15, 0}, 1.f * 1.5f * 100.f},
  };
  for (auto& c : cases) {
    SetUp();
    auto& w = Make({{"world", "air"},
                    {"gravity", {0, 0, 0}},
                    {"player", {{"velocity", {c.velocity.x, c.velocity.y, c.velocity.z}}}},
                    {"controller", {{"BunnyMaxHiz", 15}, {"HavadaGazKesme", 1}, {"uinput_x", 1}}}});
    w.controller().mag = 15.f;  // set at take-off; the air never refreshes it
    const float yaw = Yaw();
    Frame();
    // One frame is 0.02 s, so 150 degrees per second shows as 3 degrees and 115 as 2.3.
    EXPECT_NEAR(Turned(yaw, Yaw()), c.degreesPerSecond * 0.02f, 1e-3f) << c.what;
    // Only the case that starts above the bunny speed goes on; the half speed and the straight
    // fall end after their first frame.
    if (c.velocity.z < 15.f) continue;
    // Faster still after the fold, so the rate holds at its top for a whole second.
    for (int i = 1; i < 50; ++i) Frame();
    // Adding 360 before fmod makes a heading that wrapped on the way come out positive: a
    // difference of -210 becomes 150.
    EXPECT_NEAR(std::fmod(Yaw() - yaw + 360.f, 360.f), c.degreesPerSecond, 0.05f) << c.what;
  }
}

TEST_F(ViewTest, StandingTurnIsFiveDegreesPerFrameWhateverTheFrameTime) {
  for (float dt : {0.01f, 0.02f, 0.05f}) {
    SetUp();
    auto& w = Make({{"controller", {{"uinput_x", 1}}}});
    Frame(dt);
    // The player must be almost at rest here, otherwise the frames below would not measure the
    // standing turn.
    ASSERT_LT(w.controller().mag, 0.2f);
    const float yaw = Yaw();
    // Four frames of 5 degrees make 20 for each frame time. A turn per second would differ
    // fivefold between 0.01 and 0.05.
    for (int i = 0; i < 4; ++i) Frame(dt);
    EXPECT_NEAR(Turned(yaw, Yaw()), 20.f, 1e-3f) << "dt " << dt;
  }
}

TEST_F(ViewTest, PullingBackWhileMovingBackwardReversesTheSteering) {
  const struct {
    const char* what;
    bool fwd, bck;
    Vec3 velocity;  // in the player's frame
    // The input is +1 in each case, so -1 means that the player turned against it.
    float sign;
  } cases[] = {
      {"back held, moving backward (ag 0)", false, true, {0, 0, -10}, -1.f},
      {"back held, moving forward (ag 180)", false, true, {0, 0, 10}, 1.f},
      {"back held, moving sideways (ag 90)", false, true, {10, 0, 0}, 1.f},
      {"forward held, moving backward", true, false, {0, 0, -10}, 1.f},
  };
  for (auto& c : cases) {
    SetUp();
    auto& w = Make({{"world", "air"},
                    {"gravity", {0, 0, 0}},
                    {"player", {{"velocity", {c.velocity.x, c.velocity.y, c.velocity.z}}}},
                    {"controller", {{"uinput_x", 1}}}});
    w.controller().mag = 10.f;
    w.input().fwd = c.fwd;
    w.input().bck = c.bck;
    const float yaw = Yaw();
    Frame();
    const float turned = Turned(yaw, Yaw());
    // Needed before the sign is read, since a turn of zero would otherwise pass as -1 below.
    EXPECT_GT(std::fabs(turned), 0.5f) << c.what;
    EXPECT_EQ(turned > 0.f ? 1.f : -1.f, c.sign) << c.what;
  }
}

TEST_F(ViewTest, VelocityTurnsWithThePlayerOnTheGroundOrWithAirControlOnly) {
  const struct {
    const char* what;
    const char* world;
    bool airControl;
    bool velocityTurns;
  } cases[] = {
      {"ground", "flat", false, true},
      {"air", "air", false, false},
      {"air with air control", "air", true, true},
  };
  for (auto& c : cases) {
    SetUp();
    auto& w = Make({{"world", c.world},
                    {"gravity", {0, 0, 0}},
                    {"controller", {{"advancedSettings.airControl", c.airControl}}}});
    Frame();
    auto& ctl = w.controller();
    // Checks that the world really puts the player on the ground or in the air, as the case
    // claims.
    ASSERT_EQ(ctl.m_IsGrounded, std::string(c.world) == "flat") << c.what;
    const Vec3 v0(0.f, 0.f, 6.f);
    // Set after the frame, so that neither friction nor a physics step can change it before the
    // turn.
    w.body().SetVelocity(v0);
    ctl.uinput_x = 1.f;
    const float yaw = Yaw();
    // Called directly instead of through a frame, so any change of velocity comes from the view
    // turn alone.
    ctl.RotateView();
    const float turned = Turned(yaw, Yaw());
    ASSERT_NEAR(turned, 5.f, 1e-3f) << c.what << ": standing rule, 5 degrees";
    const Vec3 v = w.body().velocity();
    // The turn that was measured is applied to the old velocity. At speed 6 a turn of 5 degrees
    // moves the vector by about 0.52, far above the tolerance, so the two outcomes cannot be
    // confused.
    const Vec3 expected = c.velocityTurns ? AngleAxis(turned, {0, 1, 0}) * v0 : v0;
    EXPECT_NEAR(glm::distance(v, expected), 0.f, 1e-4f) << c.what;
  }
}

// ---------------------------------------------------------------- camera modes

class CameraRigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::RegisterGameComponents();
    EngineConfig cfg;
    cfg.scenesDir = std::string(VELONAUT_SOURCE_DATA_DIR) + "/scenes";
    engine = std::make_unique<Engine>(cfg);
  }
  GameObject* Get(const char* path) const { return engine->Find(path); }
  std::unique_ptr<Engine> engine;
};

TEST_F(CameraRigTest, EachManagerStartsInFirstPersonAndTogglingTwiceComesBack) {
  // The mode is static and outlives a scene, so a start in first person has to come from the
  // manager resetting it.
  CameraManager::activeMode = CameraMode::Tps;  // left over from the last level
  ASSERT_NE(engine->scenes().LoadScene("testCameraRig"), nullptr);
  // Looked up before the manager starts: lookups by name see active objects only.
  auto* m = Get("CameraManager")->GetComponent<CameraManager>();
  GameObject* tpsCam = Get("Rig/TpsCamera");
  GameObject* hands = Get("Rig/FpsCamera/FpsHands");
  GameObject* knife = Get("Rig/FpsCamera/FpsKnife");
  GameObject* model = Get("Rig/TpsModel");
  ASSERT_TRUE(m && tpsCam && hands && knife && model);
  Camera* fps = Get("Rig/FpsCamera")->GetComponent<Camera>();
  Camera* tps = tpsCam->GetComponent<Camera>();
  engine->Frame(0.02f);
  auto* body = model->GetComponent<MeshRenderer>();
  auto* cape = Get("Rig/TpsModel/Cape")->GetComponent<MeshRenderer>();
  EXPECT_EQ(m->camFps.get(), fps);
  EXPECT_EQ(m->camTps.get(), tps);

  // Run at the start and again after two toggles, so the way back must restore each part of the
  // first state.
  auto expectFirstPerson = [&](const char* when) {
    EXPECT_EQ(CameraManager::activeMode, CameraMode::Fps) << when;
    // The two cameras are switched differently: the first-person one by its component, the
    // third-person one by its whole object.
    EXPECT_TRUE(fps->enabled()) << when;
    EXPECT_FALSE(tpsCam->activeSelf()) << when;
    EXPECT_TRUE(hands->activeInHierarchy()) << when;
    EXPECT_TRUE(knife->activeInHierarchy()) << when;
    EXPECT_FALSE(body->enabled()) << when;
    EXPECT_FALSE(cape->enabled()) << when;
    EXPECT_TRUE(model->activeSelf()) << when << ": the body object itself stays";
    EXPECT_EQ(Camera::main(), fps) << when;
  };
  expectFirstPerson("at start");

  m->toggleCameraMode();
  EXPECT_EQ(CameraManager::activeMode, CameraMode::Tps);
  EXPECT_FALSE(fps->enabled());
  EXPECT_TRUE(tpsCam->activeSelf());
  EXPECT_FALSE(hands->activeSelf());
  EXPECT_FALSE(knife->activeSelf());
  EXPECT_TRUE(body->enabled());
  EXPECT_TRUE(cape->enabled());
  EXPECT_TRUE(model->activeSelf());
  EXPECT_EQ(Camera::main(), tps);

  m->toggleCameraMode();
  expectFirstPerson("after toggling twice");
}

TEST_F(CameraRigTest, ThirdPersonCameraOffsetFollowsItsPitch) {
  ASSERT_NE(engine->scenes().LoadScene("testCameraRig"), nullptr);
  Transform& cam = Get("Rig/TpsCamera")->transform();
  auto* helper = cam.gameObject().GetComponent<TPSCameraHelper>();
  engine->Frame(0.02f);
  // The third-person camera's object is inactive in first person, so the mode is changed before
  // its helper is expected to move it.
  Get("CameraManager")->GetComponent<CameraManager>()->changeCameraMode(CameraMode::Tps);
  engine->Frame(0.02f);
  // This is the resting offset to which the pitch term is added below.
  EXPECT_EQ(helper->startPos, Vec3(0.f, 2.f, -4.f));
  for (float pitch : {-60.f, -10.f, 0.f, 20.f, 75.f}) {
    cam.SetLocalRotation(Euler(pitch, 0.f, 0.f));
    engine->Frame(0.02f);
    // For a pure pitch this is the sine of half the angle, not the angle itself. Pitch 20 gives
    // about 0.174, times 6.8 is 1.18, so the camera sits near (0, 3.18, -2.82); a negative pitch
    // moves it down and back instead.
    const float qx = cam.localRotation().x;
    EXPECT_NEAR(glm::distance(cam.localPosition(), Vec3(0.f, 2.f + qx * 6.8f, -4.f + qx * 6.8f)), 0.f, 1e-5f)
        << "pitch " << pitch;
  }
}

// ---------------------------------------------------------------- head bob

TEST(BobCurveTest, PassesThroughItsKeysSmoothlyAndHoldsItsEnds) {
  const std::vector<CurveKey> keys{{0.f, 0.f}, {0.5f, 1.f}, {1.f, 0.f}, {1.5f, -1.f}, {2.f, 0.f}};
  for (auto& k : keys) EXPECT_NEAR(EvaluateCurve(keys, k.time), k.value, 1e-6f) << k.time;
  // Before the first key and after the last the curve keeps the end value and does not
  // extrapolate.
  EXPECT_EQ(EvaluateCurve(keys, -1.f), 0.f);
  EXPECT_EQ(EvaluateCurve(keys, 3.f), 0.f);
  // A peak key is a smooth top: no value around it exceeds it.
  for (float t = 0.3f; t < 0.7f; t += 0.01f) EXPECT_LE(EvaluateCurve(keys, t), 1.f + 1e-6f) << t;
  // A straight line between the first two keys would give exactly 0.5 here, so a larger value
  // shows that the curve bends.
  EXPECT_GT(EvaluateCurve(keys, 0.25f), 0.5f);
  EXPECT_EQ(EvaluateCurve({}, 0.4f), 0.f);
  // A single key holds for all times, even before its own.
  EXPECT_EQ(EvaluateCurve({{1.f, 0.3f}}, 0.4f), 0.3f);
}

TEST(BobCurveTest, CurveIsDesignerData) {
  sim::RegisterGameComponents();
  const ComponentType* t = ComponentRegistry::Global().Find("HeadBob");
  ASSERT_NE(t, nullptr);
  const FieldInfo* f = t->Field("motionBob.bobCurve");
  ASSERT_NE(f, nullptr);
  HeadBob hb;
  // Each inner pair is a time followed by a value, so [1, 2] becomes a second key with value 2.
  EXPECT_EQ(f->set(hb, json::parse("[[0, 0], [1, 2]]"), nullptr), "");
  ASSERT_EQ(hb.motionBob.bobCurve.size(), 2u);
  EXPECT_EQ(hb.motionBob.bobCurve[1].value, 2.f);
  // The second key has no value, and one bad key refuses the whole list, including the good first
  // key.
  EXPECT_NE(f->set(hb, json::parse("[[0, 0], [1]]"), nullptr), "");
  EXPECT_EQ(hb.motionBob.bobCurve.size(), 2u) << "a refused value keeps what was there";
}

class HeadBobTest : public ViewTest {
 protected:
  // The state is tested before each frame, so no frame runs if it already holds. The wait gives up
  // after 200 frames, 4 seconds of game time, and returns false.
  bool FrameUntilGrounded(bool grounded) {
    for (int i = 0; i < 200; ++i) {
      if (world->controller().m_IsGrounded == grounded) return true;
      Frame();
    }
    return false;
  }
  // Needs a world from Make, and the tests call it before the first frame so that the bob has its
  // camera and controller from the start.
  HeadBob& AddBob(sim::SimWorld& w) {
    auto* camera = w.controller().cam->AddComponent<Camera>();
    auto* hb = w.controller().gameObject().AddComponent<HeadBob>();
    hb->Camera = camera;
    hb->rigidbodyFirstPersonController = &w.controller();
    return *hb;
  }
};

TEST_F(HeadBobTest, LandingDipsTheCameraAndBringsItBack) {
  auto& w = Make({{"player", {{"position", {0, 3, 0}}}}});
  HeadBob& hb = AddBob(w);
  // Read before any frame has run, so no bob is mixed into the resting height.
  const float rest = Cam().localPosition().y;
  // Fall and land, then wait for the landing and the first dip to settle.
  ASSERT_TRUE(FrameUntilGrounded(true));
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_NEAR(Cam().localPosition().y, rest, 1e-5f);
  EXPECT_EQ(hb.m_OriginalCameraPosition.y, rest);

  // Lifted off the ground: airborne, then a fresh landing.
  Transform& player = w.controller().transform();
  player.SetPosition(player.position() + Vec3(0.f, 1.f, 0.f));
  // The grounded flag is still set right after the lift. Waiting for the ground straight away
  // would return at once, without a new landing.
  ASSERT_TRUE(FrameUntilGrounded(false));
  ASSERT_TRUE(FrameUntilGrounded(true));
  float lowest = rest;
  for (int i = 0; i < 30; ++i) {
    Frame();
    lowest = std::min(lowest, Cam().localPosition().y);
  }
  const float amount = hb.jumpAndLandingBob.bobAmount;
  // The dip is sampled once per frame and its deepest moment can fall between two frames, hence
  // the margin of 15 percent.
  EXPECT_NEAR(rest - lowest, amount, amount * 0.15f);
  EXPECT_NEAR(Cam().localPosition().y, rest, 1e-5f) << "back at rest once the dip is over";
}

TEST_F(HeadBobTest, WalkingSwaysTheCameraWithinTheBobRanges) {
  auto& w = Make({});
  HeadBob& hb = AddBob(w);
  const Vec3 rest = Cam().localPosition();
  // Both sides of each axis are tracked separately, so a sway that leans to one side only would be
  // noticed.
  float minX = rest.x, maxX = rest.x, minY = rest.y, maxY = rest.y;
  for (int i = 0; i < 300; ++i) {
    w.input().fwd = true;
    Frame();
    if (i < 40) continue;  // the landing dip of the start is over
    const Vec3 p = Cam().localPosition();
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    // The bob moves the camera sideways and up and down, never along its depth.
    ASSERT_NEAR(p.z, rest.z, 1e-6f);
  }
  const float h = hb.motionBob.horizontalBobRange, v = hb.motionBob.verticalBobRange;
  // Each extreme must come within a tenth of the full range, so a sway that is too weak fails just
  // as one that is too wide does.
  EXPECT_NEAR(maxX - rest.x, h, h * 0.1f);
  EXPECT_NEAR(rest.x - minX, h, h * 0.1f);
  EXPECT_NEAR(maxY - rest.y, v, v * 0.1f);
  EXPECT_NEAR(rest.y - minY, v, v * 0.1f);
}

}  // namespace
