// Level physics and the small level pieces around the player: the per-level tuning copy, jump pads,
// moving platforms, the follow and reset helpers, and the two animation ground probes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "movement_state.h"
#include "app/common/sim.h"
#include "movement/ground_checks.h"
#include "movement/jump_force.h"
#include "movement/level_fizik.h"
#include "movement/platform_catcher.h"
#include "movement/position_keepers.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/render.h"
#include "session/i_game_manager.h"
#include "state/game_state.h"

using namespace vn;
using json = nlohmann::json;

namespace {

// Moves a platform at a constant velocity: through its transform each frame, the way its animation
// does, or with its body's MovePosition each physics step, the way a script drives a kinematic body.
class TestPlatformMover : public Component {
 public:
  enum class Way { TransformEachFrame, TransformEachStep, MovePositionEachStep };
  Vec3 velocity{0.f};
  // The component registration exposes only the velocity, so a mover built from a scene file runs
  // with this default until a test assigns another way.
  Way way = Way::TransformEachFrame;
  void Update() override {
    if (way == Way::TransformEachFrame) transform().SetPosition(transform().position() + velocity * Time::deltaTime());
  }
  void FixedUpdate() override {
    // Both step variants aim at the same target, one fixed step ahead of where the transform is
    // now, so they differ only in how the move is made.
    const Vec3 to = transform().position() + velocity * Time::fixedDeltaTime();
    if (way == Way::TransformEachStep) transform().SetPosition(to);
    // This way needs a Rigidbody on the same object as the mover.
    if (way == Way::MovePositionEachStep) GetComponent<Rigidbody>()->MovePosition(to);
  }
};

// Counts what enters and leaves the trigger it sits on.
class TriggerCounter : public Component {
 public:
  int enters = 0, exits = 0;
  void OnTriggerEnter(Collider&) override { ++enters; }
  void OnTriggerExit(Collider&) override { ++exits; }
};

// Records what level objects report to the mode manager.
class RecordingGameManager : public IGameManager {
 public:
  int padContacts = 0;
  // Kept only to compare identities; nothing here reads through the pointer.
  Object* lastSender = nullptr;
  void Olay_CarpismaSkorKutusu(Object*, const void*) override {}
  void Olay_CarpismaZiplamaKutusu(Object* gonderen, const void*) override {
    ++padContacts;
    lastSender = gonderen;
  }
  void Olay_LevelTamamlandi(Object*, const void*) override {}
  void Olay_OyuncuDustu(Object*, const void*) override {}
  void baslangicAyarlama() override {}
  void SkyBoxAyarla() override {}
  void StartGame() override {}
};

class LevelPhysicsTest : public ::testing::Test {
 protected:
  // The mover must be known to the registry by name before a scene that uses it is loaded, so this
  // runs once ahead of the suite's first test.
  static void SetUpTestSuite() {
    sim::RegisterGameComponents();
    ComponentRegistry::Global()
        .Register<TestPlatformMover>("TestPlatformMover")
        .Field("velocity", &TestPlatformMover::velocity);
  }
  // Tests that loop over cases call this by hand before each case, because gtest runs it only once
  // per test and the movement state would otherwise carry over.
  void SetUp() override {
    ResetMovementState();
  }
  // These flags and the manager reference are static and outlive the world, so they are put back
  // here; otherwise a test that sets them would change the ones that run after it.
  void TearDown() override {
    world.reset();
    GameState::GameManager.Reset();
    GameState::b_SurfModeFizik = false;
    GameState::b_SurfModeAnim = false;
    LevelFizik::MaxHizYDisabled = false;
  }

  // The world is kept in the fixture, so the returned reference is good only until TearDown resets
  // it or a looping test builds its next world.
  sim::SimWorld& Make(json doc) { return MakeSimWorld(std::move(doc), scenario, world); }
  static json Scene(const char* name) { return {{"scene", std::string("data/scenes/") + name + ".json"}}; }
  // One frame covers exactly one physics step of 0.02 s, which is why the tests count frames as
  // steps: 50 frames make one second.
  void Frame() { world->engine().Frame(0.02f); }
  // Frames until the player's vertical speed turns upward; the number of frames run, or -1.
  // Keeps the horizontal speed from before the last frame.
  int FramesUntilLaunch(int limit) {
    for (int i = 1; i <= limit; ++i) {
      // Read before the frame runs, so when a launch is found the field still holds the speed from
      // just before the contact.
      hspeedBefore = HSpeed();
      Frame();
      const Rigidbody& b = world->body();
      // The pad's push waits as a pending change until the next simulation, so both parts are
      // added. A falling body gives -30 + 0 and the loop goes on; after the contact it is 0.2 + 30
      // and the loop ends.
      if (b.velocity().y + b.pendingVelocityChange().y > 0.f) return i;
    }
    // Callers assert a result above 0, so a pad that never fires stops the test here instead of
    // failing in the speed checks.
    return -1;
  }

