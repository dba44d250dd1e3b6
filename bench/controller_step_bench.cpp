// Frame step plus physics step of the movement controller, with Bullet, on a map of 1000 static
// boxes. Goal: at least 50,000 steps per second on one core. Static geometry must cost nothing per
// step beyond the broadphase, so the figure should hardly move between the lane alone (32 boxes) and
// the full map (1000).
#include <benchmark/benchmark.h>

#include "app/common/sim.h"
#include "platform/log.h"

using namespace vn;

namespace {

void BuildBoxMap(Engine& engine, int boxes) {
  // 4 x 1 x 4 platforms 6 apart with a little height noise. The first 32 form the lane the player
  // hops along (x = -96, z from -96 on); the rest fill a 32-wide field beside it. Comparing a map of
  // the lane alone with the full map of 1000 shows what static geometry the player never touches costs.
  for (int i = 0; i < boxes; ++i) {
    const int gx = i < 32 ? 0 : 1 + (i - 32) % 31;
    const int gz = i < 32 ? i : (i - 32) / 31;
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
  int n = 0, resets = 0;
  for (auto _ : state) {
    in.fwd = true;
    in.jump = true;
    in.look_x = ((n / 40) % 2) ? -0.01f : 0.01f;  // a gentle weave that stays on the lane
    world.engine().Frame(0.02f);
    if (t.position().y < -30.f) {  // fell off the field: start again at the corner
      t.SetPosition({-96.f, 1.f, -96.f});
      world.body().SetVelocity(Vec3(0.f));
      ++resets;
    }
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["boxes"] = static_cast<double>(state.range(0));
  // How often the player left the lane: a low figure means it really hopped across the platforms.
  state.counters["falls_per_1k"] = 1000.0 * resets / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}

}  // namespace

BENCHMARK(ControllerStep)->Arg(32)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
