// A recorded run replayed headless, start to finish: scene load, every frame of the run with the run
// controller, scoring, the HUD models and Bullet, and the summary. Goal: at least 500 times real
// time on one core. The recording is the longest one in data/replays (or VELONAUT_REPLAY); the
// label names it, and "x_realtime" is game time over wall time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "app/common/game_session.h"
#include "platform/input.h"
#include "platform/log.h"

namespace {

namespace fs = std::filesystem;

// The recording with the most frames.
fs::path LongestRecording() {
  if (const char* p = std::getenv("VELONAUT_REPLAY")) return p;
  fs::path best;
  size_t most = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fs::path(VELONAUT_SOURCE_DATA_DIR) / "replays", ec)) {
    if (e.path().extension() != ".jsonl") continue;
    vn::InputPlayer p;
    if (p.Open(e.path()) && p.frames().size() > most) most = p.frames().size(), best = e.path();
  }
  return best;
}

void ReplayRun(benchmark::State& state) {
  vn::log::SetConsoleLevel(vn::log::Level::Off);
  const fs::path file = LongestRecording();
  vn::InputPlayer rec;
  if (file.empty() || !rec.Open(file)) {
    state.SkipWithError("no recording to replay");
    return;
  }
  const double gameSeconds = static_cast<double>(rec.frames().size()) * vn::app::kSessionFrame;
  // The player data goes to memory-backed storage when the machine has it: what is measured is the
  // game, not the disk's flush latency.
  const fs::path data = (fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) / "vn-replay-bench";
  double wall = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(data);
    vn::app::SessionOptions o;
    o.headless = true;
    o.replay = file.string();
    o.dataDir = data.string();
    std::ostringstream out, err;
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    const vn::app::SessionResult r = vn::app::RunSession(o, out, err);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (r.status != 0 || r.runs.empty() || !r.runs.back().completed) {
      state.SkipWithError(("the replay did not finish: " + err.str()).c_str());
      break;
    }
  }
  fs::remove_all(data);
  state.SetLabel(file.filename().string() + ", " + std::to_string(rec.frames().size()) + " frames");
  state.counters["game_s"] = gameSeconds;
  if (wall > 0.0) state.counters["x_realtime"] = gameSeconds * static_cast<double>(state.iterations()) / wall;
}
BENCHMARK(ReplayRun)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
