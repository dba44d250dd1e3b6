// Keyframed clips played by the Animator on the fixed step: interpolation and loop modes, states and
// transitions, the engine's time scale, the colliders of animated objects (kinematic bodies that
// push) and repeatable runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/scene.h"

using namespace vn;

namespace {

// Loads small JSON scenes into an engine, plays them in fixed steps and compares poses, states,
// ray hits and contacts with values worked out from the keys. The fixture owns the engine: Load
// comes first, Obj and Anim then find objects by name, and Steps moves time on. With this step 50
// steps make one second, so a step count divided by 50 is the time reached while the time scale is
// 1.
constexpr float kDt = 0.02f;

// The fixed step equals the frame time that Steps passes to Run, so one frame holds one fixed
// step.
EngineConfig Config() {
  EngineConfig c;
  c.fixedDeltaTime = kDt;
  c.gravity = Vec3(0.f, -9.81f, 0.f);
  return c;
}

// One animated box "Slider" below "Rig" (the animator's object): its clip moves x from 0 to 10
// over 2 s with the interpolation and loop mode given.
std::string SliderScene(const char* interpolation, const char* loop) {
  // Each raw piece stops just after an opening quote, and the next begins with the closing one, so
  // the two arguments are inserted as bare words. A key is time, x, y, z; its y of 1 matches the
  // slider's own height in the scene.
  return std::string(R"({"objects": [
    { "name": "Rig", "components": [ { "type": "Animator", "controller": "Slide", "defaultState": "Go",
        "clips": [ { "name": "Go", "length": 2, "loop": ")") +
         loop + R"(",
          "tracks": [ { "path": "Slider", "property": "position", "interpolation": ")" +
         interpolation + R"(",
                        "keys": [[0, 0, 1, 0], [2, 10, 1, 0]] } ] } ] } ],
      "children": [ { "name": "Slider", "position": [0, 1, 0],
                      "components": [ { "type": "BoxCollider", "size": [1, 1, 1] } ] } ] } ]})";
}

class AnimationTest : public ::testing::Test {
 protected:
  // The scene text names components by type, so the types have to be registered before any Load.
  AnimationTest() : engine(Config()) { RegisterPlatformComponents(ComponentRegistry::Global()); }

  void Load(const std::string& doc) {
    ASSERT_NE(engine.scenes().LoadSceneFromJson("anim", doc, LoadSceneMode::Single), nullptr);
  }
  // Fixed steps of kDt each (one per frame).
  void Steps(int n) { engine.Run(n, kDt); }
  GameObject& Obj(const char* name) {
    GameObject* go = engine.Find(name);
    EXPECT_NE(go, nullptr) << name;
    return *go;
  }
  // The object must carry an Animator, since the result is dereferenced at once.
  Animator& Anim(const char* name = "Rig") { return *Obj(name).GetComponent<Animator>(); }
  // Whether a ray straight down at x meets the collider of `name`.
  bool ColliderAt(float x, const char* name) {
    // The ray starts at height 10 and reaches down to -10. Just the first thing it meets counts,
    // so a body standing above the wanted one would make this false.
    RaycastHit hit;
    if (!engine.physics().Raycast({x, 10.f, 0.f}, {0.f, -1.f, 0.f}, hit, 20.f)) return false;
    return hit.gameObject() && hit.gameObject()->name == name;
  }

  Engine engine;
};

// ---------------------------------------------------------------- keys and loops

struct SampleCase {
  // Ends up in the test's name, where GoogleTest accepts no spaces or punctuation.
  const char* name;
  const char* interpolation;
  const char* loop;
  int steps;       // fixed steps played after the clip started
  float expectX;   // where the slider (and its collider) is then
};

// The parameter comes in through WithParamInterface because AnimationTest already derives from
// ::testing::Test; TestWithParam would bring in a second Test base.
class ClipSampling : public AnimationTest, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(ClipSampling, MovesTheObjectAndItsColliderAlongTheKeys) {
  const SampleCase& c = GetParam();
  Load(SliderScene(c.interpolation, c.loop));
  Anim().Play("Go", 0, 0.f);
  EXPECT_FLOAT_EQ(Obj("Slider").transform().localPosition().x, 0.f) << "Play shows the first pose at once";
  Steps(c.steps);
  const Vec3 p = Obj("Slider").transform().position();
  // Rig sits at the origin, so the slider's world position equals the local one in the keys. For
  // 25 steps: 0.5 s of 2 s is a quarter of the way, so x is 2.5.
  EXPECT_NEAR(p.x, c.expectX, 1e-3f);
  EXPECT_NEAR(p.y, 1.f, 1e-5f);
  // The collider went with it: a ray finds it where the object is, and not a box's width away.
  EXPECT_TRUE(ColliderAt(c.expectX, "Slider"));
  // The box reaches 0.5 to either side of its centre, so a ray 1.5 away passes it with a whole
  // unit to spare.
  EXPECT_FALSE(ColliderAt(c.expectX + 1.5f, "Slider"));
  EXPECT_FALSE(ColliderAt(c.expectX - 1.5f, "Slider"));
  // It moves as a kinematic body of its own.
  Rigidbody* rb = Obj("Slider").GetComponent<Rigidbody>();
  // The scene gives the slider a collider and no Rigidbody, so one found here was added because
  // the object is animated.
  ASSERT_NE(rb, nullptr);
  EXPECT_TRUE(rb->isKinematic);
}

