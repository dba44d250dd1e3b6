// Frame step plus physics step of the movement controller, with Bullet, on a map of 1000 static
// boxes. Goal: at least 50,000 steps per second on one core. Static geometry must cost nothing per
// step beyond the broadphase, so the figure should hardly move between 0 and 1000 boxes.
#include <benchmark/benchmark.h>

#include "app/common/sim.h"
#include "platform/log.h"

using namespace vn;

namespace {

void BuildBoxMap(Engine& engine, int boxes) {
  // A 32 x 32 field of 4 x 1 x 4 platforms with gaps and a little height noise: the player hops
  // from one to the next, so the broadphase sees new neighbours all the time.
  for (int i = 0; i < boxes; ++i) {
    const int gx = i % 32, gz = i / 32;
    GameObject* go = engine.CreateObject("box" + std::to_string(i));
    go->tag = "kutular";
    go->transform().SetPosition({gx * 6.f - 96.f, -0.5f - 0.25f * ((gx * 7 + gz * 3) % 4), gz * 6.f - 96.f});
    go->AddComponent<BoxCollider>()->size = Vec3(4.f, 1.f, 4.f);
  }
}

void ControllerStep(benchmark::State& state) {
  log::SetConsoleLevel(log::Level::Off);
  sim::Scenario s;
  s.world = sim::Scenario::World::Air;
  s.steps = 0;
  s.controller = {{"BunnyArtisHizi", 4}, {"BunnysizYavaslamaHizi", 2}, {"JumpForce", 7}, {"DebugMode", false}};
  s.state = {{"Prefs.Sensivity", 1}};
  sim::SimWorld world(s);
  std::string error;
  if (!world.Build(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  BuildBoxMap(world.engine(), static_cast<int>(state.range(0)));
  auto& c = world.controller();
  auto& in = world.input();
  Transform& t = c.transform();
  t.SetPosition({-96.f, 1.f, -96.f});
  int n = 0;
  for (auto _ : state) {
    in.fwd = true;
    in.jump = true;
    in.look_x = ((n / 40) % 2) ? -0.04f : 0.04f;
    world.engine().Frame(0.02f);
    if (t.position().y < -30.f) {  // fell off the field: start again at the corner
      t.SetPosition({-96.f, 1.f, -96.f});
      world.body().SetVelocity(Vec3(0.f));
    }
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["boxes"] = static_cast<double>(state.range(0));
}

}  // namespace

BENCHMARK(ControllerStep)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
