// Loading large static geometry into the physics world: a scene document of N box colliders is
// loaded, the world brought up to date (every collider placed in the broadphase), one physics step
// run with the player standing on it, and the scene unloaded again. Goal: a scene of 100,000
// colliders loads, steps and unloads in well under a second on one core, and the cost grows close
// to linearly with N (inserting the colliders one by one into the sweep-and-prune lists costs
// time in the square of N).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "app/common/sim.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/scene.h"

using namespace vn;

namespace {

int Side(int n) {
  int side = 1;
  while (side * side < n) ++side;
  return side;
}

// N boxes of 4 x 1 x 4, 6 apart on a square field with a little height noise, as map platforms are.
std::string FieldScene(int n) {
  const int side = Side(n);
  std::string doc = "{\"objects\": [";
  for (int i = 0; i < n; ++i) {
    const int gx = i % side, gz = i / side;
    const float y = -0.5f - 0.25f * static_cast<float>((gx * 7 + gz * 3) % 4);
    if (i) doc += ',';
    doc += "{\"name\":\"box" + std::to_string(i) + "\",\"position\":[" + std::to_string(gx * 6.f) + "," +
           std::to_string(y) + "," + std::to_string(gz * 6.f) +
           "],\"components\":[{\"type\":\"BoxCollider\",\"size\":[4,1,4]}]}";
  }
  doc += "]}";
  return doc;
}

double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void LoadStaticField(benchmark::State& state) {
  log::SetConsoleLevel(log::Level::Off);
  const int n = static_cast<int>(state.range(0));
  const std::string doc = FieldScene(n);
  bool lastPlaced = false;
  double loadMs = 0, stepMs = 0, unloadMs = 0;
  for (auto _ : state) {
    Engine engine;
    sim::PlayerSpec player;
    player.position = {0.f, 1.f, 0.f};
    sim::SpawnPlayer(engine, player);
    auto t0 = std::chrono::steady_clock::now();
    if (!engine.scenes().LoadSceneFromJson("field", doc, LoadSceneMode::Additive)) {
      state.SkipWithError("the field scene was refused");
      return;
    }
    engine.physics().SyncTransforms();
    loadMs += Since(t0);
    // The last box of the document is in the world (a world that is full leaves colliders out).
    RaycastHit hit;
    const int last = n - 1;
    lastPlaced = engine.physics().Raycast({(last % Side(n)) * 6.f, 10.f, (last / Side(n)) * 6.f}, {0.f, -1.f, 0.f},
                                          hit, 20.f);
    t0 = std::chrono::steady_clock::now();
    engine.Frame(0.02f);
    stepMs += Since(t0);
    t0 = std::chrono::steady_clock::now();
    engine.scenes().UnloadScene("field");
    engine.Frame(0.02f);
    unloadMs += Since(t0);
  }
  const auto avg = benchmark::Counter::kAvgIterations;
  state.counters["load_ms"] = benchmark::Counter(loadMs, avg);
  state.counters["step_ms"] = benchmark::Counter(stepMs, avg);
  state.counters["unload_ms"] = benchmark::Counter(unloadMs, avg);
  state.counters["last_placed"] = lastPlaced ? 1 : 0;
  state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(LoadStaticField)->Arg(1000)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
