// The movement controller on Bullet: ground braking and stopping, jumps, the air rules, the fold,
// the caps, the side slide and the 180-degree turn.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "movement_state.h"
#include "app/common/sim.h"
#include "movement/hooks.h"
#include "movement/level_fizik.h"
#include "state/game_state.h"

using namespace vn;
using json = nlohmann::json;

namespace {

// Drives the first-person movement controller through simulated frames and checks its speeds,
// flags, events and labels against hand-worked numbers. A test builds a world from JSON scenario
// keys with Make, sets the input or turns the transform, calls Frame, and reads the result through
// HSpeed, Forward or the controller's own fields. The fixture's `world` is what Frame and both
// speed helpers work on, so Make must come before them. Tests that run several cases call SetUp
// again and Make a new world for each. The later tests take the support away from a resting player
// and feed the speedometer extreme speeds.
class ControllerTest : public ::testing::Test {
 protected:
  // Also called by hand between the cases of one test, so that movement state left by one case
  // does not reach the next. It leaves `mutes` and `restores` alone: they keep adding up over
  // repeated calls and start from zero only with a new fixture.
  void SetUp() override {
    ResetMovementState();
    RollingSound::mute = [this] { ++mutes; };
    RollingSound::restore = [this] { ++restores; };
  }
  // The two hooks are static and capture this fixture, so they have to be cleared before it is
  // destroyed; otherwise a later call would run on a dead object.
  void TearDown() override {
    world.reset();
    RollingSound::mute = nullptr;
    RollingSound::restore = nullptr;
  }

  // A world from scenario keys (world, player, controller, state), no scripted input.
  sim::SimWorld& Make(json doc) { return MakeSimWorld(std::move(doc), scenario, world); }
  void Frame() { world->engine().Frame(0.02f); }
  // Horizontal speed in world axes, without the vertical part, so it does not depend on where the
  // player faces.
  float HSpeed() const {
    const Vec3 v = world->body().velocity();
    return std::sqrt(v.x * v.x + v.z * v.z);
  }
  // Signed speed along the player's own z axis. Turning the player changes it even while the world
  // velocity stays the same, and it goes negative when the player moves backwards.
  float Forward() const {
    auto& c = world->controller();
    return c.transform().InverseTransformDirection(world->body().velocity()).z;
  }

