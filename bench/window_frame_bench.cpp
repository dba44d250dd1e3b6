// The window's frame on the software renderer: the Competitive recording (the map with the most
// colliders) played in a 1280x720 window on a virtual X display of its own (Xvfb, Mesa llvmpipe),
// shadows on, frame after frame as fast as it goes with the recorded 0.02 s steps. Each frame is cut
// into the game frame (Engine::Frame), the 3D pass, the UI pass and showing it (after glFinish, so
// the drawing the driver put off is counted there); the median and 99th percentile of each and of
// the whole frame are printed. Goal: whole frame at most 16.7 ms median, the game frame at most 3 %
// of it.
//
// A plain program rather than a Google Benchmark case: one pass over a recording in one window
// gives the per-frame distributions that matter here, where the library would repeat the whole
// pass and report the spread of its totals.
//
//   window_frame_bench [--replay FILE] [--frames N]
// Without Xvfb on the PATH it says so and exits 0.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/smoke/xvfb.h"
#include "app/common/game_session.h"
#include "app/window_front.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/window.h"

namespace {

namespace fs = std::filesystem;

bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
  return false;
}

// The window front end with every light casting shadows, and a count of what the map is made of.
// Its own work comes before the front's frame starts, so none of it is measured.
class BenchFront : public vn::app::WindowFront {
 public:
  using WindowFront::WindowFront;
  bool Attach(vn::Engine& engine, vn::Input& input, bool liveInput, std::string& error) override {
    engine_ = &engine;
    return WindowFront::Attach(engine, input, liveInput, error);
  }
  std::optional<float> BeginFrame(float planned) override {
    for (vn::Light* l : engine_->FindObjectsOfType<vn::Light>()) {
      l->shadows = true;
      lit_ = true;
    }
    return WindowFront::BeginFrame(planned);
  }
  bool Finish(std::string& error) override {
    colliders_ = engine_->FindObjectsOfType<vn::Collider>().size();
    return WindowFront::Finish(error);
  }
  size_t colliders() const { return colliders_; }
  bool lit() const { return lit_; }

 private:
  vn::Engine* engine_ = nullptr;
  size_t colliders_ = 0;
  bool lit_ = false;
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
  return v[i];
}

}  // namespace

int main(int argc, char** argv) {
  fs::path replay = fs::path(VELONAUT_SOURCE_DATA_DIR) / "replays" / "competitive.jsonl";
  std::optional<int> maxFrames;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--replay" && i + 1 < argc) {
      replay = argv[++i];
    } else if (a == "--frames" && i + 1 < argc) {
      maxFrames = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: window_frame_bench [--replay FILE] [--frames N]\n");
      return 2;
    }
  }
  if (!OnPath("Xvfb")) {
    std::printf("window_frame_bench: skipped, Xvfb is not installed (Debian package xvfb)\n");
    return 0;
  }
  vn::InputPlayer rec;
  if (!rec.Open(replay)) {
    std::fprintf(stderr, "window_frame_bench: cannot read the recording %s\n", replay.c_str());
    return 1;
  }

  vn::test_smoke::Xvfb x;
  if (x.display().empty()) {
    std::fprintf(stderr, "window_frame_bench: Xvfb did not start\n");
    return 1;
  }
  ::setenv("DISPLAY", x.display().c_str(), 1);
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  ::setenv("GALLIUM_DRIVER", "llvmpipe", 1);
  vn::log::SetConsoleLevel(vn::log::Level::Off);

  vn::WindowConfig cfg;
  cfg.width = 1280;
  cfg.height = 720;
  cfg.vsync = false;  // as fast as it goes
  std::string error;
  std::unique_ptr<vn::Window> window = vn::Window::Open(cfg, error);
  if (!window) {
    std::fprintf(stderr, "window_frame_bench: %s\n", error.c_str());
    return 1;
  }

  // The player data goes to a throw-away folder, in memory when the machine has one.
  const fs::path data = (fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
                        ("vn-window-bench-" + std::to_string(::getpid()));
  fs::remove_all(data);
  vn::app::SessionOptions o;
  o.replay = replay.string();
  o.dataDir = data.string();
  // A frame count makes the front step the recording without pacing it to the clock.
  o.frames = maxFrames ? *maxFrames : static_cast<int>(rec.frames().size());
  o.windowWidth = cfg.width;
  o.windowHeight = cfg.height;
  BenchFront front(o, *window);
  front.SetWaitForGpu(true);
  std::ostringstream out, err;
  const vn::app::SessionResult r = vn::app::RunSession(o, out, err, &front);
  fs::remove_all(data);
  if (r.status != 0) {
    std::fprintf(stderr, "window_frame_bench: the replay ended with status %d: %s\n", r.status, err.str().c_str());
    return 1;
  }
  // --frames shorter than the recording measures its first part; the game reports that as partial.
  const bool partial = r.summary.is_object() && r.summary.value("partial", false);

  const std::vector<vn::app::FramePhases> ph = front.frameTimes().samples();
  std::vector<double> logic, render, ui, present, total;
  for (const vn::app::FramePhases& p : ph) {
    logic.push_back(p.logic);
    render.push_back(p.render);
    ui.push_back(p.ui);
    present.push_back(p.present);
    total.push_back(p.total);
  }
  const std::string part =
      partial ? ", partial (the recording has " + std::to_string(rec.frames().size()) + " frames)" : std::string();
  std::printf("window_frame_bench: %s, %zu frames at %dx%d on %s, %zu colliders, shadows %s%s\n",
              replay.filename().c_str(), ph.size(), window->drawableWidth(), window->drawableHeight(),
              window->rendererName().c_str(), front.colliders(), front.lit() ? "on" : "off (no light)",
              part.c_str());
  std::printf("%-26s %10s %10s\n", "phase (ms)", "median", "p99");
  const auto row = [](const char* name, const std::vector<double>& v) {
    std::printf("%-26s %10.3f %10.3f\n", name, Percentile(v, 0.5), Percentile(v, 0.99));
  };
  row("game logic (Engine::Frame)", logic);
  row("render submit (3D pass)", render);
  row("UI (ImGui pass)", ui);
  row("present (glFinish, swap)", present);
  row("whole frame", total);
  const double med = Percentile(total, 0.5), logicShare = med > 0 ? 100.0 * Percentile(logic, 0.5) / med : 0.0;
  std::printf("goal: whole frame <= 16.7 ms median: %s (%.2f ms); game logic <= 3 %%: %s (%.1f %%)\n",
              med <= 16.7 ? "met" : "missed", med, logicShare <= 3.0 ? "met" : "missed", logicShare);
  return 0;
}