// The cases past 2 s show the loop modes. At 125 steps (2.5 s) Loop is 0.5 s into its second lap,
// x 2.5, and PingPong is 0.5 s into the way back, x 7.5; at 225 steps (4.5 s) it is going out
// again, x 2.5. The Step case plays 101 steps because a hundred summed floats need not quite reach
// the key at 2 s.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipSampling,
    ::testing::Values(SampleCase{"LinearQuarter", "Linear", "Once", 25, 2.5f},
                      SampleCase{"LinearHoldsTheLastKeyAfterTheEnd", "Linear", "Once", 150, 10.f},
                      SampleCase{"StepHoldsTheFirstKeyUntilTheNext", "Step", "Once", 75, 0.f},
                      SampleCase{"StepJumpsToTheLastKeyAtIt", "Step", "Once", 101, 10.f},
                      // smoothstep(0.25) = 0.15625
                      SampleCase{"SmoothEasesOutOfTheFirstKey", "Smooth", "Once", 25, 1.5625f},
                      SampleCase{"SmoothIsHalfWayAtHalfTime", "Smooth", "Once", 50, 5.f},
                      SampleCase{"LoopStartsOver", "Linear", "Loop", 125, 2.5f},
                      SampleCase{"PingPongComesBack", "Linear", "PingPong", 125, 7.5f},
                      SampleCase{"PingPongGoesOutAgain", "Linear", "PingPong", 225, 2.5f}),
    [](const auto& info) { return std::string(info.param.name); });

// Turning from 0 to 360 degrees tells apart two ways of blending: both ends are the same
// orientation, so interpolating rotations would not move at all, while interpolating the angles
// passes 180 half way. An empty path means the animator's own object.
TEST_F(AnimationTest, EulerScaleAndActiveTracks) {
  Load(R"({"objects": [
    { "name": "Rig", "components": [ { "type": "Animator", "controller": "Spin", "defaultState": "Spin",
        "clips": [ { "name": "Spin", "loop": "Once", "tracks": [
          { "path": "", "property": "euler", "keys": [[0, 0, 0, 0], [1, 0, 360, 0]] },
          { "path": "Arm", "property": "scale", "interpolation": "Step", "keys": [[0, 1, 1, 1], [0.5, 2, 3, 4]] },
          { "path": "Arm/Tip", "property": "active", "keys": [[0, 1], [0.6, 0]] } ] } ] } ],
      "children": [ { "name": "Arm", "children": [ { "name": "Tip" } ] } ] } ]})");
  Animator& a = Anim();
  a.Play("Spin");
  Steps(25);  // 0.5 s: a quarter turn would be 90, the keys say 180
  EXPECT_NEAR(Obj("Rig").transform().yaw(), 180.f, 1e-2f) << "angles are interpolated one by one";
  EXPECT_EQ(Obj("Arm").transform().localScale(), Vec3(2, 3, 4));
  GameObject* tip = engine.Find("Rig/Arm/Tip");
  ASSERT_NE(tip, nullptr);
  Steps(6);  // 0.62 s (summed steps of 0.02 fall a hair short of 0.6 after 30)
  EXPECT_FALSE(tip->activeSelf());
  Steps(25);  // past 1 s: the full turn
  // A full turn may read as 0, as 360 or as a hair off either. Shifting by 180 before taking the
  // remainder brings all of these close to 180: 359.99 becomes 539.99, then 179.99.
  EXPECT_NEAR(std::fmod(Obj("Rig").transform().yaw() + 180.f, 360.f), 180.f, 1e-2f);
  // The clip gives no length. After 56 steps, 1.12 s, it counts as finished, its last key being at
  // 1 s.
  EXPECT_TRUE(a.IsFinished(0));
}

// ---------------------------------------------------------------- states and parameters

