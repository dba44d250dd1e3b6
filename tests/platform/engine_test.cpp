// The engine contract: frame order, lifecycle, timers, routines, weak references, the main-thread queue.
#include <gtest/gtest.h>

#include <thread>

#include "platform/engine.h"
#include "platform/log.h"

using namespace vn;

namespace {

// Appends "<name>.<hook>" to a shared journal for every hook it receives.
struct Journal {
  // Holds the entries in the order the hooks fired, so comparing the whole vector checks order and
  // count together.
  std::vector<std::string> lines;
  void Add(const std::string& s) { lines.push_back(s); }
  // Hands the lines over and leaves the journal empty, so each expectation covers just what was
  // reported since the previous Take.
  std::vector<std::string> Take() { return std::exchange(lines, {}); }
};

class Recorder : public Component {
 public:
  // Every hook dereferences this, and Awake can run during Attach, so it has to be set before the
  // component is attached.
  Journal* j = nullptr;
  std::string id;
  void Awake() override { j->Add(id + ".Awake"); }
  void OnEnable() override { j->Add(id + ".OnEnable"); }
  void Start() override { j->Add(id + ".Start"); }
  void FixedUpdate() override { j->Add(id + ".FixedUpdate"); }
  void Update() override { j->Add(id + ".Update"); }
  void LateUpdate() override { j->Add(id + ".LateUpdate"); }
  void OnDisable() override { j->Add(id + ".OnDisable"); }
  void OnDestroy() override { j->Add(id + ".OnDestroy"); }
};

class EngineTest : public ::testing::Test {
 protected:
  Journal j;  // outlives the engine, whose teardown still reports OnDisable/OnDestroy
  // A step of 0.02 s makes the frame lengths below easy to convert: a frame of 0.04 s holds two
  // fixed steps.
  Engine engine{EngineConfig{.fixedDeltaTime = 0.02f, .gravity = {0, 0, 0}}};

