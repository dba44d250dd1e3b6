// The physics world: body operations exactly as the movement tuning expects them, casts, resting
// and sliding contact, collision and trigger callbacks, and bit-for-bit repeatable runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/scene.h"

using namespace vn;

namespace {

// Runs a complete Engine headed by its physics world and checks body poses, velocities, cast hits
// and recorded callbacks after a counted number of frames. Fixture helpers place an object first,
// then add its collider, then its Rigidbody, and Run advances the engine by kDt per frame.
// Expected values are worked out by hand from kDt, gravity and shape sizes, so changing the step
// or a collider default shifts many of them. ContactLog components turn callbacks into text lines
// that a test drains with Take between phases. Parameterized suites run one body over a table of
// cases, and the last test compares the raw floats of two separate engines.
constexpr float kDt = 0.02f;

// The fixed step equals the frame time that Run and RunPile pass to Frame, so the tests can count
// one simulation step per frame. With a different value here, sums such as 20 * kDt would no
// longer match the time simulated.
EngineConfig Config(Vec3 gravity) {
  EngineConfig c;
  c.fixedDeltaTime = kDt;
  c.gravity = gravity;
  return c;
}

// Writes one line per contact callback it receives: "<kind> <phase> <other object>".
class ContactLog : public Component {
 public:
  std::vector<std::string> lines;
  // Collision and trigger stays share this counter, so an object that has both kinds of contact
  // cannot tell them apart by it.
  int stays = 0;
  // Overwritten by enter, stay and exit alike, while enterCollision is written on enter alone.
  // That keeps the impact velocity readable after many later stays.
  Collision lastCollision;
  Collision enterCollision;
  // Called for enters and exits, after the line is stored. Stays do not reach it, and an empty
  // function is skipped.
  std::function<void(const std::string& line)> onLine;

  void OnCollisionEnter(const Collision& c) override {
    enterCollision = c;
    Line("collision enter", c);
  }
  // A stay adds no line, so tests can compare the whole list exactly without knowing how many
  // steps the contact lasted.
  void OnCollisionStay(const Collision& c) override {
    ++stays;
    lastCollision = c;
  }
  void OnCollisionExit(const Collision& c) override { Line("collision exit", c); }
  // The name is that of the object holding the other collider, which for a compound body may be a
  // child and not the body's own object.
  void OnTriggerEnter(Collider& o) override { Add("trigger enter " + o.gameObject().name); }
  void OnTriggerStay(Collider&) override { ++stays; }
  void OnTriggerExit(Collider& o) override { Add("trigger exit " + o.gameObject().name); }

  // Hands over the lines and leaves the list empty, so each check sees just the callbacks since
  // the previous Take.
  std::vector<std::string> Take() { return std::exchange(lines, {}); }

 private:
  // The collision is stored before Add runs, so an onLine handler already finds it in
  // lastCollision. A null gameObject is logged as "?" and not dereferenced.
  void Line(const char* what, const Collision& c) {
    lastCollision = c;
    Add(std::string(what) + " " + (c.gameObject ? c.gameObject->name : "?"));
  }
  void Add(const std::string& s) {
    lines.push_back(s);
    if (onLine) onLine(s);
  }
};

// GoogleTest builds a new fixture object for each test, so every test starts with its own empty
// engine.
class PhysicsWorld : public ::testing::Test {
 protected:
  explicit PhysicsWorld(Vec3 gravity = {0.f, -9.81f, 0.f}) : engine(Config(gravity)) {}

  // The pose is set before a caller can add a collider or body, so physics components start out in
  // their intended place.
  GameObject* Object(const std::string& name, Vec3 pos, Quat rot = QuatIdentity()) {
    GameObject* go = engine.CreateObject(name);
    go->transform().SetPositionAndRotation(pos, rot);
    return go;
  }
  BoxCollider* Box(const std::string& name, Vec3 pos, Vec3 size, Quat rot = QuatIdentity()) {
    auto* b = Object(name, pos, rot)->AddComponent<BoxCollider>();
    // The size is assigned before any step or cast has seen the box, and no ShapeChanged follows.
    // A test that resizes a box after a cast has used it does call ShapeChanged.
    b->size = size;
    return b;
  }
  // A flat floor whose top face is y = 0.
  BoxCollider* Floor(const std::string& name = "Floor") { return Box(name, {0.f, -0.5f, 0.f}, {100.f, 1.f, 100.f}); }
  Rigidbody* BoxBody(const std::string& name, Vec3 pos, Vec3 size = Vec3(1.f), Quat rot = QuatIdentity()) {
    BoxCollider* b = Box(name, pos, size, rot);
    // The collider exists before the body here. The Assembly tests cover the opposite order as
    // well.
    return b->gameObject().AddComponent<Rigidbody>();
  }
  // A player-like body: capsule of radius 0.5, height 2, origin at its centre.
  Rigidbody* Capsule(const std::string& name, Vec3 pos, float friction = 0.f) {
    // Radius and height are left at the collider's defaults. Tests rely on them: a capsule
    // standing on the floor has its origin at y = 1, and the centre of its lower sphere is 0.5
    // below the origin.
    GameObject* go = Object(name, pos);
    auto* c = go->AddComponent<CapsuleCollider>();
    c->friction = friction;
    return go->AddComponent<Rigidbody>();
  }
  void Run(int steps) {
    for (int i = 0; i < steps; ++i) engine.Frame(kDt);
  }