TEST_F(AnimationTest, TransitionsFireOnTriggersBoolsAndTheEndOfAClip) {
  // Shut and Open have no clip, so they keep whatever pose the last clip left. The three
  // transitions cover the three kinds of condition, and "*" matches any state as the source.
  Load(R"({"objects": [
    { "name": "Rig", "components": [ { "type": "Animator", "controller": "Door", "defaultState": "Shut",
        "clips": [
          { "name": "Opening", "length": 1, "tracks": [ { "path": "", "property": "position", "keys": [[0, 0, 0, 0], [1, 0, 4, 0]] } ] },
          { "name": "Closing", "length": 1, "tracks": [ { "path": "", "property": "position", "keys": [[0, 0, 4, 0], [1, 0, 0, 0]] } ] } ],
        "states": [ { "name": "Shut" }, { "name": "Opening", "clip": "Opening", "speed": 2 }, { "name": "Open" },
                    { "name": "Closing", "clip": "Closing" } ],
        "transitions": [ { "from": "Shut", "to": "Opening", "trigger": "Oynat" },
                         { "from": "Opening", "to": "Open", "atEnd": true },
                         { "from": "*", "to": "Closing", "bool": "kapat" } ] } ] } ]})");
  Animator& a = Anim();
  EXPECT_EQ(a.StateOf(0), "Shut");
  Steps(10);
  EXPECT_EQ(a.StateOf(0), "Shut");
  a.SetTrigger("Oynat");
  Steps(1);
  EXPECT_EQ(a.StateOf(0), "Opening");
  EXPECT_FALSE(a.IsTriggerSet("Oynat")) << "taking the transition uses the trigger up";
  Steps(25);  // speed 2: the 1 s clip is over after 0.5 s
  EXPECT_NEAR(Obj("Rig").transform().position().y, 4.f, 1e-4f);
  // The clip reaches its last key first, and one more step is given for the transition at its end
  // to be taken.
  Steps(1);
  EXPECT_EQ(a.StateOf(0), "Open");
  Steps(10);
  EXPECT_EQ(a.StateOf(0), "Open");
  EXPECT_NEAR(Obj("Rig").transform().position().y, 4.f, 1e-4f) << "a state without a clip holds the pose";
  a.SetBool("kapat", true);
  Steps(1);
  EXPECT_EQ(a.StateOf(0), "Closing");
  // The bool stays true throughout. If the transition could lead back into Closing, the clip would
  // restart on each step and the door would hang near 4; after 1.2 s it has to be at 0.
  Steps(60);
  EXPECT_EQ(a.StateOf(0), "Closing") << "an any-state transition never re-enters its own state";
  EXPECT_NEAR(Obj("Rig").transform().position().y, 0.f, 1e-4f);
}

TEST_F(AnimationTest, PlayAtANormalizedTimeShowsThatPoseAtOnceAndLoopsPastOne) {
  // What the server clock sync does: a looping clip set to where the room's clock says it is.
  Load(SliderScene("Linear", "Loop"));
  Animator& a = Anim();
  // 1.25 means one full lap and a quarter of the next: 0.5 s into the 2 s clip, so x is 2.5 before
  // any step is played.
  a.Play("Go", 0, 1.25f);
  EXPECT_NEAR(Obj("Slider").transform().position().x, 2.5f, 1e-4f);
  EXPECT_EQ(a.currentState(), "Go");
  EXPECT_EQ(a.currentLayer(), 0);
  // The whole laps are kept and not wrapped away. Another 25 steps are 0.5 s, a quarter of the
  // clip, which makes 1.5.
  EXPECT_NEAR(a.normalizedTime(), 1.25f, 1e-6f);
  Steps(25);
  EXPECT_NEAR(a.normalizedTime(), 1.5f, 1e-4f);
  EXPECT_NEAR(Obj("Slider").transform().position().x, 5.f, 1e-3f);
}

TEST_F(AnimationTest, ADisabledAnimatorHoldsItsPoseAndTimeScaleZeroFreezesIt) {
  Load(SliderScene("Linear", "Once"));
  Animator& a = Anim();
  a.Play("Go");
  Steps(25);
  const float at = Obj("Slider").transform().position().x;
  EXPECT_NEAR(at, 2.5f, 1e-3f);
  engine.SetTimeScale(0.f);
  Steps(50);
  // Compared exactly on purpose: with time stopped, not even a rounding error may creep into the
  // pose.
  EXPECT_EQ(Obj("Slider").transform().position().x, at);
  EXPECT_TRUE(ColliderAt(at, "Slider"));
  engine.SetTimeScale(0.5f);
  Steps(50);  // half speed: 0.5 s of game time
  EXPECT_NEAR(Obj("Slider").transform().position().x, 5.f, 1e-3f);
  engine.SetTimeScale(1.f);
  a.SetEnabled(false);
  Steps(25);
  EXPECT_NEAR(Obj("Slider").transform().position().x, 5.f, 1e-3f);
  // Enabling goes on from where the clip stopped. From 5, another 0.5 s leads to 7.5, while a
  // restart would show 2.5.
  a.SetEnabled(true);
  Steps(25);
  EXPECT_NEAR(Obj("Slider").transform().position().x, 7.5f, 1e-3f);
}