  // Creates an object named after the id unless one is passed in. The fields are filled before
  // Attach because attaching to an active object runs Awake and OnEnable at once, and both write
  // to the journal. The local shared_ptr ends here, so the returned raw pointer relies on the
  // object keeping its component and must not be used once that object is destroyed.
  Recorder* Make(const std::string& id, GameObject* go = nullptr) {
    if (!go) go = engine.CreateObject(id);
    auto r = std::make_shared<Recorder>();
    r->j = &j;
    r->id = id;
    go->Attach(r);
    return r.get();
  }
};

TEST_F(EngineTest, FrameRunsHooksInContractOrder) {
  Recorder* r = Make("a");
  // The journal is a parameter, not a capture. The lambda is a temporary that is gone by the first
  // resume, and captures would go with it, whereas parameters are kept in the coroutine's own
  // frame.
  r->StartRoutine([](Journal& jj) -> Routine {
    for (;;) {
      co_await WaitFixedStep{};
      jj.Add("routine.fixed");
    }
  }(j));
  r->StartRoutine([](Journal& jj) -> Routine {
    for (;;) {
      co_await NextFrame{};
      jj.Add("routine.next");
    }
  }(j));
  r->StartRoutine([](Journal& jj) -> Routine {
    for (;;) {
      co_await WaitEndOfFrame{};
      jj.Add("routine.end");
    }
  }(j));
  // With no delay the timer is due in the first frame, and the 1 s period keeps it from firing
  // again within the 0.04 s that are run.
  r->InvokeRepeating("tick", 0.f, 1.f, [&] { j.Add("timer"); });
  engine.dispatcher().Post([&] { j.Add("queue"); });
  engine.AddPump(FramePhase::Input, [&] { j.Add("input"); });
  // Attach has already reported these two hooks. Start, the posted job and the pump all wait for a
  // frame.
  EXPECT_EQ(j.Take(), (std::vector<std::string>{"a.Awake", "a.OnEnable"}));

  engine.Frame(0.04f);  // two fixed steps
  // Start comes once, before the first fixed step. Each FixedUpdate is followed by the routines
  // waiting for a fixed step, so the pair appears twice. Timers run between Update and the
  // NextFrame routines, and WaitEndOfFrame resumes after LateUpdate.
  EXPECT_EQ(j.Take(), (std::vector<std::string>{"input", "queue", "a.Start", "a.FixedUpdate", "routine.fixed",
                                                "a.FixedUpdate", "routine.fixed", "a.Update", "timer", "routine.next",
                                                "a.LateUpdate", "routine.end"}));
}

TEST_F(EngineTest, FixedStepsFollowTheAccumulator) {
  struct Counter : Component {
    int fixed = 0, frames = 0;
    void FixedUpdate() override { ++fixed; }
    void Update() override { ++frames; }
  };
  auto* c = engine.CreateObject("c")->AddComponent<Counter>();
  // Unused time carries over between frames. The first 0.01 s is too short for a step, the second
  // completes one, 0.05 s gives two more with 0.01 s left, a zero frame adds nothing, and 0.02 s
  // gives the fourth.
  const struct {
    float dt;
    int fixedAfter;
  } cases[] = {{0.01f, 0}, {0.01f, 1}, {0.05f, 3}, {0.0f, 3}, {0.02f, 4}};
  for (auto& k : cases) {
    engine.Frame(k.dt);
    EXPECT_EQ(c->fixed, k.fixedAfter) << "after a frame of " << k.dt;
  }
  // Update runs in each of the five frames, even the one of zero length and the one without a
  // fixed step.
  EXPECT_EQ(c->frames, 5);
}

TEST_F(EngineTest, TimeScaleZeroPausesScaledTimeAndFixedSteps) {
  struct Counter : Component {
    int fixed = 0;
    void FixedUpdate() override { ++fixed; }
  };
  auto* c = engine.CreateObject("c")->AddComponent<Counter>();
  engine.Frame(0.02f);
  engine.SetTimeScale(0.f);
  // Ten frames of 0.02 s add 0.2 s to the unscaled clock, which reaches 0.22 s, while game time
  // stays at the 0.02 s of the first frame and no fixed step is added.
  engine.Run(10, 0.02f);
  EXPECT_EQ(c->fixed, 1);
  EXPECT_FLOAT_EQ(engine.time(), 0.02f);
  EXPECT_NEAR(engine.unscaledTime(), 0.22f, 1e-5);
  EXPECT_EQ(engine.deltaTime(), 0.f);
  engine.SetTimeScale(0.5f);
  engine.Run(4, 0.02f);  // 0.04 s of game time: two more steps
  EXPECT_EQ(c->fixed, 3);
}

TEST_F(EngineTest, DeltaTimeInsideFixedStepIsTheFixedStep) {
  struct Probe : Component {
    // The value -1 cannot be a frame length, so a hook that did not run would show up as a
    // mismatch.
    float inFixed = -1, inUpdate = -1;
    void FixedUpdate() override { inFixed = Time::deltaTime(); }
    void Update() override { inUpdate = Time::deltaTime(); }
  };
  auto* p = engine.CreateObject("p")->AddComponent<Probe>();
  // A frame of 0.05 s differs from the step of 0.02 s, so the two readings can be told apart. It
  // holds two fixed steps, and inFixed keeps the reading of the last one.
  engine.Frame(0.05f);
  EXPECT_FLOAT_EQ(p->inFixed, 0.02f);
  EXPECT_FLOAT_EQ(p->inUpdate, 0.05f);
}

TEST_F(EngineTest, InactiveObjectsGetNoHooksAndAwakeWaitsForActivation) {
  GameObject* parent = engine.CreateObject("parent");
  GameObject* child = engine.CreateObject("child");
  child->transform().SetParent(&parent->transform());
  parent->SetActive(false);
  // The child is active itself but its parent is not, and that is enough to hold back Awake as
  // well as OnEnable.
  Make("c", child);
  EXPECT_TRUE(j.Take().empty());
  engine.Frame(0.02f);
  EXPECT_TRUE(j.Take().empty());
  // Activation runs the delayed Awake and OnEnable inside this call. Start still waits for the
  // next frame, as the following expectations show.
  parent->SetActive(true);
  EXPECT_EQ(j.Take(), (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
  engine.Frame(0.02f);
  EXPECT_EQ(j.Take(), (std::vector<std::string>{"c.Start", "c.FixedUpdate", "c.Update", "c.LateUpdate"}));
  parent->SetActive(false);
  EXPECT_EQ(j.Take(), (std::vector<std::string>{"c.OnDisable"}));
  // Switching the parent off changes what the child inherits, not the child's own flag, so the
  // child comes back when the parent does.
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
}

TEST_F(EngineTest, DisabledComponentSkipsFrameHooks) {
  Recorder* r = Make("r");
  engine.Frame(0.02f);
  // Drops the hooks of the first frame, Start among them, so that the lists below show just what
  // the toggling causes.
  j.Take();
  r->SetEnabled(false);
  engine.Frame(0.02f);
  EXPECT_EQ(j.Take(), (std::vector<std::string>{"r.OnDisable"}));
  r->SetEnabled(true);
  engine.Frame(0.02f);
  // Enabling again repeats OnEnable but neither Awake nor Start, which belong to the component's
  // first activation.
  EXPECT_EQ(j.Take(), (std::vector<std::string>{"r.OnEnable", "r.FixedUpdate", "r.Update", "r.LateUpdate"}));
}

TEST_F(EngineTest, DestroyTakesEffectAtEndOfFrameAndRefsReadAbsent) {
  Recorder* r = Make("victim");
  Ref<Recorder> ref = r;
  Ref<GameObject> goRef = &r->gameObject();
  struct Killer : Component {
    GameObject* target = nullptr;
    bool sawAliveAfterDestroy = false;
    void Update() override {
      engine().Destroy(target);
      // Read straight after Destroy, within the same Update: the target must still count as alive,
      // because destruction is put off to the end of the frame.
      sawAliveAfterDestroy = !target->destroyed();
    }
  };
  auto* k = engine.CreateObject("killer")->AddComponent<Killer>();
  k->target = &r->gameObject();
  engine.Frame(0.02f);
  EXPECT_TRUE(k->sawAliveAfterDestroy);
  EXPECT_FALSE(ref);
  EXPECT_FALSE(goRef);
  EXPECT_EQ(ref.get(), nullptr);
  // Just the last two entries are compared, so the test does not depend on which other hooks the
  // victim received earlier in the frame.
  const auto lines = j.Take();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "victim.OnDisable");
  EXPECT_EQ(lines.back(), "victim.OnDestroy");
  EXPECT_EQ(engine.Find("victim"), nullptr);
}

TEST_F(EngineTest, DestroyingParentDestroysChildrenAndTheirRefs) {
  GameObject* parent = engine.CreateObject("parent");
  GameObject* child = engine.CreateObject("child");
  child->transform().SetParent(&parent->transform());
  Ref<GameObject> c = child;
  // No frame runs between this call and the check: outside a frame, destruction takes effect at
  // once and reaches the children too.
  engine.Destroy(parent);
  EXPECT_FALSE(c);
}

TEST_F(EngineTest, TimersRunOnceRepeatAndCancelByNameOrAll) {
  Recorder* r = Make("t");
  int once = 0, rep = 0, other = 0;
  // Frames end at 0.02, 0.04 and 0.06 s, so a timer due at 0.05 s fires in the third one, the
  // first to reach its time.
  r->Invoke("once", 0.05f, [&] { ++once; });
  r->InvokeRepeating("rep", 0.02f, 0.02f, [&] { ++rep; });
  r->InvokeRepeating("other", 0.f, 0.1f, [&] { ++other; });
  engine.Run(2, 0.02f);  // t = 0.04
  EXPECT_EQ(once, 0);
  EXPECT_EQ(rep, 2);
  engine.Run(1, 0.02f);  // t = 0.06
  EXPECT_EQ(once, 1);
  EXPECT_TRUE(r->IsInvoking("rep"));
  EXPECT_FALSE(r->IsInvoking("once"));
  // By now "rep" has fired at 0.02, 0.04 and 0.06 s, and the count must stay at three from here
  // on.
  r->CancelInvoke("rep");
  engine.Run(5, 0.02f);
  EXPECT_EQ(rep, 3);
  EXPECT_EQ(once, 1);
  EXPECT_EQ(other, 2);  // t = 0 and 0.1
  r->CancelInvoke();
  // Runs to about 0.36 s, past the times 0.2 and 0.3 s at which "other" would have fired again.
  engine.Run(10, 0.02f);
  EXPECT_EQ(other, 2);
  EXPECT_FALSE(r->IsInvoking("other"));
}

TEST_F(EngineTest, TimersDieWithTheirComponent) {
  Recorder* r = Make("t");
  int n = 0;
  r->InvokeRepeating("rep", 0.f, 0.02f, [&] { ++n; });
  engine.Frame(0.02f);
  // The count is remembered instead of written as a number, since what matters is that it stops
  // growing once the object is destroyed.
  const int before = n;
  engine.Destroy(&r->gameObject());
  engine.Run(5, 0.02f);
  EXPECT_EQ(n, before);
}

TEST_F(EngineTest, TimersUseScaledTime) {
  Recorder* r = Make("t");
  bool fired = false;
  r->Invoke("x", 0.1f, [&] { fired = true; });
  engine.SetTimeScale(0.f);
  // These frames add up to 0.4 s of real time, four times the delay, yet no game time passes. The
  // five frames after the scale is restored supply the 0.1 s.
  engine.Run(20, 0.02f);
  EXPECT_FALSE(fired);
  engine.SetTimeScale(1.f);
  engine.Run(5, 0.02f);
  EXPECT_TRUE(fired);
}

// Counts once when started and once per resume, then adds 100 at the end, so the total tells a
// finished routine from a stopped one. With three frames n reads 1, 2, 3 and then 103. The counter
// is held by reference and must outlive the routine.
Routine CountFrames(int& n, int frames) {
  for (int i = 0; i < frames; ++i) {
    ++n;
    co_await NextFrame{};
  }
  n += 100;
}

TEST_F(EngineTest, RoutineRunsAtOnceThenOncePerFrame) {
  Recorder* r = Make("r");
  int n = 0;
  r->StartRoutine(CountFrames(n, 3));
  EXPECT_EQ(n, 1);  // ran to its first wait immediately
  engine.Frame(0.02f);
  EXPECT_EQ(n, 2);
  engine.Frame(0.02f);
  EXPECT_EQ(n, 3);
  engine.Frame(0.02f);
  EXPECT_EQ(n, 103);
  engine.Run(3, 0.02f);
  EXPECT_EQ(n, 103);
}

TEST_F(EngineTest, RoutineWaitsSecondsUntilAndStops) {
  Recorder* r = Make("r");
  std::vector<std::string> seen;
  bool flag = false;
  auto body = [](std::vector<std::string>& s, bool& f) -> Routine {
    co_await WaitSeconds{0.1f};
    // Rounding to hundredths of a second avoids comparing floats as text: resuming at 0.1 s is
    // recorded as "seconds:10".
    s.push_back("seconds:" + std::to_string(static_cast<int>(std::lround(Time::time() * 100))));
    co_await WaitUntil{[&f] { return f; }};
    s.push_back("until");
  };
  r->StartRoutine(body(seen, flag));
  // Four frames reach 0.08 s, short of the wait, and the fifth reaches 0.1 s.
  engine.Run(4, 0.02f);
  EXPECT_TRUE(seen.empty());
  engine.Run(1, 0.02f);
  EXPECT_EQ(seen, (std::vector<std::string>{"seconds:10"}));
  engine.Run(3, 0.02f);
  EXPECT_EQ(seen.size(), 1u);
  flag = true;
  engine.Frame(0.02f);
  EXPECT_EQ(seen.back(), "until");

  int n = 0;
  const RoutineId id = r->StartRoutine(CountFrames(n, 100));
  engine.Run(2, 0.02f);
  r->StopRoutine(id);
  engine.Run(5, 0.02f);
  // One count at the start and one in each of the two frames make three. The frames after
  // StopRoutine add nothing.
  EXPECT_EQ(n, 3);
}

TEST_F(EngineTest, RoutinesStopWhenObjectDeactivatesOrComponentDies) {
  Recorder* r = Make("r");
  int a = 0, b = 0;
  r->StartRoutine(CountFrames(a, 100));
  engine.Frame(0.02f);
  r->gameObject().SetActive(false);
  engine.Run(3, 0.02f);
  r->gameObject().SetActive(true);
  engine.Run(3, 0.02f);
  // One count came from the start and one from the frame before deactivation. Deactivating ends
  // the routine for good instead of suspending it.
  EXPECT_EQ(a, 2);  // not resumed after reactivation either

  r->StartRoutine(CountFrames(b, 100));
  engine.Destroy(&r->gameObject());
  engine.Run(3, 0.02f);
  EXPECT_EQ(b, 1);
}

TEST_F(EngineTest, RoutineThatThrowsIsLoggedAndDropped) {
  Recorder* r = Make("r");
  log::Capture cap;
  r->StartRoutine([]() -> Routine {
    // Waiting first moves the exception out of StartRoutine and into a frame, where the engine has
    // to catch it.
    co_await NextFrame{};
    throw std::runtime_error("boom");
  }());
  engine.Run(3, 0.02f);
  EXPECT_TRUE(cap.Contains("boom", log::Level::Error));
}

TEST_F(EngineTest, HookFailureIsLoggedAndFrameGoesOn) {
  struct Bad : Component {
    void Update() override { throw std::runtime_error("bad update"); }
  };
  log::Capture cap;
  engine.CreateObject("bad")->AddComponent<Bad>();
  Recorder* r = Make("good");
  engine.Frame(0.02f);
  EXPECT_TRUE(cap.Contains("bad update", log::Level::Error));
  // An exception that left Frame would have failed the test before this line. Searching for one
  // entry is enough, as the other hooks of "good" are in the journal too.
  EXPECT_NE(std::find(j.lines.begin(), j.lines.end(), "good.Update"), j.lines.end());
  (void)r;
}

TEST_F(EngineTest, MainThreadQueueTakesWorkFromOtherThreads) {
  std::vector<int> got;
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([&, t] {
      // The poster and its index are copied into the job, because the job runs after its thread
      // has ended. Encoding them as t * 1000 + i lets the check below recover the poster: 2007 is
      // job 7 of thread 2. The vector needs no lock, since the jobs run in Frame on the test's
      // thread.
      for (int i = 0; i < 100; ++i) engine.dispatcher().Post([&got, t, i] { got.push_back(t * 1000 + i); });
    });
  for (auto& t : ts) t.join();
  // All threads have finished posting, yet nothing has run: Post just queues, and the next frame
  // empties the queue.
  EXPECT_TRUE(got.empty());
  engine.Frame(0.02f);
  ASSERT_EQ(got.size(), 400u);
  // Per poster, order is kept.
  for (int t = 0; t < 4; ++t) {
    int last = -1;
    for (int v : got)
      if (v / 1000 == t) {
        EXPECT_GT(v, last);
        last = v;
      }
  }
}

TEST_F(EngineTest, StartRunsBeforeTheFirstFixedUpdateOfAComponentMadeInUpdate) {
  struct Spawner : Component {
    Journal* j = nullptr;
    bool done = false;
    void Update() override {
      if (done) return;
      done = true;
      auto r = std::make_shared<Recorder>();
      r->j = j;
      r->id = "late";
      engine().CreateObject("late")->Attach(r);
    }
  };
  auto* s = engine.CreateObject("s")->AddComponent<Spawner>();
  // Set after the component was added, which works because Spawner reads it in Update and not in
  // Awake.
  s->j = &j;
  engine.Frame(0.02f);
  // A component made during Update gets Awake and OnEnable at once but no LateUpdate in that
  // frame. Its Start opens the next frame, ahead of FixedUpdate.
  EXPECT_EQ(j.Take(), (std::vector<std::string>{"late.Awake", "late.OnEnable"}));
  engine.Frame(0.02f);
  EXPECT_EQ(j.Take(), (std::vector<std::string>{"late.Start", "late.FixedUpdate", "late.Update", "late.LateUpdate"}));
}

TEST(Transform, ParentingKeepsWorldPoseAndConvertsFrames) {
  Engine engine;
  GameObject* a = engine.CreateObject("a");
  GameObject* b = engine.CreateObject("b");
  a->transform().SetPosition({10, 0, 0});
  a->transform().SetRotation(Euler(0, 90, 0));
  b->transform().SetPosition({10, 0, 5});
  b->transform().SetParent(&a->transform());
  EXPECT_NEAR(glm::distance(b->transform().position(), Vec3(10, 0, 5)), 0.f, 1e-5);
  // Positive yaw turns +z toward +x: a's forward is world +x, so world +z is a's local -x.
  EXPECT_NEAR(glm::distance(a->transform().forward(), Vec3(1, 0, 0)), 0.f, 1e-5);
  // In world space b lies 5 along +z from a, and in a's turned frame that is 5 along -x.
  EXPECT_NEAR(glm::distance(b->transform().localPosition(), Vec3(-5, 0, 0)), 0.f, 1e-5);
  EXPECT_NEAR(glm::distance(a->transform().TransformPoint({0, 0, 2}), Vec3(12, 0, 0)), 0.f, 1e-5);
  EXPECT_NEAR(glm::distance(a->transform().InverseTransformDirection({0, 0, 1}), Vec3(-1, 0, 0)), 0.f, 1e-5);
  a->transform().Rotate({0, 1, 0}, 90.f);
  // At a yaw of 180 degrees a's local -x points along world +x, so b, still at local -5, is
  // carried to 10 + 5 = 15.
  EXPECT_NEAR(b->transform().position().x, 15.f, 1e-4);
  EXPECT_NEAR(b->transform().position().z, 0.f, 1e-4);
  EXPECT_NEAR(a->transform().yaw(), 180.f, 1e-3);
  // Passing false keeps the local pose instead of the world pose, so the local (-5, 0, 0) becomes
  // the world position.
  b->transform().SetParent(nullptr, false);
  EXPECT_NEAR(glm::distance(b->transform().position(), Vec3(-5, 0, 0)), 0.f, 1e-5);
}

TEST(Transform, RefusesCycles) {
  Engine engine;
  log::Capture cap;
  GameObject* a = engine.CreateObject("a");
  GameObject* b = engine.CreateObject("b");
  b->transform().SetParent(&a->transform());
  // This would make a child of its own child. The request is refused with a logged error, and a
  // stays without a parent.
  a->transform().SetParent(&b->transform());
  EXPECT_EQ(a->transform().parent(), nullptr);
  EXPECT_TRUE(cap.Contains("descendant", log::Level::Error));
}

TEST(MathConventions, YawAndQuaternionNumbers) {
  const Quat q = Euler(0, 90, 0);
  // The numbers that travel on the wire: y = sin(45°), w = cos(45°).
  EXPECT_NEAR(q.y, std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-6);
  // Yaw is reported from 0 up to 360 degrees, so -30 comes back as 330.
  EXPECT_NEAR(YawOf(Euler(0, -30, 0)), 330.f, 1e-3);
  // A zero vector has no direction. The angle is defined as 0 here, where dividing by the length
  // would give NaN.
  EXPECT_FLOAT_EQ(Angle({0, 0, 0}, {1, 0, 0}), 0.f);
  EXPECT_NEAR(Angle({0, 0, 1}, {0, 0, -3}), 180.f, 1e-4);
  // The factor is clamped to 0..1, so 2 gives the end value and -1 the start value, with no
  // extrapolation.
  EXPECT_FLOAT_EQ(Lerp(0.8f, 1.5f, 2.f), 1.5f);
  EXPECT_FLOAT_EQ(Lerp(0.8f, 1.5f, -1.f), 0.8f);
}

}  // namespace