  Engine engine;
};

// Without gravity a body's velocity consists of what the test put in, so one step can be checked
// against exact sums.
class WeightlessWorld : public PhysicsWorld {
 protected:
  WeightlessWorld() : PhysicsWorld(Vec3(0.f)) {}
};

// The tolerance applies to each axis on its own, so the points may be up to about 1.7 times tol
// apart.
void ExpectNear(Vec3 actual, Vec3 expected, float tol) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

// ---------------------------------------------------------------- body operations

TEST_F(WeightlessWorld, VelocityReadsLeaveOutThisStepsAdditionsUntilTheSimulation) {
  // Set velocity and pending additions are separate until the step, which merges them and then
  // moves the body: x = 1 * 0.02 = 0.02 and z = 2 * 0.02 = 0.04. Had the body moved before the
  // merge, z would still be 0.
  Rigidbody* rb = BoxBody("b", {0, 5, 0});
  rb->SetVelocity({1.f, 0.f, 0.f});
  rb->AddForce({0.f, 0.f, 2.f}, ForceMode::VelocityChange);
  EXPECT_EQ(rb->velocity(), Vec3(1.f, 0.f, 0.f));
  EXPECT_EQ(rb->pendingVelocityChange(), Vec3(0.f, 0.f, 2.f));
  Run(1);
  ExpectNear(rb->velocity(), {1.f, 0.f, 2.f}, 1e-6f);
  EXPECT_EQ(rb->pendingVelocityChange(), Vec3(0.f));
  // The step moved the body with the velocity it had after the additions.
  ExpectNear(rb->position(), {0.02f, 5.f, 0.04f}, 1e-5f);
}

TEST_F(WeightlessWorld, AssigningTheVelocityKeepsTheAdditionsMadeBefore) {
  Rigidbody* rb = BoxBody("b", {0, 5, 0});
  rb->SetVelocity({3.f, 0.f, 0.f});
  rb->AddForce({0.f, 0.f, 2.f}, ForceMode::VelocityChange);
  // Replaces the 3 along x but leaves the pending 2 along z alone, so the step ends at (0, 1, 2).
  rb->SetVelocity({0.f, 1.f, 0.f});
  EXPECT_EQ(rb->velocity(), Vec3(0.f, 1.f, 0.f));
  Run(1);
  ExpectNear(rb->velocity(), {0.f, 1.f, 2.f}, 1e-6f);
}

TEST_F(WeightlessWorld, SleepZeroesTheVelocityAndDiscardsTheAdditions) {
  Rigidbody* rb = BoxBody("b", {0, 5, 0});
  rb->SetVelocity({3.f, 0.f, 0.f});
  // This step makes the body really move at 3 units per second, so Sleep has a live velocity to
  // clear as well as a pending one.
  Run(1);
  rb->AddForce({0.f, 0.f, 2.f}, ForceMode::VelocityChange);
  rb->Sleep();
  EXPECT_EQ(rb->velocity(), Vec3(0.f));
  EXPECT_EQ(rb->pendingVelocityChange(), Vec3(0.f));
  // Taken after Sleep: the three steps that follow must not shift the body by even one bit.
  const Vec3 at = rb->position();
  Run(3);
  EXPECT_EQ(rb->velocity(), Vec3(0.f));
  EXPECT_EQ(rb->position(), at);
  EXPECT_TRUE(rb->IsSleeping());
}

// One row per ForceMode: the vector passed to AddForce and the velocity change it must amount to
// for the given mass.
struct ForceCase {
  const char* name;
  ForceMode mode;
  float mass;
  Vec3 force;
  Vec3 expected;  // velocity change
};

class ForceModes : public WeightlessWorld, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(ForceModes, TurnIntoTheVelocityChangeOfTheirKind) {
  const ForceCase& c = GetParam();
  Rigidbody* rb = BoxBody("b", {0, 5, 0});
  // Mass has to be set before AddForce, because the conversion to a velocity change is checked
  // straight after the call, before any step has run.
  rb->mass = c.mass;
  rb->AddForce(c.force, c.mode);
  ExpectNear(rb->pendingVelocityChange(), c.expected, 1e-6f);
  Run(1);
  ExpectNear(rb->velocity(), c.expected, 1e-5f);
}

// Worked values: force 10 * 0.02 / 2 = 0.1, impulse 30 / 2 = 15, velocity change 1 whatever the
// mass, acceleration 10 * 0.02 = 0.2. The row names become part of the test names, which is why
// they contain no spaces.
INSTANTIATE_TEST_SUITE_P(
    Physics, ForceModes,
    ::testing::Values(ForceCase{"ForceOverTheStepAndMass", ForceMode::Force, 2.f, {0, 0, 10}, {0, 0, 10 * kDt / 2}},
                      ForceCase{"ImpulseOverMass", ForceMode::Impulse, 2.f, {0, 30, 0}, {0, 15, 0}},
                      ForceCase{"VelocityChangeIgnoresMass", ForceMode::VelocityChange, 5.f, {1, 0, 0}, {1, 0, 0}},
                      ForceCase{"AccelerationOverTheStep", ForceMode::Acceleration, 5.f, {0, 0, 10}, {0, 0, 10 * kDt}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WeightlessWorld, RelativeForceUsesTheRotationAtTheCall) {
  Rigidbody* rb = BoxBody("b", {0, 5, 0}, Vec3(1.f), Euler(0.f, 90.f, 0.f));  // local +z faces world +x
  rb->AddRelativeForce({0.f, 0.f, 2.f}, ForceMode::VelocityChange);
  rb->transform().SetRotation(QuatIdentity());  // turning afterwards does not turn what was added
  ExpectNear(rb->pendingVelocityChange(), {2.f, 0.f, 0.f}, 1e-6f);
  // The body now has identity rotation, so local +z is world +z and this adds 1 * 0.02 there for a
  // body of mass 1. The x part from the earlier call must stay as it was.
  rb->AddRelativeForce({0.f, 0.f, 1.f}, ForceMode::Force);
  ExpectNear(rb->pendingVelocityChange(), {2.f, 0.f, kDt}, 1e-6f);
}

TEST_F(WeightlessWorld, MovePositionHappensInTheNextSimulation) {
  Rigidbody* rb = BoxBody("b", {0, 5, 0});
  rb->SetVelocity({1.f, 0.f, 0.f});
  // The target is queued: position() keeps the old value until the step.
  rb->MovePosition({10.f, 2.f, 0.f});
  EXPECT_EQ(rb->position(), Vec3(0.f, 5.f, 0.f));
  Run(1);
  // Moved first, then carried on by its velocity for the step.
  ExpectNear(rb->position(), {10.f + kDt, 2.f, 0.f}, 1e-5f);
  // The jump of 10 units in one step must not be read as speed. Otherwise the velocity would be
  // hundreds of units per second.
  ExpectNear(rb->velocity(), {1.f, 0.f, 0.f}, 1e-6f);
}

TEST_F(WeightlessWorld, DragScalesTheVelocityEachStep) {
  Rigidbody* rb = BoxBody("b", {0, 5, 0});
  rb->drag = 2.f;
  rb->SetVelocity({10.f, 0.f, 0.f});
  Run(1);
  // 10 / 1.04 is about 9.615. Scaling by 1 - drag * dt would give 9.6, which the tolerance tells
  // apart. The division form also cannot reverse the velocity, however large a positive drag gets.
  EXPECT_NEAR(rb->velocity().x, 10.f / (1.f + 2.f * kDt), 1e-5f);
}

TEST_F(WeightlessWorld, MoveRotationAndTheTransformAreTheOnlyWaysToTurnABody) {
  Rigidbody* rb = BoxBody("b", {0, 5, 0});
  const Quat turned = Euler(0.f, 30.f, 0.f);
  rb->MoveRotation(turned);
  // Like MovePosition, the turn waits for the next step.
  EXPECT_EQ(rb->rotation(), QuatIdentity());
  Run(1);
  // Compares the forward directions by angle and not the quaternions bit by bit, so rounding in
  // the step does not matter.
  EXPECT_LT(Angle(rb->transform().forward(), turned * Vec3(0, 0, 1)), 1e-3f);
}

// ---------------------------------------------------------------- sleep, gravity, kinematic

TEST_F(PhysicsWorld, ASleepingBodyHangsInTheAirUntilWoken) {
  Rigidbody* rb = BoxBody("b", {0, 5, 0});
  // One step of falling gives the body a downward speed of about 0.2, so Sleep has something to
  // stop.
  Run(1);
  rb->Sleep();
  // None of these wake it: nothing changes.
  rb->SetVelocity(Vec3(0.f));
  // The target equals the current position, so this is no change. The Waking cases make the same
  // kind of call with a real change and expect the opposite result.
  rb->MovePosition(rb->position());
  rb->AddForce(Vec3(0.f));
  const Vec3 at = rb->position();
  // Fifty steps are one second, in which a woken body would drop almost 5 units.
  Run(50);
  EXPECT_TRUE(rb->IsSleeping());
  EXPECT_EQ(rb->position(), at);
  EXPECT_EQ(rb->velocity(), Vec3(0.f));
}

struct WakeCase {
  const char* name;
  // Holds exactly one action, so a failing case names the call that did not wake the body.
  std::function<void(Rigidbody&)> wake;
};

class Waking : public PhysicsWorld, public ::testing::WithParamInterface<WakeCase> {};

TEST_P(Waking, WakesASleepingBodySoGravityActsAgain) {
  Rigidbody* rb = BoxBody("b", {0, 5, 0});
  Run(1);
  rb->Sleep();
  Run(5);
  const float y = rb->position().y;
  GetParam().wake(*rb);
  // Ten steps of gravity give a speed of 9.81 * 0.2 = 1.96 and a drop of about 0.2. Both limits
  // below leave room, even for the case that first lifts the body back to y = 5.
  Run(10);
  EXPECT_FALSE(rb->IsSleeping());
  EXPECT_LT(rb->velocity().y, -1.f);
  EXPECT_LT(rb->position().y, y - 0.1f);
}

INSTANTIATE_TEST_SUITE_P(
    Physics, Waking,
    ::testing::Values(WakeCase{"Force", [](Rigidbody& r) { r.AddForce({0, 0, 1}, ForceMode::Force); }},
                      WakeCase{"Velocity", [](Rigidbody& r) { r.SetVelocity({0, 0, 1}); }},
                      WakeCase{"Move", [](Rigidbody& r) { r.MovePosition(r.position() + Vec3(0, 0, 1)); }},
                      WakeCase{"TransformMove", [](Rigidbody& r) { r.transform().SetPosition({3, 5, 0}); }},
                      WakeCase{"WakeUp", [](Rigidbody& r) { r.WakeUp(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsWorld, UseGravityOffFloats) {
  Rigidbody* rb = BoxBody("b", {0, 5, 0});
  // A plain field that can be switched while the body is in the world. Turning it on again later
  // must start the fall from zero speed, which gives 9.81 * 0.4 = 3.92 after 20 steps.
  rb->useGravity = false;
  Run(20);
  EXPECT_EQ(rb->position().y, 5.f);
  rb->useGravity = true;
  Run(20);
  EXPECT_NEAR(rb->velocity().y, -9.81f * 20 * kDt, 1e-3f);
}

TEST_F(PhysicsWorld, KinematicBodyIgnoresGravityAndForcesUntilMadeDynamicAgain) {
  Rigidbody* rb = BoxBody("b", {0, 5, 0});
  rb->SetVelocity({0, 0, 4});
  rb->SetKinematic(true);
  rb->AddForce({0, 100, 0}, ForceMode::Impulse);
  Run(20);
  EXPECT_EQ(rb->position(), Vec3(0, 5, 0));
  EXPECT_EQ(rb->velocity(), Vec3(0.f));
  // Neither the velocity of 4 nor the impulse given while kinematic may come back here. The body
  // starts from rest, so after 20 steps gravity alone explains its velocity.
  rb->SetKinematic(false);
  Run(20);
  EXPECT_NEAR(rb->velocity().y, -9.81f * 20 * kDt, 1e-3f);
  EXPECT_EQ(rb->velocity().z, 0.f);
}

TEST_F(PhysicsWorld, MovingKinematicBodyPushesADynamicOneAndFollowsItsTransform) {
  Floor();
  Rigidbody* box = BoxBody("box", {0, 0.5f, 0});
  // Without friction on the box, the floor does not hold it back and the pusher is what sets its
  // motion.
  box->gameObject().GetComponent<BoxCollider>()->friction = 0.f;
  // At 0.8 high and centred at 0.5, the pusher spans y = 0.1 to 0.9 and so does not touch the
  // floor.
  Rigidbody* pusher = BoxBody("pusher", {-2, 0.5f, 0}, {1, 0.8f, 1});
  pusher->SetKinematic(true);
  Run(10);
  ExpectNear(box->position(), {0, 0.5f, 0}, 0.01f);
  for (int i = 0; i < 60; ++i) {
    // The pusher is moved through its transform, 0.05 per step or 2.5 units per second. The faces
    // start 1 unit apart, so they meet after about 20 of the 60 steps and the rest is pushing.
    pusher->transform().SetPosition(pusher->position() + Vec3(0.05f, 0, 0));
    Run(1);
  }
  EXPECT_NEAR(pusher->position().x, -2.f + 60 * 0.05f, 1e-4f);
  // Pushed ahead of the pusher, never through it.
  EXPECT_GT(box->position().x, pusher->position().x + 0.9f);
  // The box must gain speed from the contact and not just be shifted out of the overlap.
  EXPECT_GT(box->velocity().x, 0.f);
}

TEST_F(PhysicsWorld, KinematicMovePositionReachesTheTransformAfterTheStep) {
  Rigidbody* rb = BoxBody("b", {0, 5, 0});
  // A kinematic body has no velocity to carry it on after the move, so the target is reached
  // exactly, unlike in the dynamic case.
  rb->SetKinematic(true);
  rb->MovePosition({1, 2, 3});
  EXPECT_EQ(rb->position(), Vec3(0, 5, 0));
  Run(1);
  EXPECT_EQ(rb->position(), Vec3(1, 2, 3));
}

TEST_F(PhysicsWorld, ContactsNeverTurnABody) {
  Floor();
  // A ramp to land on off-centre, and a second box thrown at the first one's corner.
  Rigidbody* a = BoxBody("a", {0, 2, 0}, {1, 1, 1}, Euler(0.f, 30.f, 0.f));
  // Rotations are compared for exact equality later. Contacts may not turn a body at all, and a
  // pose copied back from the simulation must not pick up rounding.
  const Quat start = a->transform().rotation();
  // The step covers x = 0.3 to 1.3 with its top at 0.5, so body a comes down with one side over
  // it, which would tip a body that could turn.
  Box("step", {0.8f, 0.25f, 0}, {1, 0.5f, 1});
  Rigidbody* b = BoxBody("b", {-3, 1.2f, 0.3f});
  b->SetVelocity({8, 0, 0});
  Run(150);
  EXPECT_EQ(a->transform().rotation(), start);
  EXPECT_EQ(b->transform().rotation(), QuatIdentity());
}

// ---------------------------------------------------------------- resting and sliding

TEST_F(PhysicsWorld, BodyRestingOnABoxStaysAtRestWithoutUpwardSpeed) {
  Floor();
  // Starting slightly sunk in: getting out must not be turned into upward speed.
  Rigidbody* box = BoxBody("box", {0, 0.49f, 0});
  // The capsule starts 0.02 deep and the box 0.01. Undoing that within one step by velocity would
  // need 1 and 0.5 units per second, both well over the 0.1 allowed.
  Rigidbody* player = Capsule("player", {3, 0.98f, 0});
  float highest = -1e9f;
  for (int i = 0; i < 200; ++i) {
    Run(1);
    for (Rigidbody* rb : {box, player}) {
      highest = std::max(highest, rb->velocity().y);
      // Checked after every step, since a brief hop would have died away by the end of the run.
      // The assert stops at the first bad step and names the body.
      ASSERT_LE(rb->velocity().y, 0.1f) << rb->gameObject().name << " at step " << i;
    }
  }
  EXPECT_NEAR(box->position().y, 0.5f, 0.01f);
  EXPECT_NEAR(player->position().y, 1.f, 0.01f);
  EXPECT_LE(highest, 0.1f);
}

// Friction for each side of the contact, and whether the capsule should go on sliding at full
// speed.
struct SlideCase {
  const char* name;
  float capsuleFriction, floorFriction;
  bool keepsSpeed;
};

class Sliding : public PhysicsWorld, public ::testing::WithParamInterface<SlideCase> {};

TEST_P(Sliding, CapsuleOnTheGroundKeepsItsSpeedOnlyWithoutFriction) {
  // One side at zero must be enough to remove all friction. Averaging 0 and 0.6 would give 0.3 and
  // slow the capsule, failing the first two cases.
  Floor()->friction = GetParam().floorFriction;
  Rigidbody* player = Capsule("player", {0, 1.f, -20}, GetParam().capsuleFriction);
  // Lets the capsule settle on the floor first, so the slide starts from a standing contact.
  Run(10);
  player->SetVelocity({0, 0, 6});
  Run(100);
  const Vec3 v = player->velocity();
  const float speed = std::sqrt(v.x * v.x + v.z * v.z);
  if (GetParam().keepsSpeed) {
    EXPECT_NEAR(speed, 6.f, 1e-4f);
    // 100 steps at 6 units per second cover 12 units, from z = -20 to -8, well within the floor's
    // 50 units to each side.
    EXPECT_NEAR(player->position().z, -20.f + 100 * 6 * kDt, 0.01f);
  } else {
    EXPECT_LT(speed, 5.f);
  }
  EXPECT_NEAR(player->position().y, 1.f, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Physics, Sliding,
                         ::testing::Values(SlideCase{"FrictionlessPlayer", 0.f, 0.6f, true},
                                           SlideCase{"FrictionlessFloor", 0.6f, 0.f, true},
                                           SlideCase{"BothRough", 0.6f, 0.6f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsWorld, FrictionlessCapsuleSurfsDownARampOnItsSurface) {
  // A 45 degree wedge: the slope climbs from y = 0 at z = -5 to y = 10 at z = 5.
  auto* ramp = Object("ramp", {0, 0, 0})->AddComponent<ConvexCollider>();
  // The points are the six corners of the wedge. The collider takes their convex hull, so no faces
  // are listed.
  ramp->points = {{-5, 0, -5}, {5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {-5, 10, 5}, {5, 10, 5}};
  // Unit normal of the slope, pointing up and toward -z, the way the capsule will slide.
  const Vec3 n = glm::normalize(Vec3(0, 1, -1));
  // Lower half-sphere of the capsule resting on the slope at z = 0.
  const Vec3 lowSphere = Vec3(0, 5, 0) + n * 0.5f;
  // The capsule's origin lies 0.5 above the centre of its lower sphere, so it starts just touching
  // the slope, neither falling onto it nor sunk in.
  Rigidbody* player = Capsule("player", lowSphere + Vec3(0, 0.5f, 0));
  Run(50);
  const Vec3 v = player->velocity();
  // Along a 45 degree slope gravity pulls with 9.81 * 0.707, so one second gives about 6.94. The
  // slide is roughly 3.5 units long, and there are about 7 units of slope below the start.
  EXPECT_NEAR(glm::length(v), 9.81f * std::sin(45.f * kDeg2Rad) * 50 * kDt, 0.1f);
  // No speed into or away from the slope: the capsule follows the surface without hopping.
  EXPECT_NEAR(glm::dot(v, n), 0.f, 0.05f);
  const Vec3 low = player->position() - Vec3(0, 0.5f, 0);
  EXPECT_NEAR(glm::dot(low - Vec3(0, 5, 0), n), 0.5f, 0.01f);  // neither sunk in nor riding a margin
  EXPECT_LT(player->position().z, -1.f);
}

struct BounceCase {
  const char* name;
  float ballBounce, floorBounce;
  bool bounces;
};

class Bouncing : public PhysicsWorld, public ::testing::WithParamInterface<BounceCase> {};

TEST_P(Bouncing, TheBouncierColliderDecides) {
  // The larger of the two values must win. With values 1 and 0, a product would give no bounce and
  // an average about 3.5 units per second, short of the 5 required.
  Floor()->bounciness = GetParam().floorBounce;
  GameObject* go = Object("ball", {0, 3, 0});
  go->AddComponent<SphereCollider>()->bounciness = GetParam().ballBounce;
  Rigidbody* ball = go->AddComponent<Rigidbody>();
  float highestAfterLanding = -1e9f;
  bool landed = false;
  for (int i = 0; i < 80; ++i) {
    Run(1);
    // Resting height is 0.5, so 0.6 means the floor has been reached. The flag stays set, so the
    // rise after the bounce is measured too.
    landed = landed || ball->position().y < 0.6f;
    if (landed) highestAfterLanding = std::max(highestAfterLanding, ball->velocity().y);
  }
  // Needed for the dead case: if the ball never came down, the highest speed would keep its start
  // value of -1e9 and pass the upper limit for no reason.
  ASSERT_TRUE(landed);
  if (GetParam().bounces)
    EXPECT_GT(highestAfterLanding, 5.f);  // it hit the floor at about 7
  else
    EXPECT_LE(highestAfterLanding, 0.1f);
}

INSTANTIATE_TEST_SUITE_P(Physics, Bouncing,
                         ::testing::Values(BounceCase{"Dead", 0.f, 0.f, false}, BounceCase{"BouncyBall", 1.f, 0.f, true},
                                           BounceCase{"BouncyFloor", 0.f, 1.f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsWorld, ABodySleepingOnMovedStaticGeometryWakesAndFalls) {
  BoxCollider* platform = Box("platform", {0, -0.5f, 0}, {4, 1, 4});
  Rigidbody* box = BoxBody("box", {0, 0.5f, 0});
  Run(5);
  box->Sleep();
  Run(5);
  ASSERT_TRUE(box->IsSleeping());
  // The platform's top goes from 0 to -2.5, so the box should come to rest with its centre at -2.
  // Nothing touches the box directly, so it has to be woken by the loss of its support.
  platform->transform().SetPosition({0, -3.f, 0});  // a platform moved by a script, no body of its own
  Run(80);
  EXPECT_FALSE(box->IsSleeping());
  EXPECT_NEAR(box->position().y, -2.f, 0.02f);
}

TEST_F(WeightlessWorld, ABodyFollowsItsTurnedTransformBeforeTheNextCast) {
  Rigidbody* beam = BoxBody("beam", {0, 0, 0}, {4, 1, 1});
  RaycastHit hit;
  EXPECT_FALSE(engine.physics().Raycast({0, 5, 1.5f}, {0, -1, 0}, hit, 10.f));
  // The beam is 4 long on x and 1 deep on z, so a ray at z = 1.5 misses it. After the quarter turn
  // it reaches z = 2 and is hit, with no step in between.
  beam->transform().SetRotation(Euler(0.f, 90.f, 0.f));
  ASSERT_TRUE(engine.physics().Raycast({0, 5, 1.5f}, {0, -1, 0}, hit, 10.f));
  EXPECT_EQ(hit.rigidbody, beam);
  Run(3);  // and keeps the turn through the simulation
  ASSERT_TRUE(engine.physics().Raycast({0, 5, 1.5f}, {0, -1, 0}, hit, 10.f));
  // The place the beam's length used to cover must now be empty.
  EXPECT_FALSE(engine.physics().Raycast({1.5f, 5, 0}, {0, -1, 0}, hit, 10.f));
}

TEST_F(PhysicsWorld, AColliderTurnedIntoATriggerLetsItsBodyThrough) {
  Floor("Ground");
  Rigidbody* box = BoxBody("box", {0, 0.5f, 0});
  auto* log = box->gameObject().AddComponent<ContactLog>();
  Run(10);
  EXPECT_EQ(log->Take(), std::vector<std::string>{"collision enter Ground"});
  EXPECT_NEAR(box->position().y, 0.5f, 0.01f);
  auto* collider = box->gameObject().GetComponent<BoxCollider>();
  collider->isTrigger = true;
  // The flag is a plain field, so ShapeChanged follows it to make the world take it up, as the
  // wall test does after changing a size.
  collider->ShapeChanged();
  Run(50);
  EXPECT_LT(box->position().y, -2.f);
  // The order matters: the solid contact ends before the trigger overlap begins. The box itself is
  // the trigger here, yet it also receives the events, named after the ground. One second of
  // falling takes it clear of the 1 unit thick floor, which gives the last line.
  EXPECT_EQ(log->Take(), (std::vector<std::string>{"collision exit Ground", "trigger enter Ground", "trigger exit Ground"}));
}

// ---------------------------------------------------------------- casts

class Casts : public PhysicsWorld {
 protected:
  // A wedge rising 1 unit over 2 units of +z, 4 wide: its slope faces up and toward -z.
  ConvexCollider* Ramp(Vec3 pos) {
    auto* c = Object("ramp", pos)->AddComponent<ConvexCollider>();
    c->points = {{-2, 0, 0}, {2, 0, 0}, {-2, 0, 2}, {2, 0, 2}, {-2, 1, 2}, {2, 1, 2}};
    return c;
  }
};

TEST_F(Casts, RayAndSphereHitTheTopOfABoxWhereItIs) {
  Floor("Ground");
  RaycastHit hit;
  ASSERT_TRUE(engine.physics().Raycast({1, 3, 2}, {0, -1, 0}, hit, 10.f));
  EXPECT_NEAR(hit.distance, 3.f, 1e-3f);
  ExpectNear(hit.point, {1, 0, 2}, 1e-3f);
  ExpectNear(hit.normal, {0, 1, 0}, 1e-4f);
  ASSERT_NE(hit.gameObject(), nullptr);
  EXPECT_EQ(hit.gameObject()->name, "Ground");
  EXPECT_EQ(hit.rigidbody, nullptr);

  // A sphere cast's distance is how far the centre travels: 3 - 0.5 = 2.5. The reported point lies
  // on the surface that was hit.
  ASSERT_TRUE(engine.physics().SphereCast({1, 3, 2}, 0.5f, {0, -1, 0}, hit, 10.f));
  EXPECT_NEAR(hit.distance, 2.5f, 2e-3f);
  ExpectNear(hit.normal, {0, 1, 0}, 1e-3f);
  EXPECT_NEAR(hit.point.y, 0.f, 2e-3f);

  // The surface is 3 away for the ray and 2.5 for the sphere. Limits 0.1 short of that must give
  // no hit.
  EXPECT_FALSE(engine.physics().Raycast({1, 3, 2}, {0, -1, 0}, hit, 2.9f));
  EXPECT_FALSE(engine.physics().SphereCast({1, 3, 2}, 0.5f, {0, -1, 0}, hit, 2.4f));
}

TEST_F(Casts, BoxesAreExactlyTheirSize) {
  Box("cube", {0, 0, 0}, {1, 2, 1});
  RaycastHit hit;
  // Just inside and just outside the side faces; the margin does not fatten the box.
  EXPECT_TRUE(engine.physics().Raycast({0.49f, 5, 0}, {0, -1, 0}, hit, 10.f));
  // The top face is at y = 1, so a ray from 5 travels 4.
  EXPECT_NEAR(hit.distance, 4.f, 1e-3f);
  EXPECT_FALSE(engine.physics().Raycast({0.51f, 5, 0}, {0, -1, 0}, hit, 10.f));
  ASSERT_TRUE(engine.physics().Raycast({-5, 0.3f, 0}, {1, 0, 0}, hit, 10.f));
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
}

TEST_F(Casts, CapsulesAndSpheresAreTheirSizeWithTheCentreOffset) {
  GameObject* go = Object("pill", {0, 0, 0});
  auto* cap = go->AddComponent<CapsuleCollider>();
  cap->radius = 0.5f;
  // Height counts the round ends: 3 in total puts the top at y = 1.5 and leaves straight sides
  // from -1 to 1.
  cap->height = 3.f;
  auto* ball = Object("ball", {5, 0, 0})->AddComponent<SphereCollider>();
  ball->radius = 0.25f;
  ball->center = {0, 1, 0};
  RaycastHit hit;
  ASSERT_TRUE(engine.physics().Raycast({0, 10, 0}, {0, -1, 0}, hit, 20.f));
  EXPECT_NEAR(hit.point.y, 1.5f, 1e-3f);
  // At y = 1 the ray meets the capsule where its straight side passes into the cap, still a full
  // radius from the axis.
  ASSERT_TRUE(engine.physics().Raycast({-5, 1.f, 0}, {1, 0, 0}, hit, 20.f));
  EXPECT_NEAR(hit.point.x, -0.5f, 1e-3f);
  EXPECT_EQ(hit.collider, cap);
  ASSERT_TRUE(engine.physics().Raycast({5, 10, 0}, {0, -1, 0}, hit, 20.f));
  // Centre offset 1 plus radius 0.25.
  EXPECT_NEAR(hit.point.y, 1.25f, 1e-3f);
  EXPECT_EQ(hit.collider, ball);
}

TEST_F(Casts, RampReportsItsSlopeNormal) {
  Ramp({0, 0, 0});
  const Vec3 slope = glm::normalize(Vec3(0, 2, -1));  // up and toward -z
  RaycastHit hit;
  ASSERT_TRUE(engine.physics().Raycast({0, 5, 1}, {0, -1, 0}, hit, 10.f));
  ExpectNear(hit.normal, slope, 1e-3f);
  // The slope rises 1 over 2 units, so at z = 1 its height is 0.5.
  EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);
  ASSERT_TRUE(engine.physics().SphereCast({0, 5, 1}, 0.3f, {0, -1, 0}, hit, 10.f));
  ExpectNear(hit.normal, slope, 1e-3f);
  // The sphere touches the slope where the slope's normal points at its centre.
  ExpectNear(hit.point, Vec3(0, 5 - hit.distance, 1) - slope * 0.3f, 2e-3f);
  // atan(0.5) is about 26.6 degrees, so Angle has to return degrees and not radians.
  EXPECT_NEAR(Angle(hit.normal, {0, 1, 0}), std::atan(0.5f) * kRad2Deg, 0.1f);
}

TEST_F(Casts, TriggersAreSkippedOrHitAsAsked) {
  Floor("Ground");
  // The zone spans y = 1.5 to 2.5, above the floor, so a cast that counts triggers meets it first
  // and one that ignores them goes through to the ground.
  Box("zone", {0, 2, 0}, {4, 1, 4})->isTrigger = true;
  RaycastHit hit;
  for (bool sphere : {false, true}) {
    SCOPED_TRACE(sphere ? "sphere" : "ray");
    auto cast = [&](QueryTriggers q) {
      return sphere ? engine.physics().SphereCast({0, 5, 0}, 0.2f, {0, -1, 0}, hit, 10.f, q)
                    : engine.physics().Raycast({0, 5, 0}, {0, -1, 0}, hit, 10.f, q);
    };
    ASSERT_TRUE(cast(QueryTriggers::Ignore));
    EXPECT_EQ(hit.gameObject()->name, "Ground");
    ASSERT_TRUE(cast(QueryTriggers::Collide));
    EXPECT_EQ(hit.gameObject()->name, "zone");
  }
}

TEST_F(Casts, TheIgnoredBodyAndWhatTheCastStartsInAreNotHits) {
  Floor("Ground");
  // The capsule covers y = 0 to 2 around the origin, so the casts that start at y = 1 begin inside
  // it.
  Rigidbody* player = Capsule("player", {0, 1, 0});
  Box("crate", {3, 0.5f, 0}, {1, 1, 1});
  RaycastHit hit;
  // The player's own ground probe: from its centre, inside its own capsule.
  ASSERT_TRUE(engine.physics().SphereCast({0, 1, 0}, 0.5f, {0, -1, 0}, hit, 0.51f, QueryTriggers::Ignore, player));
  EXPECT_EQ(hit.gameObject()->name, "Ground");
  // The sphere's lowest point starts at y = 0.5, so it touches after 0.5. The cast length of 0.51
  // leaves just 0.01 to spare.
  EXPECT_NEAR(hit.distance, 0.5f, 3e-3f);
  // Without `ignore` the capsule still is no hit: the sphere starts inside it.
  ASSERT_TRUE(engine.physics().SphereCast({0, 1, 0}, 0.5f, {0, -1, 0}, hit, 0.51f));
  EXPECT_EQ(hit.gameObject()->name, "Ground");
  // From above, the player is in the way unless ignored.
  ASSERT_TRUE(engine.physics().Raycast({0, 5, 0}, {0, -1, 0}, hit, 10.f));
  EXPECT_EQ(hit.rigidbody, player);
  ASSERT_TRUE(engine.physics().Raycast({0, 5, 0}, {0, -1, 0}, hit, 10.f, QueryTriggers::Ignore, player));
  EXPECT_EQ(hit.gameObject()->name, "Ground");
  // Starting inside the crate: the crate is not reported, the floor under it is.
  ASSERT_TRUE(engine.physics().Raycast({3, 0.5f, 0}, {0, -1, 0}, hit, 10.f));
  EXPECT_EQ(hit.gameObject()->name, "Ground");
  // The centre at y = 0.9 is inside the crate, whose top is at 1, although part of the sphere
  // sticks out. The floor is then 0.9 - 0.3 = 0.6 away.
  ASSERT_TRUE(engine.physics().SphereCast({3, 0.9f, 0}, 0.3f, {0, -1, 0}, hit, 10.f));
  EXPECT_EQ(hit.gameObject()->name, "Ground");
  EXPECT_NEAR(hit.distance, 0.6f, 3e-3f);
}

TEST_F(Casts, MovedAndResizedStaticGeometryIsWhereTheGameLastPutIt) {
  // No step runs in this test, so each cast has to pick up the latest change itself. The near face
  // moves through 5 - 0.5 = 4.5, 8 - 0.5 = 7.5, 8 - 1.5 = 6.5 and, with the depth doubled to 6, 8
  // - 3 = 5.
  BoxCollider* wall = Box("wall", {0, 0, 5}, {4, 4, 1});
  RaycastHit hit;
  ASSERT_TRUE(engine.physics().Raycast({0, 0, 0}, {0, 0, 1}, hit, 20.f));
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
  wall->transform().SetPosition({0, 0, 8});
  ASSERT_TRUE(engine.physics().Raycast({0, 0, 0}, {0, 0, 1}, hit, 20.f));
  EXPECT_NEAR(hit.distance, 7.5f, 1e-3f);
  wall->size = {4, 4, 3};
  // A changed size is announced with this call, while the position, scale and active state changes
  // here are found without one.
  wall->ShapeChanged();
  ASSERT_TRUE(engine.physics().Raycast({0, 0, 0}, {0, 0, 1}, hit, 20.f));
  EXPECT_NEAR(hit.distance, 6.5f, 1e-3f);
  wall->gameObject().transform().SetLocalScale({1, 1, 2});
  ASSERT_TRUE(engine.physics().Raycast({0, 0, 0}, {0, 0, 1}, hit, 20.f));
  EXPECT_NEAR(hit.distance, 5.f, 1e-3f);
  wall->gameObject().SetActive(false);
  EXPECT_FALSE(engine.physics().Raycast({0, 0, 0}, {0, 0, 1}, hit, 20.f));
}

TEST_F(Casts, CollidersDestroyedTogetherLeaveTheCastsAtOnceAndNewOnesInTheirPlaceAreHit) {
  std::vector<BoxCollider*> row;
  for (int i = 0; i < 20; ++i) row.push_back(Box("old" + std::to_string(i), {3.f * i, 0, 0}, {2, 1, 2}));
  // Puts the old boxes into the world before any is destroyed, so the removal acts on registered
  // colliders.
  Run(1);
  // Every other one goes, and every fourth place gets a new one before anything syncs.
  for (int i = 0; i < 20; i += 2) engine.Destroy(&row[i]->gameObject());
  for (int i = 0; i < 20; i += 4) Box("new" + std::to_string(i), {3.f * i, 0, 0}, {2, 1, 2});
  RaycastHit hit;
  for (int i = 0; i < 20; ++i) {
    // Odd places keep the old box and multiples of 4 hold a new one. The rest, such as 2 and 6,
    // are empty, and an empty name stands for no hit.
    const std::string want = i % 2 ? "old" + std::to_string(i) : i % 4 == 0 ? "new" + std::to_string(i) : "";
    const bool any = engine.physics().Raycast({3.f * i, 5, 0}, {0, -1, 0}, hit, 10.f);
    // The name is read after a hit only, because a miss leaves nothing valid to look up in hit.
    EXPECT_EQ(any ? hit.gameObject()->name : "", want) << i;
  }
}

TEST_F(Casts, AWorldHoldsMoreCollidersThanSixteenBitsCount) {
  // 66,049 boxes: the broadphase had room for 65,534 and left the rest out.
  constexpr int kSide = 257;
  for (int i = 0; i < kSide * kSide; ++i)
    Box("b" + std::to_string(i), {2.f * (i % kSide), 0, 2.f * (i / kSide)}, {1, 1, 1});
  EXPECT_EQ(engine.physics().colliderCount(), kSide * kSide);
  RaycastHit hit;
  // Index 65533 is the last of the first 65,534 boxes and 65534 the first one past them. The boxes
  // are 1 wide and 2 apart, so each ray can meet only its own.
  for (int i : {0, 65533, 65534, 65535, kSide * kSide - 1}) {
    ASSERT_TRUE(engine.physics().Raycast({2.f * (i % kSide), 5, 2.f * (i / kSide)}, {0, -1, 0}, hit, 10.f)) << i;
    EXPECT_EQ(hit.gameObject()->name, "b" + std::to_string(i));
  }
}

// ---------------------------------------------------------------- bodies made of several colliders

struct OrderCase {
  const char* name;
  bool bodyFirst;
};

class Assembly : public PhysicsWorld, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(Assembly, ChildCollidersBelongToTheBodyInEitherOrder) {
  Floor("Ground");
  GameObject* root = Object("cart", {0, 3, 0});
  GameObject* wheel = engine.CreateObject("wheel");
  // With false the wheel does not keep its world pose, and the local position set next places it 1
  // below the root.
  wheel->transform().SetParent(&root->transform(), false);
  wheel->transform().SetLocalPosition({0, -1, 0});
  Rigidbody* rb = nullptr;
  if (GetParam().bodyFirst) rb = root->AddComponent<Rigidbody>();
  root->AddComponent<BoxCollider>()->size = {1, 0.2f, 1};
  auto* ball = wheel->AddComponent<SphereCollider>();
  ball->radius = 0.5f;
  // Here both colliders already exist without a body, and adding it must gather them, including
  // the one on the child. In the other order each collider has to find the body as it is added.
  if (!GetParam().bodyFirst) rb = root->AddComponent<Rigidbody>();
  EXPECT_EQ(engine.physics().bodyCount(), 1);
  // The floor, the cart's box and the wheel, in either order.
  EXPECT_EQ(engine.physics().colliderCount(), 3);
  Run(150);
  // Resting on the wheel, whose bottom is 1.5 under the body's origin.
  EXPECT_NEAR(rb->position().y, 1.5f, 0.02f);
  EXPECT_EQ(ball->attachedRigidbody(), rb);
  RaycastHit hit;
  ASSERT_TRUE(engine.physics().Raycast({0, 10, 0}, {0, -1, 0}, hit, 20.f));
  EXPECT_EQ(hit.rigidbody, rb);
  EXPECT_EQ(hit.gameObject()->name, "cart");
  // The cart rests at 1.5, so the wheel's centre is at y = 0.5 and this ray strikes it sideways.
  // The hit names the child's collider but the root's body.
  ASSERT_TRUE(engine.physics().Raycast({-5, 0.5f, 0}, {1, 0, 0}, hit, 20.f));
  EXPECT_EQ(hit.collider, ball);
  EXPECT_EQ(hit.rigidbody, rb);

  // Without the body its colliders stay where they are, as static geometry.
  rb->SetEnabled(false);
  EXPECT_EQ(engine.physics().bodyCount(), 0);
  EXPECT_EQ(ball->attachedRigidbody(), nullptr);
  const Vec3 at = root->transform().position();
  // Static colliders do not fall, so an unchanged position shows that the body has really left the
  // simulation.
  Run(20);
  EXPECT_EQ(root->transform().position(), at);
  ASSERT_TRUE(engine.physics().Raycast({-5, 0.5f, 0}, {1, 0, 0}, hit, 20.f));
  EXPECT_EQ(hit.collider, ball);
  EXPECT_EQ(hit.rigidbody, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Physics, Assembly,
                         ::testing::Values(OrderCase{"BodyFirst", true}, OrderCase{"CollidersFirst", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- callbacks

class Contacts : public PhysicsWorld {};

TEST_F(Contacts, LandingAndLeavingGiveEnterStayAndExitOnBothObjects) {
  auto* groundLog = Floor("Ground")->gameObject().AddComponent<ContactLog>();
  Rigidbody* ball = BoxBody("Ball", {0, 2, 0});
  auto* ballLog = ball->gameObject().AddComponent<ContactLog>();
  // The box drops 1.5 units in about 28 steps, which leaves some 30 steps of contact for the
  // stays.
  Run(60);
  EXPECT_EQ(ballLog->Take(), std::vector<std::string>{"collision enter Ground"});
  EXPECT_EQ(groundLog->Take(), std::vector<std::string>{"collision enter Ball"});
  EXPECT_GT(ballLog->stays, 10);
  // The receiver's view: normals point at the ball.
  ASSERT_FALSE(ballLog->lastCollision.contacts.empty());
  ExpectNear(ballLog->lastCollision.contacts[0].normal, {0, 1, 0}, 1e-3f);
  ASSERT_FALSE(groundLog->lastCollision.contacts.empty());
  ExpectNear(groundLog->lastCollision.contacts[0].normal, {0, -1, 0}, 1e-3f);
  // The ground sees the ball's body, while the ball sees null because the floor has none.
  EXPECT_EQ(groundLog->lastCollision.rigidbody, ball);
  EXPECT_EQ(ballLog->lastCollision.rigidbody, nullptr);
  // Relative velocity: the other's minus the receiver's, as they met.
  EXPECT_GT(ballLog->enterCollision.relativeVelocity.y, 3.f);
  // Exactly opposite, not just close: both sides must be told of the same measured velocity. For
  // the ball it is 0 minus its own fall of about -5.4, hence positive.
  EXPECT_EQ(groundLog->enterCollision.relativeVelocity, -ballLog->enterCollision.relativeVelocity);

  ball->transform().SetPosition({0, 5, 0});
  // The teleport gives no exit by itself here; one step is run to find that the pair has parted.
  Run(1);
  EXPECT_EQ(ballLog->Take(), std::vector<std::string>{"collision exit Ground"});
  EXPECT_EQ(groundLog->Take(), std::vector<std::string>{"collision exit Ball"});
}

TEST_F(Contacts, ASleepingPairKeepsTouchingWithoutStays) {
  Floor("Ground");
  Rigidbody* ball = BoxBody("Ball", {0, 0.5f, 0});
  auto* log = ball->gameObject().AddComponent<ContactLog>();
  Run(5);
  EXPECT_EQ(log->Take(), std::vector<std::string>{"collision enter Ground"});
  ball->Sleep();
  Run(1);
  // Counted one step after Sleep, so a stay in that first step is tolerated and just the later
  // ones must be missing.
  const int stays = log->stays;
  Run(20);
  EXPECT_EQ(log->stays, stays);
  EXPECT_TRUE(log->Take().empty());
  ball->WakeUp();
  Run(2);
  EXPECT_GT(log->stays, stays);
  // Stays resume without a second enter, because the pair counted as touching for the whole sleep.
  EXPECT_TRUE(log->Take().empty());
}

TEST_F(Contacts, ABodyFallingThroughATriggerEntersAndLeavesIt) {
  BoxCollider* zone = Box("Zone", {0, 0, 0}, {4, 1, 4});
  zone->isTrigger = true;
  auto* zoneLog = zone->gameObject().AddComponent<ContactLog>();
  Rigidbody* ball = BoxBody("Ball", {0, 2, 0}, Vec3(0.5f));
  auto* ballLog = ball->gameObject().AddComponent<ContactLog>();
  // Stays come while the ball is inside: between the enter and the exit.
  int staysAtEnter = -1, staysAtExit = -1;
  // Notes the stay count when each line arrives. Anything other than the enter is taken as the
  // exit, which is enough since the exact list is checked below.
  ballLog->onLine = [&](const std::string& s) { (s == "trigger enter Zone" ? staysAtEnter : staysAtExit) = ballLog->stays; };
  Run(100);
  // The trigger does not stop the fall, and each side heard of the other once.
  EXPECT_LT(ball->position().y, -2.f);
  EXPECT_EQ(ballLog->Take(), (std::vector<std::string>{"trigger enter Zone", "trigger exit Zone"}));
  EXPECT_EQ(zoneLog->Take(), (std::vector<std::string>{"trigger enter Ball", "trigger exit Ball"}));
  EXPECT_EQ(staysAtEnter, 0);
  // The ball overlaps the zone from y = 0.75 down to -0.75, about 12 steps at its falling speed,
  // so more than two stays leaves plenty of room.
  EXPECT_GT(staysAtExit, 2);
  EXPECT_EQ(ballLog->stays, staysAtExit);
}

TEST_F(Contacts, DisablingOrDestroyingAColliderTellsTheOtherSideItLeft) {
  Floor("Ground");
  BoxCollider* zone = Box("Zone", {0, 1, 0}, {4, 2, 4});
  zone->isTrigger = true;
  Rigidbody* player = Capsule("Player", {0, 1, 0});
  auto* playerLog = player->gameObject().AddComponent<ContactLog>();
  Run(3);
  auto first = playerLog->Take();
  // Searched for and not compared as a whole, since the capsule's contact with the ground adds a
  // line of its own in the same steps.
  EXPECT_NE(std::find(first.begin(), first.end(), "trigger enter Zone"), first.end());
  zone->SetEnabled(false);
  // There is no Run before this check: the exit is delivered inside SetEnabled. An enter, by
  // contrast, needs a step to find the overlap.
  EXPECT_EQ(playerLog->Take(), std::vector<std::string>{"trigger exit Zone"});
  zone->SetEnabled(true);
  Run(1);
  EXPECT_EQ(playerLog->Take(), std::vector<std::string>{"trigger enter Zone"});
  engine.Destroy(&zone->gameObject());  // outside a frame: at once
  EXPECT_EQ(playerLog->Take(), std::vector<std::string>{"trigger exit Zone"});
  Run(5);
  // The exit must be told once. Later steps may not report the vanished zone again.
  EXPECT_TRUE(playerLog->Take().empty());
}

// Makes changes to the scene from inside a trigger callback, while the deliveries of that step may
// still be under way.
class Destroyer : public Component {
 public:
  bool destroySelf = false;
  bool deactivateOther = false;
  int* calls = nullptr;  // outlives the component, which may destroy itself
  void OnTriggerEnter(Collider& other) override {
    // Counted before anything is destroyed, through a pointer to the test's own variable. The
    // pointer has no check, so calls must be set before the first step.
    ++*calls;
    if (destroySelf) engine().Destroy(&gameObject());
    if (deactivateOther) other.gameObject().SetActive(false);
  }
};

TEST_F(Contacts, CallbacksMayDestroyOrDeactivateWhatTheyTouch) {
  // A pickup destroys itself on touch; a mine switches off whatever enters it. Both hold several
  // bodies at once, so later deliveries of the same step meet objects already gone.
  BoxCollider* pickup = Box("Pickup", {0, 0, 0}, {6, 1, 6});
  pickup->isTrigger = true;
  int pickupCalls = 0, mineCalls = 0;
  auto* pickupLogic = pickup->gameObject().AddComponent<Destroyer>();
  pickupLogic->destroySelf = true;
  pickupLogic->calls = &pickupCalls;
  BoxCollider* mine = Box("Mine", {20, 0, 0}, {6, 1, 6});
  mine->isTrigger = true;
  auto* mineLogic = mine->gameObject().AddComponent<Destroyer>();
  mineLogic->deactivateOther = true;
  mineLogic->calls = &mineCalls;
  std::vector<Rigidbody*> bodies;
  for (int i = 0; i < 3; ++i) {
    // All six bodies start at the same height and so reach their triggers in the same step. They
    // are stored alternately: even indexes fall on the pickup, odd ones on the mine.
    bodies.push_back(BoxBody("a" + std::to_string(i), {-2.f + 2.f * i, 1.2f, 0}, Vec3(0.5f)));
    bodies.push_back(BoxBody("b" + std::to_string(i), {18.f + 2.f * i, 1.2f, 0}, Vec3(0.5f)));
  }
  Run(60);
  EXPECT_EQ(engine.Find("Pickup"), nullptr);
  // Up to three bodies touch the pickup together. The test leaves open whether the later ones are
  // still delivered once it has asked to be destroyed.
  EXPECT_GE(pickupCalls, 1);
  // The mine survives, so it must hear of each body exactly once, though it deactivates them as
  // they come.
  EXPECT_EQ(mineCalls, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(bodies[2 * i + 1]->gameObject().activeSelf());
    EXPECT_LT(bodies[2 * i]->position().y, -2.f);  // the pickup no longer holds anything
  }
  // Deactivated bodies leave the count, so the three that fell past the pickup remain.
  EXPECT_EQ(engine.physics().bodyCount(), 3);
}

TEST_F(Contacts, TriggerPartOfABodyReportsToTheBodyAndItsChild) {
  Floor("Ground");
  Rigidbody* player = Capsule("Player", {0, 1, 0});
  GameObject* feet = engine.CreateObject("Feet");
  feet->transform().SetParent(&player->transform(), false);
  auto* sensor = feet->AddComponent<SphereCollider>();
  sensor->isTrigger = true;
  sensor->radius = 0.3f;
  // The sensor's centre is at y = 0.1 with radius 0.3, so it reaches 0.2 into the ground while the
  // capsule's bottom just touches it.
  sensor->center = {0, -0.9f, 0};
  auto* playerLog = player->gameObject().AddComponent<ContactLog>();
  auto* feetLog = feet->AddComponent<ContactLog>();
  Run(3);
  // The sensor overlaps the ground while the capsule stands on it: the capsule collides, the sensor triggers.
  auto lines = playerLog->Take();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "collision enter Ground"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "trigger enter Ground"), lines.end());
  // The child hears of its own collider alone: the capsule's collision goes to the player object
  // and not down to Feet.
  EXPECT_EQ(feetLog->Take(), std::vector<std::string>{"trigger enter Ground"});
  // The sensor is part of the player: the player's own casts with `ignore` skip it too.
  RaycastHit hit;
  // Triggers are asked for, so without the ignored body the ray would stop at the player before
  // reaching the ground.
  ASSERT_TRUE(engine.physics().Raycast({0, 5, 0}, {0, -1, 0}, hit, 10.f, QueryTriggers::Collide, player));
  EXPECT_EQ(hit.gameObject()->name, "Ground");
}

TEST_F(Contacts, RemovingTheGroundWakesWhatSleptOnIt) {
  BoxCollider* ground = Floor("Ground");
  Rigidbody* box = BoxBody("box", {0, 0.5f, 0});
  Run(5);
  box->Sleep();
  Run(5);
  // Nothing touches the sleeping box itself. If it were not woken it would hang at 0.5, while 20
  // steps of falling bring it to about -0.3.
  ground->gameObject().SetActive(false);
  Run(20);
  EXPECT_FALSE(box->IsSleeping());
  EXPECT_LT(box->position().y, 0.f);
}

TEST_F(Contacts, ABodyLandsOnASceneLoadedUnderItAndFallsWhenItIsUnloaded) {
  Rigidbody* ball = BoxBody("Ball", {0, 3, 0}, Vec3(0.5f));
  auto* log = ball->gameObject().AddComponent<ContactLog>();
  Run(2);  // the ball is in the world before the field comes
  // 7 x 7 platforms, 4 wide and 6 apart, their tops at y = 0; p24 lies under the ball.
  std::string doc = "{\"objects\": [";
  // Column i % 7 - 3 and row i / 7 - 3 run from -3 to 3. For i = 24 both are 0, which puts p24 at
  // the origin.
  for (int i = 0; i < 49; ++i) {
    if (i) doc += ',';
    doc += "{\"name\":\"p" + std::to_string(i) + "\",\"position\":[" + std::to_string(6 * (i % 7 - 3)) + ",-0.5," +
           std::to_string(6 * (i / 7 - 3)) + "],\"components\":[{\"type\":\"BoxCollider\",\"size\":[4,1,4]}]}";
  }
  doc += "]}";
  // Additive loading keeps the ball and its log, which were made outside the scene.
  ASSERT_NE(engine.scenes().LoadSceneFromJson("field", doc, LoadSceneMode::Additive), nullptr);
  Run(60);
  EXPECT_EQ(log->Take(), std::vector<std::string>{"collision enter p24"});
  EXPECT_NEAR(ball->position().y, 0.25f, 0.02f);
  // Asleep, the ball makes the unload harder: removing the platforms must wake it too.
  ball->Sleep();
  Run(2);
  ASSERT_TRUE(engine.scenes().UnloadScene("field"));
  // The exit arrives during UnloadScene, before another step, as it does for a destroyed collider.
  EXPECT_EQ(log->Take(), std::vector<std::string>{"collision exit p24"});
  RaycastHit hit;
  // The ball is still above the origin, so it is ignored here. With triggers counted as well, a
  // miss means that no platform collider was left behind.
  EXPECT_FALSE(engine.physics().Raycast({0, 5, 0}, {0, -1, 0}, hit, 20.f, QueryTriggers::Collide, ball));
  Run(30);
  EXPECT_FALSE(ball->IsSleeping());
  EXPECT_LT(ball->position().y, -1.f);
  EXPECT_TRUE(log->Take().empty());
}

// ---------------------------------------------------------------- repeatability

std::vector<float> RunPile() {
  // Each call builds its own engine, so a second run can match the first only if nothing carries
  // over between them.
  Engine engine(Config({0, -9.81f, 0}));
  // Adds the collider before the body and returns null for static pieces, whose result the callers
  // drop.
  auto make = [&](const std::string& name, Vec3 pos, Vec3 size, Quat rot, bool body) {
    GameObject* go = engine.CreateObject(name);
    go->transform().SetPositionAndRotation(pos, rot);
    go->AddComponent<BoxCollider>()->size = size;
    return body ? go->AddComponent<Rigidbody>() : nullptr;
  };
  make("floor", {0, -0.5f, 0}, {40, 1, 40}, QuatIdentity(), false);
  make("slope", {0, 1, 6}, {6, 0.5f, 8}, Euler(25, 0, 0), false);
  std::vector<Rigidbody*> bodies;
  // Boxes 0.8 wide start 1.1 apart in height, the last at y = 13.1, each shifted and turned a
  // little differently, so the pile topples through many uneven contacts.
  for (int i = 0; i < 12; ++i)
    bodies.push_back(make("b" + std::to_string(i), {0.3f * (i % 3), 1.f + 1.1f * i, 5.f + 0.2f * (i % 4)}, Vec3(0.8f),
                          Euler(0, 15.f * i, 0), true));
  GameObject* p = engine.CreateObject("player");
  p->transform().SetPosition({-3, 1, 0});
  p->AddComponent<CapsuleCollider>()->friction = 0.f;
  Rigidbody* player = p->AddComponent<Rigidbody>();
  std::vector<float> out;
  for (int step = 0; step < 300; ++step) {
    // The push comes before the turn, so it uses the heading of the previous step. Swapping the
    // two lines would change the whole path, though both runs would still agree.
    player->AddRelativeForce({0, 0, 0.1f}, ForceMode::VelocityChange);
    p->transform().Rotate({0, 1, 0}, 0.7f);
    if (step % 50 == 0) player->AddForce({0, 5, 0}, ForceMode::Impulse);
    engine.Frame(kDt);
  }
  // Added last, so the player has index 12, behind the twelve boxes. The checks on the result rely
  // on this order.
  bodies.push_back(player);
  for (Rigidbody* rb : bodies) {
    const Vec3 v = rb->position(), u = rb->velocity();
    // Six floats per body, position and then velocity, so body k starts at k * 6.
    out.insert(out.end(), {v.x, v.y, v.z, u.x, u.y, u.z});
  }
  return out;
}

TEST(PhysicsRepeat, TwoIdenticalRunsGiveTheSameBitsAndSomethingHappened) {
  const std::vector<float> a = RunPile();
  const std::vector<float> b = RunPile();
  // An assert and not an expect, because memcmp below reads a.size() floats from both vectors.
  ASSERT_EQ(a.size(), b.size());
  // Compares bytes, which is stricter than ==: it also tells 0 from -0.
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
  // The top of the pile came down and the player went places: the comparison is about a real
  // simulation.
  EXPECT_LT(a[11 * 6 + 1], 12.f);
  // Entry 12 * 6 is the player's x and two further on its z. It started at x = -3, z = 0, so this
  // sums how far it moved along both axes.
  EXPECT_GT(std::fabs(a[12 * 6 + 0] + 3.f) + std::fabs(a[12 * 6 + 2]), 2.f);
}

}  // namespace