  // Declared before `world`, so that it is destroyed after the world that was built from it.
  sim::Scenario scenario;
  std::unique_ptr<sim::SimWorld> world;
  int mutes = 0, restores = 0;
};

TEST_F(ControllerTest, StandingStillStopsSleepsAndMutesEveryGroundStep) {
  auto& w = Make({});
  for (int i = 0; i < 30; ++i) {
    Frame();
    EXPECT_TRUE(w.controller().m_IsGrounded) << i;
    EXPECT_EQ(w.body().velocity(), Vec3(0.f)) << i;
    EXPECT_TRUE(w.body().IsSleeping()) << i;
  }
  EXPECT_EQ(mutes, 30);
  EXPECT_EQ(restores, 0);
  EXPECT_NEAR(w.controller().transform().position().y, 1.f, 0.02f);
}

// 1.5 is already below the stopping speed of 2, so the step has to end at exactly zero rather than
// at 1.5 - 0.8 = 0.7. The second frame checks that no leftover brake force moves the body
// afterwards.
TEST_F(ControllerTest, SlowRollWithNoInputStopsInOneStepAndTheBrakeIsDiscarded) {
  auto& w = Make({{"player", {{"velocity", {0, 0, 1.5}}}}});
  Frame();
  EXPECT_EQ(w.body().velocity(), Vec3(0.f));
  EXPECT_TRUE(w.body().IsSleeping());
  const Vec3 p = w.controller().transform().position();
  Frame();
  EXPECT_NEAR(glm::distance(w.controller().transform().position(), p), 0.f, 1e-4);
}

TEST_F(ControllerTest, GroundBrakeRemovesPointEightPerStepThenStops) {
  auto& w = Make({{"player", {{"velocity", {0, 0, 10}}}}});
  float expected = 10.f;
  int steps = 0;
  // The small margin absorbs rounding in the repeated subtraction: 10 less ten times 0.8 may land
  // just above 2 and would otherwise add an eleventh step.
  while (expected > 2.f + 1e-4f && steps < 20) {
    Frame();
    expected -= 0.8f;
    ++steps;
    EXPECT_NEAR(HSpeed(), expected, 2e-3f) << "step " << steps;
  }
  EXPECT_EQ(steps, 10);
  // At 2 or less with no throttle the player stops; float rounding may leave it a hair above 2,
  // which costs one more brake step.
  Frame();
  // The leftover case: 2 and a hair, less 0.8, gives 1.2, which is under the limit, so the
  // following step must stop the player.
  if (HSpeed() > 0.f) {
    EXPECT_NEAR(HSpeed(), 1.2f, 2e-3f);
    Frame();
  }
  EXPECT_EQ(HSpeed(), 0.f);
  (void)w;
}

TEST_F(ControllerTest, PullingBackAgainstStraightMotionStopsAtOnce) {
  auto& w = Make({{"player", {{"velocity", {0, 0, 6}}}}});
  w.input().bck = true;
  Frame();
  // Zeroed, then the back throttle's own change of -0.1 is what remains.
  EXPECT_NEAR(Forward(), -0.1f, 1e-4f);
  EXPECT_NEAR(HSpeed(), 0.1f, 1e-4f);
}

TEST_F(ControllerTest, HeldJumpRejumpsOnFirstGroundStepFromZeroVerticalSpeed) {
  auto& w = Make({{"controller", {{"JumpForce", 6}}}});
  int jumps = 0;
  std::vector<int> jumpSteps;
  w.controller().JumpEvent.Add([&](RigidbodyFirstPersonController&) { ++jumps; });
  for (int i = 0; i < 200; ++i) {
    w.input().jump = true;
    // Comparing the count before and after the frame ties each jump to the frame whose physics
    // step raised it, so the velocity read below is the one right after the impulse.
    const int before = jumps;
    Frame();
    if (jumps != before) {
      jumpSteps.push_back(i);
      // The impulse starts from zero vertical speed: J/m less one step of gravity.
      EXPECT_NEAR(w.body().velocity().y, 6.f - 13.5f * 0.02f, 1e-3f) << "jump at step " << i;
      EXPECT_TRUE(w.controller().m_Jumping);
    }
  }
  // A jump at 6 against gravity of 13.5 lasts about 2 x 6 / 13.5 = 0.89 s, or some 44 steps, so
  // 200 frames have room for more than three.
  ASSERT_GE(jumpSteps.size(), 3u);
  // Jump is sampled by the frame step, which runs after the frame's physics step.
  EXPECT_EQ(jumpSteps[0], 1);
  // Each airtime is the same, so the re-jumps are evenly spaced.
  const int gap = jumpSteps[1] - jumpSteps[0];
  for (size_t k = 2; k < jumpSteps.size(); ++k) EXPECT_NEAR(jumpSteps[k] - jumpSteps[k - 1], gap, 1);
}

// The dead zone has one side only: +0.0005 leaves the speed alone, while -0.0005 counts as
// released. At 1% per step a speed of 6 goes to 5.94, then 5.8806, and so on.
TEST_F(ControllerTest, AirThrottleCutAndTheDeadZone) {
  const struct {
    const char* what;
    const char* scheme;
    float analogY;
    float factor;
  } cases[] = {
      {"released throttle bleeds 1% per step", "SplitTouch", 0.f, 0.99f},
      {"analog throttle within 0.001 changes nothing", "Analog", 0.0005f, 1.f},
      {"negative analog throttle within 0.001 bleeds", "Analog", -0.0005f, 0.99f},
  };
  for (auto& c : cases) {
    SetUp();
    auto& w = Make({{"world", "air"},
                    {"player", {{"velocity", {0, 0, 6}}}},
                    {"state", {{"Prefs.Sensivity", 1}, {"GameState.ControlTypeCache", c.scheme}}}});
    w.input().analog_y = c.analogY;
    float expected = HSpeed();
    for (int i = 0; i < 5; ++i) {
      w.input().analog_y = c.analogY;
      Frame();
      expected *= c.factor;
      EXPECT_NEAR(HSpeed(), expected, 2e-3f) << c.what << " step " << i;
    }
  }
}

TEST_F(ControllerTest, TurnBetweenStepsFoldsIntoForwardSpeed) {
  const struct {
    float speed, turn;
  } cases[] = {{10.f, 10.f}, {10.f, -10.f}, {12.f, 30.f}, {20.f, 40.f}};
  for (auto& c : cases) {
    SetUp();
    auto& w = Make({{"world", "air"}, {"player", {{"velocity", {0, 0, c.speed}}}}});
    w.input().fwd = true;
    Transform& t = w.controller().transform();
    // Only the transform turns; the body's world velocity still points along the old heading. The
    // next step therefore sees part of it as sideways motion in the player's frame.
    t.SetRotation(AngleAxis(c.turn, {0, 1, 0}) * t.rotation());
    w.input().fwd = true;
    Frame();
    const float r = c.turn * kDeg2Rad;
    // After a turn by r the old velocity splits into cos r forward and sin r sideways, and the
    // fold adds the sideways size to the forward speed. For 10 turned by 10 degrees that is 1.74 +
    // 9.85 = 11.58. The absolute value makes a left turn gain as much as a right one.
    const float expected = c.speed * (std::fabs(std::sin(r)) + std::cos(r));
    EXPECT_NEAR(Forward(), expected, 2e-3f) << c.speed << " turned " << c.turn;
    EXPECT_NEAR(HSpeed(), expected, 2e-3f);
    // Only the last case gets here: 20 x (0.643 + 0.766) = 28.2. The fold may pass 25 within its
    // own step because the cap is applied before it, so the cut shows one frame later.
    if (expected > 25.f) {  // the forward cap bites in the next step
      w.input().fwd = true;
      Frame();
      EXPECT_NEAR(Forward(), 25.f, 2e-3f);
    }
  }
}

TEST_F(ControllerTest, NoBunnyForceAtOrAboveTheLimitButTheFoldStillGains) {
  auto& w = Make({{"world", "air"},
                  {"player", {{"velocity", {0, 0, 15}}}},
                  {"controller", {{"BunnyArtisHizi", 5}}}});
  auto& c = w.controller();
  for (int i = 0; i < 2; ++i) {  // the first frame's turn is folded in the second step
    w.input().fwd = true;
    w.input().look_x = 0.02f;
    Frame();
  }
  // With no force added, the gain checked next can come only from the fold.
  EXPECT_EQ(c.total_frame_carpan, 0.f);
  EXPECT_GT(Forward(), 15.f);
  // Below the limit the same input adds force.
  SetUp();
  auto& w2 = Make({{"world", "air"},
                   {"player", {{"velocity", {0, 0, 10}}}},
                   {"controller", {{"BunnyArtisHizi", 5}}}});
  w2.input().fwd = true;
  w2.input().look_x = 0.02f;
  Frame();
  EXPECT_EQ(w2.controller().total_frame_carpan, 1.f);
  // The turn input times BunnyArtisHizi times 4: 0.02 x 5 x 4 = 0.4.
  EXPECT_NEAR(w2.controller().m_bunnyCarpan, 0.02f * 5.f * 4.f, 1e-5f);
}

TEST_F(ControllerTest, SensitivityBelowOneScalesTheBunnyForce) {
  auto& w = Make({{"world", "air"},
                  {"player", {{"velocity", {0, 0, 10}}}},
                  {"controller", {{"BunnyArtisHizi", 5}}},
                  {"state", {{"Prefs.Sensivity", 0.5}}}});
  w.controller().uinput_x = 1.f;  // strafe input without a turn source of its own
  w.input().fwd = true;
  Frame();
  // c1 = |1 x 1.5| x 5 = 7.5, halved by the sensitivity.
  EXPECT_NEAR(w.controller().m_bunnyCarpan, 3.75f, 1e-5f);
  EXPECT_NEAR(w.controller().max_carpan1, 3.75f, 1e-5f);
}

// Calls GetInput directly, with no frame in between, so only the mapping from buttons and stick to
// throttle is tested. Tap and Autowalk run forward unless back is held, which gives 0. Under
// SplitTouch back wins over forward with -1. Standart ignores the stick here, and Analog takes the
// stick and ignores the forward button.
TEST_F(ControllerTest, ThrottleUnderEachScheme) {
  const struct {
    const char* scheme;
    bool fwd, bck;
    float analogX, analogY;
    float wantX, wantY;
  } cases[] = {
      {"Tap", false, false, 0, 0, 0, 1},        {"Tap", false, true, 0, 0, 0, 0},
      {"Autowalk", false, false, 0, 0, 0, 1},   {"Autowalk", true, true, 0, 0, 0, 0},
      {"SplitTouch", true, false, 0, 0, 0, 1},  {"SplitTouch", true, true, 0, 0, 0, -1},
      {"Standart", false, false, 0.5f, 0.5f, 0, 0}, {"Analog", true, false, -0.3f, 0.7f, -0.3f, 0.7f},
  };
  for (auto& c : cases) {
    SetUp();
    auto& w = Make({{"state", {{"Prefs.Sensivity", 1}, {"GameState.ControlTypeCache", c.scheme}}}});
    w.input().fwd = c.fwd;
    w.input().bck = c.bck;
    w.input().analog_x = c.analogX;
    w.input().analog_y = c.analogY;
    const Vec2 in = w.controller().GetInput();
    EXPECT_FLOAT_EQ(in.x, c.wantX) << c.scheme << " fwd " << c.fwd << " bck " << c.bck;
    EXPECT_FLOAT_EQ(in.y, c.wantY) << c.scheme << " fwd " << c.fwd << " bck " << c.bck;
  }
}

TEST_F(ControllerTest, HeldTapButtonSteersAndSwitchesTapMode) {
  auto& w = Make({});
  w.buttons().OnTabControllerLeft(true);
  const Vec2 in = w.controller().GetInput();
  EXPECT_FLOAT_EQ(in.x, -1.f);
  EXPECT_TRUE(GameState::TapMode);
  // Tap mode jumps on its own outside surf maps.
  w.controller().Update();
  EXPECT_TRUE(w.controller().m_Jump);
  // No physics step has run to use up the jump set above, so the second Update must itself turn
  // m_Jump back to false on a surf map.
  GameState::OyunMode = OyunMode::Surf;
  w.controller().Update();
  EXPECT_FALSE(w.controller().m_Jump);
}

TEST_F(ControllerTest, SideSlideRampsAndRightWinsOverLeft) {
  auto& w = Make({});
  const float x0 = w.controller().transform().position().x;
  for (int i = 0; i < 5; ++i) {
    w.input().left = true;
    w.input().right = true;
    Frame();
  }
  // Right: +x at yaw 0, ramping 0.01, 0.02, ... per step.
  EXPECT_NEAR(w.controller().transform().position().x - x0, 0.01f + 0.02f + 0.03f + 0.04f + 0.05f, 1e-4f);
  // xvel moves by 0.1 per step and is negative for a slide to the right; mag2 is the distance
  // moved in the latest step, here the fifth, 0.05.
  EXPECT_NEAR(w.controller().xvel, -0.5f, 1e-5f);
  EXPECT_NEAR(w.controller().mag2, 0.05f, 1e-5f);
  w.input().left = w.input().right = false;
  Frame();  // released: stops at once
  EXPECT_EQ(w.controller().xvel, 0.f);
  EXPECT_EQ(w.controller().mag2, 0.f);
}

// Gravity is off, so the vertical speed can change only through a cap: -30 becomes -16 with the
// cap on and stays exactly -30 once the level lifts it.
TEST_F(ControllerTest, SurfCaps) {
  const struct {
    const char* what;
    json state;
    json controller;
    Vec3 velocity;
    float wantForward, wantVertical;
  } cases[] = {
      {"surf slide caps forward speed", {{"GameState.SurfSliding", true}}, {{"SurfSlideMaxSpeed", 14}}, {0, 0, 20}, 14.f,
       0.f},
      {"surf physics caps falling speed", {{"GameState.OyunMode", "Surf"}}, {{"SurfMaxHizDikey", 16}}, {0, -30, 10},
       10.f, -16.f},
      {"the level can lift the surf caps",
       {{"GameState.OyunMode", "Surf"}, {"LevelFizik.MaxHizYDisabled", true}},
       {{"SurfMaxHizDikey", 16}},
       {0, -30, 10},
       10.f,
       -30.f},
      {"forward speed never exceeds SurfMaxHiz", json::object(), json::object(), {0, 0, 40}, 25.f, 0.f},
  };
  for (auto& c : cases) {
    SetUp();
    json st = c.state;
    st["Prefs.Sensivity"] = 1;
    auto& w = Make({{"world", "air"},
                    {"gravity", {0, 0, 0}},
                    {"player", {{"velocity", {c.velocity.x, c.velocity.y, c.velocity.z}}}},
                    {"controller", c.controller},
                    {"state", st}});
    // Forward is held because a released throttle can bleed 1% per step in the air, which would
    // turn the expected 10 into 9.9.
    w.input().fwd = true;
    Frame();
    EXPECT_NEAR(Forward(), c.wantForward, 1e-3f) << c.what;
    EXPECT_NEAR(w.body().velocity().y, c.wantVertical, 1e-3f) << c.what;
  }
}

TEST_F(ControllerTest, Don180TurnsInHalfASecondAndCapsUntilReset) {
  auto& w = Make({{"world", "air"}, {"gravity", {0, 0, 0}}, {"player", {{"velocity", {0, 0, 20}}}}});
  auto& c = w.controller();
  c.Don180();
  EXPECT_TRUE(c.active180);
  // The cap comes before the fold, so while turning the sideways part of each frame's 7.2 degrees
  // is folded on top of it: the speed settles at 10 / (1 - sin 7.2°).
  const float turnFold = 10.f / (1.f - std::sin(7.2f * kDeg2Rad));
  // The count ends the loop if the turn never gets there. At 7.2 degrees a frame, 180 degrees take
  // 25 frames, or half a second at 0.02 s each.
  int frames = 0;
  while (std::fabs(c.transform().yaw() - 180.f) > 0.5f && frames < 100) {
    w.input().fwd = true;
    Frame();
    ++frames;
    EXPECT_LE(Forward(), turnFold + 1e-3f) << frames;
  }
  EXPECT_LE(frames, 25);
  // Now moving along the new facing: world -z.
  for (int i = 0; i < 5; ++i) {
    w.input().fwd = true;
    Frame();
  }
  EXPECT_LT(w.body().velocity().z, -5.f);
  EXPECT_NEAR(Forward(), 10.f, 1e-3f);
  // Finishing the turn does not end the cap: active180 stays set until aktif180Sifirla is called.
  EXPECT_TRUE(c.active180);
  c.aktif180Sifirla(nullptr, nullptr);
  // A 20 degree turn folds 10 into about 10 x (0.342 + 0.940) = 12.8, which can show only if the
  // cap of 10 is gone.
  w.controller().transform().SetRotation(w.controller().transform().rotation() * AngleAxis(20, {0, 1, 0}));
  w.input().fwd = true;
  Frame();
  EXPECT_GT(Forward(), 10.f);
}

TEST_F(ControllerTest, LandingOnASlideIsGroundWithoutALanding) {
  auto& w = Make({{"world", "air"}, {"player", {{"position", {0, 3, 0}}}}});
  // The object's name is all that marks it as a slide here. Its box is 2 high around y = -1, so
  // its top lies at y = 0 and the player drops onto it from 3.
  GameObject* slide = w.engine().CreateObject("surfslide_1");
  slide->transform().SetPosition({0, -1, 0});
  slide->AddComponent<BoxCollider>()->size = Vec3(50, 2, 50);
  int grounds = 0;
  w.controller().GroundEvent.Add([&](RigidbodyFirstPersonController&) { ++grounds; });
  // Set by hand, so that the check after the landing proves a slide still clears the flag although
  // it raises no GroundEvent.
  w.controller().m_Jumping = true;
  bool landed = false;
  for (int i = 0; i < 100 && !landed; ++i) {
    Frame();
    landed = w.controller().m_IsGrounded;
  }
  ASSERT_TRUE(landed);
  EXPECT_EQ(grounds, 0);
  EXPECT_FALSE(w.controller().m_Jumping);

  // The same landing on ordinary ground raises the event once.
  SetUp();
  auto& w2 = Make({{"player", {{"position", {0, 3, 0}}}}});
  int grounds2 = 0, airs = 0;
  w2.controller().GroundEvent.Add([&](RigidbodyFirstPersonController&) { ++grounds2; });
  w2.controller().AirEvent.Add([&](RigidbodyFirstPersonController&) { ++airs; });
  for (int i = 0; i < 100; ++i) Frame();
  // Most of the 100 frames are spent on the ground, so a count of 1 shows the event belongs to the
  // landing and not to every ground step. AirEvent, in contrast, repeats during the fall.
  EXPECT_EQ(grounds2, 1);
  EXPECT_GT(airs, 5);
}

// Starting from rest, about 80 steps of 0.1 reach 0.99 x 8 = 7.92. From there the speed swings by
// one step of 0.1 either way, which the tolerance of 0.15 covers.
TEST_F(ControllerTest, GroundAccelerationReachesTheGroundMaximumAndHoldsIt) {
  auto& w = Make({});
  for (int i = 0; i < 200; ++i) {
    w.input().fwd = true;
    Frame();
  }
  // +0.1 per step below 0.99 x 8, -0.1 at or above it: the speed settles around the maximum.
  EXPECT_NEAR(HSpeed(), 8.f * 0.99f, 0.15f);
  EXPECT_GT(restores, 100);
  // The label shows `mag` times 51, rounded to a whole number: a speed of 7.92 reads 404.
  EXPECT_EQ(w.controller().TextSpeed->text, std::to_string(static_cast<int>(std::round(w.controller().mag * 51.f))));
}

TEST_F(ControllerTest, HudLabelsHiddenAtStartFollowDebugMode) {
  const struct {
    bool debug;
    bool inputXShown;
  } cases[] = {{true, true}, {false, false}};
  for (auto& c : cases) {
    SetUp();
    auto& w = Make({{"controller", {{"DebugMode", c.debug}}}});
    Frame();
    auto& ctl = w.controller();
    EXPECT_FALSE(ctl.TextSpeedY->gameObject().activeSelf());
    EXPECT_TRUE(ctl.TextSpeed->gameObject().activeSelf());
    EXPECT_EQ(ctl.TextInputX->gameObject().activeSelf(), c.inputXShown);
    EXPECT_EQ(ctl.TextBunny->gameObject().activeSelf(), c.inputXShown);
    if (c.debug) {
      EXPECT_EQ(ctl.TextInputX->text, "0.000 inputX");
    }
  }
}

// ---------------------------------------------------------------- rest and support

// The player stands still on a box over nothing. Standing still puts the body to sleep every step,
// so whatever takes the box away must wake it, or it hangs in the air.
struct SupportCase {
  // Becomes part of the GoogleTest test name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  bool kinematicBox;  // the box is a kinematic body rather than static geometry
  bool dropIn;        // the player lands on the box before standing still, rather than starting on it
  // Runs once the player is at rest and asleep. It may destroy the box, so the test must not touch
  // the box afterwards.
  std::function<void(Engine&, GameObject& box)> takeAway;
};

class SupportGoesAway : public ControllerTest, public ::testing::WithParamInterface<SupportCase> {};

TEST_P(SupportGoesAway, ThePlayerAtRestWakesAndFalls) {
  const SupportCase& c = GetParam();
  // The box top is at y = 0 and a resting player's centre is 1 above it, so 1.0 starts in contact
  // and 2.5 falls 1.5 first. The "air" world has no ground that could catch the player later.
  auto& w = Make({{"world", "air"}, {"player", {{"position", {0, c.dropIn ? 2.5 : 1.0, 0}}}}});
  GameObject* box = w.engine().CreateObject("Box");
  box->transform().SetPosition({0, -0.5f, 0});
  box->AddComponent<BoxCollider>()->size = Vec3(4, 1, 4);
  if (c.kinematicBox) {
    auto* rb = box->AddComponent<Rigidbody>();
    rb->isKinematic = true;
    rb->useGravity = false;
  }
  // The drop from 2.5 takes about 24 steps, which leaves the rest of the 60 for landing, stopping
  // and falling asleep.
  for (int i = 0; i < 60; ++i) Frame();
  auto& ctl = w.controller();
  ASSERT_TRUE(ctl.m_IsGrounded);
  ASSERT_TRUE(w.body().IsSleeping());
  const float y0 = ctl.transform().position().y;
  ASSERT_NEAR(y0, 1.f, 0.02f);

  c.takeAway(w.engine(), *box);
  // 30 frames are 0.6 s of falling: about 8 in speed and 2.4 in height at gravity 13.5. The limits
  // of 3 and 1 below leave room for a wake-up a few steps late.
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_FALSE(ctl.m_IsGrounded);
  EXPECT_FALSE(w.body().IsSleeping());
  EXPECT_LT(w.body().velocity().y, -3.f);
  EXPECT_LT(ctl.transform().position().y, y0 - 1.f);
}

// Covers static and kinematic boxes separately, since each can vanish or move in its own way.
// Moving to x = 20 takes a box 4 wide completely out from under the player.
const SupportCase kSupportCases[] = {
    {"Hidden", false, false, [](Engine&, GameObject& b) { b.SetActive(false); }},
    {"HiddenAfterALanding", false, true, [](Engine&, GameObject& b) { b.SetActive(false); }},
    {"Destroyed", false, false, [](Engine& e, GameObject& b) { e.Destroy(&b); }},
    {"ColliderSwitchedOff", false, false, [](Engine&, GameObject& b) { b.GetComponent<BoxCollider>()->SetEnabled(false); }},
    {"MovedAside", false, false, [](Engine&, GameObject& b) { b.transform().SetPosition({20, -0.5f, 0}); }},
    {"MovedAsideAfterALanding", false, true, [](Engine&, GameObject& b) { b.transform().SetPosition({20, -0.5f, 0}); }},
    {"KinematicHidden", true, false, [](Engine&, GameObject& b) { b.SetActive(false); }},
    {"KinematicMovedAside", true, false, [](Engine&, GameObject& b) { b.transform().SetPosition({20, -0.5f, 0}); }},
    {"KinematicMovedAsideWithMovePosition", true, false,
     [](Engine&, GameObject& b) { b.GetComponent<Rigidbody>()->MovePosition({20, -0.5f, 0}); }},
    {"KinematicBodyRemoved", true, false, [](Engine& e, GameObject& b) { e.Destroy(b.GetComponent<Rigidbody>()); b.SetActive(false); }},
};

INSTANTIATE_TEST_SUITE_P(Controller, SupportGoesAway, ::testing::ValuesIn(kSupportCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- speedometer

TEST_F(ControllerTest, SpeedometerShowsNonFiniteAndHugeSpeedsWithoutOverflow) {
  // Covers speeds that cannot be turned into an int as they are: not a number shows 0, and
  // anything too large shows 999999. In the infinite case, rotating into the player's frame
  // multiplies infinity by zero, which gives not a number. The last row is the normal path, 10 x
  // 51 = 510.
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    Vec3 velocity;
    const char* shown;
  } cases[] = {
      {"not a number", {nan, 0, 0}, "0"},
      {"infinite, so not a number once turned into the player's frame", {0, 0, inf}, "0"},
      {"a length too large for a float", {3e38f, 0, 3e38f}, "999999"},
      {"beyond what the label holds", {0, 0, 3e30f}, "999999"},
      {"an ordinary run", {0, 0, 10}, "510"},
  };
  for (auto& k : cases) {
    SetUp();
    auto& w = Make({{"world", "air"}, {"player", {{"position", {0, 50, 0}}}}});
    Frame();
    // Straight into the controller's step: the physics world is not asked to carry such a speed.
    w.body().SetVelocity(k.velocity);
    w.controller().FixedUpdate();
    EXPECT_EQ(w.controller().TextSpeed->text, k.shown) << k.what;
  }
}

TEST_F(ControllerTest, RegistersItselfAsThePlayer) {
  auto& w = Make({});
  Frame();
  EXPECT_EQ(GameState::playerRigidBody.get(), &w.controller());
  // Destroying the world must also empty the handle in GameState, so that nobody reaches a dead
  // controller through it. TearDown resets `world` again, which does nothing on an empty pointer.
  world.reset();
  EXPECT_FALSE(GameState::playerRigidBody);
}

}  // namespace