// ---------------------------------------------------------------- bodies

// A ram sweeps along x through where a dynamic capsule stands.
constexpr const char* kRamScene = R"({"objects": [
    { "name": "Floor", "position": [0, -0.5, 0], "components": [ { "type": "BoxCollider", "size": [60, 1, 60] } ] },
    { "name": "Ram", "position": [-4, 1, 0],
      "components": [ { "type": "BoxCollider", "size": [1, 2, 3] },
                      { "type": "Animator", "controller": "Ram", "defaultState": "Sweep",
                        "clips": [ { "name": "Sweep", "loop": "Once", "tracks": [
                          { "path": "", "property": "position", "keys": [[0, -4, 1, 0], [1, 6, 1, 0]] } ] } ] } ] },
    { "name": "Ball", "position": [0, 1, 0],
      "components": [ { "type": "Rigidbody", "mass": 8 },
                      { "type": "CapsuleCollider", "radius": 0.5, "height": 2, "friction": 0 } ] } ]})";

TEST_F(AnimationTest, AnAnimatedColliderPushesADynamicBodyInsteadOfPassingThrough) {
  Load(kRamScene);
  // The ram covers 10 units in a second, 0.2 a step, so after five steps it is at -3 with its face
  // at -2.5. The capsule begins at -0.5, so it must still be untouched.
  Steps(5);
  Rigidbody* ball = Obj("Ball").GetComponent<Rigidbody>();
  ASSERT_NE(ball, nullptr);
  ASSERT_NEAR(ball->position().x, 0.f, 1e-3f);
  // Tracked on each step because a body that was passed through and thrown out again could still
  // end up in the right place.
  float minGap = 1e9f;
  for (int i = 0; i < 50; ++i) {
    Steps(1);
    minGap = std::min(minGap, ball->position().x - Obj("Ram").transform().position().x);
  }
  EXPECT_NEAR(Obj("Ram").transform().position().x, 6.f, 1e-4f);
  // Always ahead of the ram (half its width plus the capsule's radius, less a little contact slop).
  EXPECT_GT(minGap, 0.9f);
  // The ram stops at 6 with its face at 6.5. The capsule's centre lies a radius of 0.5 beyond
  // that, at 7, less 0.1 of tolerance.
  EXPECT_GT(ball->position().x, 6.9f);
}

// Puts its body to sleep on every step, as the movement controller does with a player standing
// idle, and counts the collisions it hears.
class Sleeper : public Component {
 public:
  std::vector<std::string> entered;
  // A sleeping body is normally left out of the simulation, so the ram has to wake this one again
  // after each step's Sleep for the push to work.
  void FixedUpdate() override {
    if (auto* rb = GetComponent<Rigidbody>()) rb->Sleep();
  }
  void OnCollisionEnter(const Collision& c) override {
    // Holds the name of the object on the other side of the contact, which the case looks for as
    // "Ram".
    if (c.gameObject) entered.push_back(c.gameObject->name);
  }
};

TEST_F(AnimationTest, AnAnimatedColliderPushesABodyKeptAsleepAndBothHearTheContact) {
  Load(kRamScene);
  // Added after loading and before the first step, so no contact can come before it listens.
  auto* sleeper = Obj("Ball").AddComponent<Sleeper>();
  int inside = 0;
  for (int i = 0; i < 55; ++i) {
    Steps(1);
    const Vec3 d = Obj("Ball").transform().position() - Obj("Ram").transform().position();
    // Counts steps with a real overlap seen from above: the ram's half sizes, 0.5 in x and 1.5 in
    // z, plus 0.45 in place of the capsule's radius of 0.5. Contact up to 0.05 deep is therefore
    // not counted.
    if (std::fabs(d.x) < 0.5f + 0.45f && std::fabs(d.z) < 1.5f + 0.45f) ++inside;
  }
  EXPECT_EQ(inside, 0) << "the ram went into the sleeping body";
  EXPECT_GT(Obj("Ball").transform().position().x, 6.4f);
  EXPECT_NE(std::find(sleeper->entered.begin(), sleeper->entered.end(), "Ram"), sleeper->entered.end());
}