  float HSpeed() const {
    const Vec3 v = world->body().velocity();
    return std::sqrt(v.x * v.x + v.z * v.z);
  }

  sim::Scenario scenario;
  std::unique_ptr<sim::SimWorld> world;
  float hspeedBefore = 0.f;
};

// ---------------------------------------------------------------- jump pads

TEST_F(LevelPhysicsTest, PadLaunchFromAFallIsTheSameForEveryMassAndTheCapBitesNextStep) {
  // The expected speeds below do not mention the mass: a push that was divided by mass would
  // differ between 0.5 and 80. Two cases also move sideways, to show what the launch does to
  // horizontal speed.
  const struct {
    float mass;
    Vec3 velocity;
  } cases[] = {{0.5f, {2, -30, 1}}, {1.f, {0, -30, 0}}, {12.f, {2, -30, 1}}, {80.f, {0, -30, 0}}};
  for (auto& k : cases) {
    SetUp();
    auto& w = Make({{"world", Scene("testJumpPad")},
                    {"player", {{"position", {0, 3, 0}}, {"velocity", {k.velocity.x, k.velocity.y, k.velocity.z}}, {"mass", k.mass}}}});
    w.controller().active180 = true;
    GameObject* holder = w.engine().CreateObject("GameManager");
    auto* gm = holder->AddComponent<RecordingGameManager>();
    // Set before the first frame, so the manager is already in place when the pad makes contact
    // and reports it.
    GameState::GameManager = gm;
    log::Capture cap;

    const std::string what = "mass " + std::to_string(k.mass) + " sideways " + std::to_string(k.velocity.x);
    ASSERT_GT(FramesUntilLaunch(20), 0) << what;
    const Rigidbody& b = w.body();
    // The fall is dropped: 0.2 now, plus the pad's speed change at the next simulation.
    EXPECT_NEAR(b.velocity().y, 0.2f, 1e-5f) << what;
    // With the 0.2 already in the velocity this adds up to 30.2 at the next simulation, whatever
    // the speed of the fall was.
    EXPECT_NEAR(b.pendingVelocityChange().y, 30.f, 1e-4f) << what;
    // The frame of contact still costs one percent of horizontal speed. At about 2.2 units per
    // second that is some 0.02, twice the tolerance, so the factor is really tested in the
    // sideways cases; in the others both sides are zero.
    EXPECT_NEAR(HSpeed(), hspeedBefore * 0.99f, 0.01f) << what << ": horizontal motion is kept";
    EXPECT_FALSE(w.controller().active180) << "the pad ends a 180-degree turn";
    EXPECT_EQ(gm->padContacts, 1);
    EXPECT_EQ(gm->lastSender, w.engine().Find("JumpPad")->GetComponent<JumpForce>());
    // A single launch message also shows that the pad did not fire twice on one contact.
    EXPECT_EQ(cap.Count("jumpforce."), 1u);

    Frame();  // the launch: 30.2 less one step of gravity
    // The controller's cap of 15 does not show yet, because the 30 was still pending when the
    // controller ran. The result is 30.2 - 0.27 = 29.93.
    EXPECT_NEAR(b.velocity().y, 30.2f - 13.5f * 0.02f, 1e-3f) << what;
    Frame();  // the controller's vertical cap
    // Now the controller sees the full speed and cuts it to 15, and the simulation then takes off
    // one step of gravity: 15 - 0.27 = 14.73. The order matters, since capping after gravity would
    // leave 15.
    EXPECT_NEAR(b.velocity().y, 15.f - 13.5f * 0.02f, 1e-3f) << what;
  }
}

TEST_F(LevelPhysicsTest, PadThatLiftsTheCapLeavesTheClimbUncappedUntilCleared) {
  // The pad below x = 20 is the one that lifts the cap; the pad at the origin, used in the test
  // above, leaves it in force.
  auto& w = Make({{"world", Scene("testJumpPad")}, {"player", {{"position", {20, 3, 0}}, {"velocity", {0, -30, 0}}}}});
  Frame();
  EXPECT_FALSE(LevelFizik::MaxHizYDisabled) << "a pad clears the flag when it starts";
  ASSERT_GT(FramesUntilLaunch(20), 0);
  EXPECT_TRUE(LevelFizik::MaxHizYDisabled);
  // Only gravity slows the climb while the flag is set. Ten steps take off 10 * 0.27 = 2.7, so the
  // speed ends at 27.5, still far above the ordinary cap of 15.
  float expected = 30.2f;
  for (int i = 0; i < 10; ++i) {
    Frame();
    expected -= 13.5f * 0.02f;
    ASSERT_NEAR(w.body().velocity().y, expected, 1e-3f) << "step " << i;
  }
  // What the scoring collider does on its next contact.
  LevelFizik::MaxHizYDisabled = false;
  // With the flag cleared the cap works again in the very next step, cutting about 27.5 to 15
  // before gravity makes it 14.73.
  Frame();
  EXPECT_NEAR(w.body().velocity().y, 15.f - 13.5f * 0.02f, 1e-3f);
}

TEST_F(LevelPhysicsTest, PadIgnoresWhatIsNotThePlayer) {
  // The player hangs 40 units up to stay out of the way: in the 20 frames of this test, 0.4 s, it
  // falls only about one unit.
  auto& w = Make({{"world", Scene("testJumpPad")}, {"player", {{"position", {0, 40, 0}}}}});
  GameObject* crate = w.engine().CreateObject("Crate");
  crate->transform().SetPosition({0.f, 1.f, 0.f});
  crate->AddComponent<BoxCollider>();
  auto* rb = crate->AddComponent<Rigidbody>();
  // At 0.2 units per frame the crate comes down on the pad well inside the 20 frames.
  rb->SetVelocity({0.f, -10.f, 0.f});
  log::Capture cap;
  for (int i = 0; i < 20; ++i) Frame();
  // The small margin allows for the crate settling on the pad but not for a push upward.
  EXPECT_LE(rb->velocity().y, 0.01f);
  EXPECT_EQ(cap.Count("jumpforce."), 0u);
}

// A player holding jump skims onto a pad at speed: the ground check finds the pad a step before the body
// touches it, the ordinary jump fires, and the pad alone is never touched. The thin volume the maps
// lay over their pads launches the player all the same.
TEST_F(LevelPhysicsTest, PadVolumeLaunchesAPlayerWhoseHeldJumpFiresFirst) {
  // The run without the volume is the control: it shows that the pad alone is missed on this
  // approach, which gives the second run its meaning.
  for (const bool volume : {false, true}) {
    SetUp();
    // The approach is shallow and fast, 0.24 units along x per frame but only 0.01 down at the
    // start, so the ground check can act before the body makes contact.
    auto& w = Make({{"world", Scene("testJumpPad")}, {"player", {{"position", {-2.8, 1.8, 0}}, {"velocity", {12, -0.5, 0}}}}});
    if (volume) {
      GameObject* v = w.engine().CreateObject("JumpPadVolume");
      v->transform().SetPosition({0.f, 0.3f, 0.f});
      auto* box = v->AddComponent<BoxCollider>();
      // Centred at height 0.3, the volume covers heights 0 to 0.6 and reaches 3 units each way
      // along x and z.
      box->size = Vec3(6.f, 0.6f, 6.f);
      box->isTrigger = true;
      v->AddComponent<JumpForce>()->JumpForcePower = 30.f;
    }
    w.input().jump = true;
    log::Capture cap;
    float top = 0.f;
    for (int i = 0; i < 40; ++i) {
      Frame();
      // The peak is kept because a launch is capped and slowed by gravity within the run, so the
      // speed at the last frame would not tell the two cases apart.
      top = std::max(top, w.body().velocity().y);
    }
    if (volume) {
      EXPECT_GE(cap.Count("jumpforce."), 1u);
      // A launch shows at least the capped 14.73 of the first pad test, while the plain jump below
      // stays under 10, so the two limits cannot both be met.
      EXPECT_GT(top, 14.f) << "launched by the pad";
    } else {
      EXPECT_EQ(cap.Count("jumpforce."), 0u) << "the held jump no longer skips the pad: this case shows nothing";
      EXPECT_LT(top, 10.f);
    }
  }
}

// ---------------------------------------------------------------- moving platform

TEST_F(LevelPhysicsTest, PlatformCarriesThePlayerInItsTriggerAndLetsGoOnStepOff) {
  auto& w = Make({{"world", Scene("testMovingPlatform")}, {"player", {{"position", {0, 1, 0}}}}});
  Transform& player = w.controller().transform();
  GameObject* platform = w.engine().Find("MovingPlatform");
  Frame();
  Frame();
  // An assertion rather than an expectation, since the ride measured below means nothing if the
  // player was never attached.
  ASSERT_EQ(player.parent(), &platform->transform()) << "standing in the catcher makes the player a child";

  const float platformX0 = platform->transform().position().x;
  const float playerX0 = player.position().x;
  for (int i = 0; i < 50; ++i) Frame();
  const float moved = platform->transform().position().x - platformX0;
  // Fifty frames are one second, so the scene's platform moves at about one unit per second. The
  // margin allows for one frame more or less, 0.02.
  EXPECT_NEAR(moved, 1.f, 0.03f);
  // Compared with the distance the platform really covered, not with the nominal 1, so the
  // platform's own rounding does not count against the player.
  EXPECT_NEAR(player.position().x - playerX0, moved, 0.02f) << "the player rides along";
  EXPECT_NEAR(player.position().y, 1.f, 0.05f);

  // Off the edge onto the floor: detached in the very next physics step, and no longer carried.
  player.SetPosition({10.f, 1.f, 0.f});
  Frame();
  EXPECT_EQ(player.parent(), nullptr);
  // The starting point is read after the detaching frame. From here a player still being carried
  // would drift 0.2 in ten frames, far more than the tolerance.
  const float x = player.position().x;
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_NEAR(player.position().x, x, 1e-3f);
}

struct CarryCase {
  // Also used as the suffix of the generated test name, so it may hold only letters, digits and
  // underscores and must be unique in the list.
  const char* name;
  TestPlatformMover::Way way;
  Vec3 velocity;
};

class PlatformCarry : public LevelPhysicsTest, public ::testing::WithParamInterface<CarryCase> {};

TEST_P(PlatformCarry, ThePlayerStandingOnTheMovingPlatformMovesExactlyAsFarAsIt) {
  const CarryCase& c = GetParam();
  auto& w = Make({{"world", Scene("testMovingPlatform")}, {"player", {{"position", {0, 1, 0}}}}});
  Transform& player = w.controller().transform();
  GameObject* platform = w.engine().Find("MovingPlatform");
  auto* mover = platform->GetComponent<TestPlatformMover>();
  // The scene gives the platform a speed of its own; it is stopped so that the player can come to
  // rest before the measured ride starts.
  mover->velocity = Vec3(0.f);
  for (int i = 0; i < 5; ++i) Frame();
  ASSERT_EQ(player.parent(), &platform->transform());
  // A sleeping body is the demanding case: the ride has to move a player that the physics has
  // stopped simulating.
  ASSERT_TRUE(w.body().IsSleeping()) << "standing still on the platform";

  mover->way = c.way;
  mover->velocity = c.velocity;
  // Both starting points are taken after the mover is set but before the next frame, so platform
  // and player are measured over the same 50 steps.
  const Vec3 platform0 = platform->transform().position();
  const Vec3 player0 = player.position();
  for (int i = 0; i < 50; ++i) Frame();
  const Vec3 moved = platform->transform().position() - platform0;
  // The slanted velocity (0.6, 0.3, -0.8) has length sqrt(0.36 + 0.09 + 0.64), about 1.044, and
  // the platform should cover that in one second, give or take a step.
  EXPECT_NEAR(glm::length(moved), glm::length(c.velocity), 0.03f) << "one second of motion";
  const Vec3 carried = player.position() - player0;
  // Much tighter than the check on the platform itself: a player lagging one step behind at speed
  // 1 would be off by 0.02, two hundred times this tolerance.
  EXPECT_NEAR(carried.x, moved.x, 1e-4f);
  EXPECT_NEAR(carried.y, moved.y, 1e-4f);
  EXPECT_NEAR(carried.z, moved.z, 1e-4f);
  EXPECT_EQ(player.parent(), &platform->transform());
  // The ground flag has to hold while the platform rises or sinks as well, not only on level
  // rides.
  EXPECT_TRUE(w.controller().m_IsGrounded);
}

// The transform is written per frame or per step and the body is driven with MovePosition, each on
// a level path. The slanted cases add a rise, and the sinking case lowers the support by 0.006 per
// step, where a player could be left hanging.
INSTANTIATE_TEST_SUITE_P(
    Platform, PlatformCarry,
    ::testing::Values(CarryCase{"TransformEachFrame", TestPlatformMover::Way::TransformEachFrame, {1, 0, 0}},
                      CarryCase{"TransformEachStep", TestPlatformMover::Way::TransformEachStep, {1, 0, 0}},
                      CarryCase{"MovePositionEachStep", TestPlatformMover::Way::MovePositionEachStep, {1, 0, 0}},
                      CarryCase{"MovePositionSlantedUp", TestPlatformMover::Way::MovePositionEachStep, {0.6f, 0.3f, -0.8f}},
                      CarryCase{"TransformSlantedUp", TestPlatformMover::Way::TransformEachStep, {0.6f, 0.3f, -0.8f}},
                      CarryCase{"MovePositionSinking", TestPlatformMover::Way::MovePositionEachStep, {0.5f, -0.3f, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LevelPhysicsTest, PlatformsAreListedByName) {
  // The player stands on the floor at x = 10, away from the moving platform, so the listing cannot
  // depend on anyone having stepped onto it.
  auto& w = Make({{"world", Scene("testMovingPlatform")}, {"player", {{"position", {10, 1, 0}}}}});
  Frame();
  PlatformCatcher* last = PlatformCatcher::i.get();
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->playerGet.get(), &w.controller().gameObject());
  ASSERT_EQ(last->platforms.size(), 2u);
  EXPECT_EQ(last->Platform("IdlePlatform"), &w.engine().Find("IdlePlatform")->transform());
  EXPECT_EQ(last->Platform("MovingPlatform"), &w.engine().Find("MovingPlatform")->transform());
  EXPECT_EQ(last->Platform("Floor"), nullptr) << "only catchers are platforms";
  ASSERT_EQ(last->platforms_keys.size(), 2u);
  ASSERT_EQ(last->platforms_vals.size(), 2u);
  // The two lists run in parallel: the value at position k belongs to the key at position k. The
  // check goes through the map, so it assumes no particular order of names.
  for (size_t k = 0; k < 2; ++k)
    EXPECT_EQ(last->platforms_vals[k].get(), last->platforms.at(last->platforms_keys[k]).get());
}

// ---------------------------------------------------------------- triggers and the resting player

// A player standing still sleeps from its first step; a trigger must see it all the same.
struct RestingTriggerCase {
  const char* name;
  Vec3 zoneAt;  // where the zone starts; the player stands at the origin
  bool hidden;  // the zone starts switched off
  // Changes the scene after the first three frames. It may be empty, for the case where the
  // overlap exists from the start, so the test checks it before calling.
  std::function<void(GameObject& zone, Transform& player)> act;
};

class RestingInTrigger : public LevelPhysicsTest, public ::testing::WithParamInterface<RestingTriggerCase> {};

TEST_P(RestingInTrigger, TheTriggerSeesTheSleepingPlayerEnterAndLeave) {
  const RestingTriggerCase& c = GetParam();
  auto& w = Make({{"player", {{"position", {0, 1, 0}}}}});
  GameObject* zone = w.engine().CreateObject("Zone");
  zone->transform().SetPosition(c.zoneAt);
  auto* box = zone->AddComponent<BoxCollider>();
  box->isTrigger = true;
  // Around (0, 1, 0) the zone spans -1.5 to 1.5 along x and z, which takes in the player at the
  // origin. Starting at x = 10 it spans 8.5 to 11.5 and does not touch him.
  box->size = Vec3(3, 3, 3);
  auto* counter = zone->AddComponent<TriggerCounter>();
  // Switched off only after the collider and the counter are in place, so the later
  // SetActive(true) brings up a complete zone.
  if (c.hidden) zone->SetActive(false);
  Transform& player = w.controller().transform();
  // These frames let the player fall asleep before anything changes; in the case that starts
  // inside, the enter is due here already.
  for (int i = 0; i < 3; ++i) Frame();
  if (c.act) c.act(*zone, player);
  for (int i = 0; i < 5; ++i) Frame();
  ASSERT_TRUE(w.body().IsSleeping()) << "the player stands still";
  // Exactly one: the enter must neither be missed because the body sleeps nor be repeated on the
  // steps that follow.
  EXPECT_EQ(counter->enters, 1);
  EXPECT_EQ(counter->exits, 0);

  // The zone taken away from the still player: it leaves.
  zone->transform().SetPosition({30, 1, 0});
  // Only the zone has moved and nothing has touched the player's body, so the exit has to be
  // noticed from the zone's side.
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(counter->enters, 1);
  EXPECT_EQ(counter->exits, 1);
}

// The overlap arises in four ways: present from the start, by moving the player, by moving the
// zone, and by switching the zone on. Each must give the same single enter and single exit.
INSTANTIATE_TEST_SUITE_P(
    Triggers, RestingInTrigger,
    ::testing::Values(
        RestingTriggerCase{"StartsInside", {0, 1, 0}, false, nullptr},
        RestingTriggerCase{"PutInside", {10, 1, 0}, false, [](GameObject&, Transform& p) { p.SetPosition({10, 1, 0}); }},
        RestingTriggerCase{"ZoneMovedOverThePlayer", {10, 1, 0}, false,
                           [](GameObject& z, Transform&) { z.transform().SetPosition({0, 1, 0}); }},
        RestingTriggerCase{"ZoneSwitchedOnAroundThePlayer", {0, 1, 0}, true, [](GameObject& z, Transform&) { z.SetActive(true); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- level physics settings

TEST_F(LevelPhysicsTest, LevelSettingsReachTheControllerEveryFrameWhateverStartsFirst) {
  auto& w = Make({{"world", Scene("testLevelFizik")}, {"player", {{"position", {0, 50, 0}}}}});
  auto& c = w.controller();
  Frame();
  LevelFizik* lf = w.engine().Find("LevelPhysics")->GetComponent<LevelFizik>();
  // The level object was loaded before the player existed, so it started before the player registered.
  EXPECT_EQ(lf->player.get(), &c);
  EXPECT_EQ(lf->rb.get(), &w.body());

  // Another part writes its own values; the level's come back in the next frame.
  c.MaxHizY = 99.f;
  c.movementSettings.JumpForce = 1.f;
  w.engine().physics().SetGravity({0.f, -30.f, 0.f});
  Frame();
  EXPECT_EQ(c.BunnyMaxHiz, 17.f);
  EXPECT_EQ(c.SurfMaxHiz, 21.f);
  EXPECT_EQ(c.BunnyMaxHizTap, 23.f);
  EXPECT_EQ(c.SurfSlideMaxSpeed, 12.f);
  EXPECT_EQ(c.BunnyArtisHizi, 70.f);
  EXPECT_EQ(c.BunnysizYavaslamaHizi, 50.f);
  // Fractions such as 0.98 have no exact float form, so they are compared with a rounding margin;
  // the whole numbers around them are exact.
  EXPECT_FLOAT_EQ(c.HavadaGazKesme, 0.98f);
  EXPECT_EQ(c.movementSettings.JumpForce, 44.f);
  EXPECT_EQ(c.YerdeMaxHiz, 7.f);
  EXPECT_EQ(c.MaxHizY, 13.f);
  EXPECT_EQ(c.SurfMaxHizDikey, 16.f);
  EXPECT_EQ(c.Don180MaxHiz, 9.f);
  EXPECT_FLOAT_EQ(c.YerdeHizlanma, 0.2f);
  EXPECT_FLOAT_EQ(c.YerdeYavaslama, 0.3f);
  EXPECT_EQ(w.engine().physics().gravity(), Vec3(0.f, -11.5f, 0.f));
}

TEST_F(LevelPhysicsTest, SurfPhysicsSettingAppliesTheSurfVerticalCapOutsideSurf) {
  auto& w = Make({{"world", Scene("testLevelFizik")}, {"player", {{"position", {0, 50, 0}}, {"velocity", {0, -30, 0}}}}});
  Frame();
  // The mode stays Casual, so the two surf answers below can only come from the level's settings.
  EXPECT_EQ(GameState::OyunMode, OyunMode::Casual);
  EXPECT_TRUE(GameState::SurfModeFizik());
  EXPECT_TRUE(GameState::SurfModeAnim());
  Frame();
  // Capped at -16 in the controller's step, then one step of the level's gravity.
  EXPECT_NEAR(w.body().velocity().y, -16.f - 11.5f * 0.02f, 1e-3f);
}

TEST_F(LevelPhysicsTest, MissingSettingsLogEveryFrameAndLeaveTheControllerAlone) {
  // Both flags start as true so that finding them false later proves the missing settings cleared
  // them.
  GameState::b_SurfModeFizik = true;
  GameState::b_SurfModeAnim = true;
  auto& w = Make({{"world", Scene("testLevelFizikMissing")}});
  auto& c = w.controller();
  // An unusual value, put there before the frames run, so any write to it by the level object
  // would show.
  c.MaxHizY = 42.f;
  log::Capture cap;
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(cap.Count("levelFizik == null testLevelFizikMissing"), 3u);
  EXPECT_TRUE(cap.Contains("levelFizik == null testLevelFizikMissing", log::Level::Error));
  EXPECT_FALSE(GameState::b_SurfModeFizik);
  EXPECT_FALSE(GameState::b_SurfModeAnim);
  EXPECT_EQ(c.MaxHizY, 42.f);
  // The speed limit and the gravity below are the values in force without level settings, so
  // nothing was copied in part before the error was logged.
  EXPECT_EQ(c.BunnyMaxHiz, 15.f);
  EXPECT_EQ(w.engine().physics().gravity(), Vec3(0.f, -13.5f, 0.f));
}

// ---------------------------------------------------------------- follow and reset

TEST_F(LevelPhysicsTest, ResetPositionSnapsBackFromFiveUnitsOnly) {
  // The first push is a 3-4-5 triangle: sqrt(9 + 16) is exactly 5, so it tests that the limit
  // itself counts. The second stops just short at 4.99 and must stay where it was put.
  const struct {
    Vec3 push;
    bool snaps;
  } cases[] = {
      {{3.f, 0.f, 4.f}, true},    // exactly 5
      {{0.f, -4.99f, 0.f}, false},
      {{0.f, 0.f, 7.f}, true},
  };
  for (auto& c : cases) {
    SetUp();
    auto& w = Make({{"world", "flat"}});
    GameObject* go = w.engine().CreateObject("Barrel");
    const Vec3 start(1.f, 2.f, 3.f);
    go->transform().SetPosition(start);
    go->AddComponent<ResetPosition>();
    // This frame runs before the push so that the component meets the barrel at its starting
    // place, the one it has to return to.
    Frame();
    go->transform().SetPosition(start + c.push);
    Frame();
    EXPECT_EQ(go->transform().position(), c.snaps ? start : start + c.push) << c.push.x << " " << c.push.y << " " << c.push.z;
  }
}

TEST_F(LevelPhysicsTest, PlayeraTasiFollowsTheRegisteredPlayer) {
  // A bare engine is used instead of the fixture's world, so that frames can run before any player
  // exists.
  Engine engine;
  GameObject* marker = engine.CreateObject("Marker");
  marker->transform().SetPosition({5.f, 5.f, 5.f});
  marker->AddComponent<PlayeraTasi>()->offset = Vec3(0.f, 2.f, 1.f);
  engine.Frame(0.02f);
  EXPECT_EQ(marker->transform().position(), Vec3(5.f, 5.f, 5.f)) << "nothing to follow yet";

  auto* player = sim::SpawnPlayer(engine, sim::PlayerSpec{});
  // There is no floor in this engine, so with gravity on the player would keep falling while the
  // follower is being measured.
  player->GetComponent<Rigidbody>()->useGravity = false;
  // Gives the new player a frame to register before it is moved.
  engine.Frame(0.02f);
  player->transform().SetPosition({10.f, 3.f, -4.f});
  engine.Frame(0.02f);
  const Vec3 p = player->transform().position() + Vec3(0.f, 2.f, 1.f);
  EXPECT_NEAR(glm::distance(marker->transform().position(), p), 0.f, 1e-5f);
}

// ---------------------------------------------------------------- animation probes

class GroundCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This fixture does not build on the one above, so it registers the components itself, and
    // does so again before each test.
    sim::RegisterGameComponents();
    GameState::OyunMode = OyunMode::Casual;
    GameState::b_SurfModeAnim = false;
    GameObject* ground = engine.CreateObject("Ground");
    // A box 2 units high centred at -1 has its top at 0, so an object's height in these tests is
    // also its distance from the ground.
    ground->transform().SetPosition({0.f, -1.f, 0.f});
    ground->AddComponent<BoxCollider>()->size = Vec3(100.f, 2.f, 100.f);
  }
  Engine engine;
};

TEST_F(GroundCheckTest, RemoteAvatarAnimationFromReportedMoves) {
  const struct {
    const char* what;
    float height;
    // The world step and the step relative to the parent are separate because they can disagree:
    // on a platform the avatar moves 0.3 in the world but 0 on its own, and must count as idle.
    Vec3 step, localStep;
    bool idle, running, jumping;
    float speed;
  } cases[] = {
      {"standing still", 0.5f, {0, 0, 0}, {0, 0, 0}, true, false, false, 0.f},
      {"walking forward", 0.5f, {0, 0, 0.1f}, {0, 0, 0.1f}, false, true, false, 0.75f},
      {"walking backward", 0.5f, {0, 0, -0.1f}, {0, 0, -0.1f}, false, true, false, -0.75f},
      {"riding a platform without walking", 0.5f, {0.3f, 0, 0}, {0, 0, 0}, true, false, false, 0.f},
      {"in the air", 3.f, {0, 0, 0.1f}, {0, 0, 0.1f}, false, false, true, 0.f},
  };
  for (auto& c : cases) {
    GameObject* go = engine.CreateObject(c.what);
    go->transform().SetPosition({0.f, c.height, 0.f});
    auto* anim = go->AddComponent<Animator>();
    // The name must be set before the frame, since an animator without a controller gets no
    // parameters at all, as the next test shows.
    anim->controller = "Avatar";
    auto* g = go->AddComponent<MpGroundCheck>();
    // The avatar reports two frames; the probe sees the change between them.
    for (Vec3 p : {Vec3(4.f, 0.f, 4.f), Vec3(4.f, 0.f, 4.f) + c.step}) g->SetPosition(p.x, p.y, p.z);
    for (Vec3 p : {Vec3(1.f, 0.f, 1.f), Vec3(1.f, 0.f, 1.f) + c.localStep}) g->SetLocalPosition(p.x, p.y, p.z);
    engine.Frame(0.02f);
    EXPECT_EQ(anim->GetBool("isIdle"), c.idle) << c.what;
    EXPECT_EQ(anim->GetBool("isRunning"), c.running) << c.what;
    EXPECT_EQ(anim->GetBool("isJumping"), c.jumping) << c.what;
    EXPECT_FALSE(anim->GetBool("isSurfMode")) << c.what;
    EXPECT_NEAR(anim->GetFloat("speed"), c.speed, 1e-5f) << c.what;
    if (c.idle) {
      EXPECT_LT(g->magmin, 0.01f) << c.what;
    }
    // The cases share one engine and one spot, so each avatar is removed before the next is made.
    engine.Destroy(go);
  }
}

TEST_F(GroundCheckTest, RemoteAvatarWithoutControllerWritesNoParameters) {
  GameObject* go = engine.CreateObject("Avatar");
  go->transform().SetPosition({0.f, 0.5f, 0.f});
  auto* anim = go->AddComponent<Animator>();
  auto* g = go->AddComponent<MpGroundCheck>();
  engine.Frame(0.02f);
  // The probe still works out its own state without a controller; only the writing to the animator
  // is left out.
  EXPECT_TRUE(g->isIdle);
  // Despite the digit in its name the field holds the plain distance: 0.5 above the ground gives
  // 0.5, not 0.25.
  EXPECT_NEAR(g->dist2, 0.5f, 1e-4f);
  EXPECT_FALSE(anim->HasParameter("isIdle"));
}

TEST_F(GroundCheckTest, ThirdPersonModelFollowsTheController) {
  // Opened before the component is added, because OnEnable logs during AddComponent and the check
  // comes before the first frame.
  log::Capture cap;
  auto* player = sim::SpawnPlayer(engine, sim::PlayerSpec{});
  GameObject* model = engine.CreateObject("TpsModel");
  model->transform().SetParent(&player->transform(), false);
  // Puts the model low inside the player's capsule, so its ground ray starts within a collider
  // that must not be taken for the floor.
  model->transform().SetLocalPosition({0.f, -0.9f, 0.f});
  auto* anim = model->AddComponent<Animator>();
  anim->controller = "Player";
  auto* g = model->AddComponent<TpsGroundCheck>();
  EXPECT_TRUE(cap.Contains("TpsGroundCheck OnEnable"));

  for (int i = 0; i < 5; ++i) engine.Frame(0.02f);
  EXPECT_TRUE(g->isGroundRayCast) << "the player's own capsule is not the floor, the ground is";
  EXPECT_TRUE(anim->GetBool("isIdle"));
  EXPECT_FALSE(anim->GetBool("isRunning"));
  EXPECT_FALSE(anim->GetBool("isJumping"));
  EXPECT_EQ(anim->GetFloat("speed"), 0.f);

  // Lifted well above the ground: the ray misses and the controller is airborne.
  player->transform().SetPosition({0.f, 6.f, 0.f});
  engine.Frame(0.02f);
  EXPECT_FALSE(g->isGroundRayCast);
  EXPECT_TRUE(anim->GetBool("isJumping"));
  // Idle and jumping are not exclusive here: a player who is airborne without moving along the
  // ground has both set.
  EXPECT_TRUE(anim->GetBool("isIdle"));

  // Surf animations: jumping follows the controller's ground flag only.
  GameState::b_SurfModeAnim = true;
  engine.Frame(0.02f);
  EXPECT_TRUE(anim->GetBool("isSurfMode"));
  // Compared with the controller's own flag instead of a fixed value, since that flag is the only
  // source in this mode.
  EXPECT_EQ(anim->GetBool("isJumping"), !player->m_IsGrounded);
  // The flag is static and this fixture has no TearDown, so it is cleared before tests of other
  // fixtures can see it.
  GameState::b_SurfModeAnim = false;
}

}  // namespace