TEST_F(AnimationTest, TwoRunsOfTheSameSceneArePoseForPoseTheSame) {
  auto run = [&] {
    // A new engine for each run, so nothing but the scene text and the step size is common to
    // both.
    Engine e(Config());
    EXPECT_NE(e.scenes().LoadSceneFromJson("anim", kRamScene, LoadSceneMode::Single), nullptr);
    std::vector<Vec3> poses;
    for (int i = 0; i < 80; ++i) {
      e.Run(1, kDt);
      poses.push_back(e.Find("Ball")->transform().position());
      poses.push_back(e.Find("Ram")->transform().position());
    }
    return poses;
  };
  const std::vector<Vec3> a = run(), b = run();
  ASSERT_EQ(a.size(), b.size());
  // Compares the bytes, which is stricter than a tolerance: a difference in the last bit of one
  // coordinate would grow over a longer run.
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(Vec3)), 0);
}

// ---------------------------------------------------------------- scene data

TEST_F(AnimationTest, BadClipDataIsRefusedNamingTheField) {
  const struct {
    const char* what;
    const char* clip;
    const char* mentions;
  } cases[] = {
      {"keys out of order", R"({ "name": "A", "tracks": [ { "property": "position", "keys": [[1, 0, 0, 0], [0.5, 1, 0, 0]] } ] })",
       "keys must be in time order"},
      {"a position key of two numbers", R"({ "name": "A", "tracks": [ { "property": "position", "keys": [[1, 0]] } ] })",
       "expected [time, x, y, z]"},
      {"unknown property", R"({ "name": "A", "tracks": [ { "property": "colour", "keys": [[1, 0, 0, 0]] } ] })",
       "'colour' is not a member"},
      {"unknown loop mode", R"({ "name": "A", "loop": "Bounce", "tracks": [ { "keys": [[1, 0, 0, 0]] } ] })",
       "'Bounce' is not a member"},
      {"no keys", R"({ "name": "A", "tracks": [ { "property": "position", "keys": [] } ] })", "at least one key"},
  };
  for (auto& c : cases) {
    // A new capture for each row, so a message from an earlier row cannot satisfy this one.
    log::Capture cap;
    // The clip goes into an otherwise plain scene, so a refused load can be put down to the clip
    // alone.
    const std::string doc = std::string(R"({"objects": [ { "name": "R", "components": [ { "type": "Animator", "clips": [ )") +
                            c.clip + " ] } ] } ]}";
    EXPECT_EQ(engine.scenes().LoadSceneFromJson("bad", doc, LoadSceneMode::Single), nullptr) << c.what;
    EXPECT_TRUE(cap.Contains("Animator.clips", log::Level::Error)) << c.what;
    EXPECT_TRUE(cap.Contains(c.mentions, log::Level::Error)) << c.what << ": wanted " << c.mentions;
  }
  log::Capture cap;
  // Both a trigger and atEnd are given, and a transition takes a single condition.
  const char* transition = R"({"objects": [ { "name": "R", "components": [ { "type": "Animator",
      "transitions": [ { "from": "A", "to": "B", "trigger": "t", "atEnd": true } ] } ] } ]})";
  EXPECT_EQ(engine.scenes().LoadSceneFromJson("bad", transition, LoadSceneMode::Single), nullptr);
  EXPECT_TRUE(cap.Contains("exactly one of trigger, bool and atEnd", log::Level::Error));
}

TEST_F(AnimationTest, ATrackWhosePathFindsNothingIsReportedAndTheOthersStillPlay) {
  // Opened before Load, so the report is caught whether it comes while loading or while playing.
  log::Capture cap;
  Load(R"({"objects": [
    { "name": "Rig", "components": [ { "type": "Animator", "controller": "X", "defaultState": "Go",
        "clips": [ { "name": "Go", "length": 1, "tracks": [
          { "path": "Ghost", "property": "position", "keys": [[0, 0, 0, 0], [1, 5, 0, 0]] },
          { "path": "Real", "property": "position", "keys": [[0, 0, 0, 0], [1, 5, 0, 0]] } ] } ] } ],
      "children": [ { "name": "Real" } ] } ]})");
  Anim().Play("Go");
  Steps(50);
  EXPECT_TRUE(cap.Contains("moves 'Ghost'", log::Level::Error));
  // After 50 steps, 1 s, the track that does find its object is at its last key, though the one
  // listed before it found nothing.
  EXPECT_NEAR(Obj("Real").transform().position().x, 5.f, 1e-4f);
}

}  // namespace
