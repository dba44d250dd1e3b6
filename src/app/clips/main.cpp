// velonaut-clips: records the tutorial's clips from the game itself.
//
//   velonaut-clips [--out DIR] [--window WxH] [--shrink N] [--seconds S] [--max-seconds S] [--seed N]
//
// Plays the tutorial map (Parkour, map Tutorial) in the game's window with the autopilot, in fixed
// frames of 0.02 s, exactly as `velonaut --autopilot --mode Parkour --map Tutorial` does. The bot
// stops at each step's video, closes it and plays the step; what the window shows from the close of
// video k to the next trigger is clip k: the step's mechanic as the game plays it. Each clip is
// taken at kVideoFrameRate (6 a second), for at most --max-seconds (default 5), shrunk --shrink
// times each way from the window (default 640x360 shrunk 4 times: 160x90), and written as
// DIR/NAME.png (default data/videos), NAME being the clipName of the step's VideoClip in the
// tutorial scene. The format is the one vn::VideoLibrary reads: the frames one under the other in
// one PNG of at most 256 colours.
//
// It needs a display: run it under Xvfb (`xvfb-run -s "-screen 0 1920x1080x24" velonaut-clips`).
// After it, set each VideoClip's length in data/scenes/gameTutorial.json to the seconds it prints.
// Exit status: 0 every clip written; 1 a step it could not record (the bot fell in it, the run
// ended early, or the window could not open); 2 bad options.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/common/game_session.h"
#include "app/window_front.h"
#include "app/clips/clip_picture.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "platform/video.h"
#include "platform/window.h"
#include "session/game_manager.h"
#include "session/game_manager_tutorial.h"
#include "state/game_state.h"

namespace {

using vn::clips::Frame;

struct Clip {
  std::string name;
  std::vector<Frame> frames;
  bool spoiled = false;  // the bot fell while it was taken
};

// Cuts the session's frames into the tutorial's clips as they are drawn.
class Recorder {
 public:
  Recorder(int shrink, float maxSeconds) : shrink_(shrink), maxFrames_(static_cast<int>(maxSeconds * vn::kVideoFrameRate)) {}

  void Tap(int w, int h, const std::function<std::vector<unsigned char>()>& read) {
    vn::GameManagerTutorial* tut = vn::GameManagerTutorial::i.get();
    if (!tut) return;
    steps_ = static_cast<int>(tut->vc.size());
    const auto shown = [](const vn::Ref<vn::GameObject>& go) { return go && go->activeInHierarchy(); };
    const bool video = shown(tut->vidContainer), done = shown(tut->completeContainer);
    const vn::GameManager* gm = vn::GameState::gameManagerSingle.get();
    const int falls = gm ? gm->say_dusme : 0;
    // A completed run ends with a fall of its own; any other fall spoils the step's clip.
    if (recording_ >= 0 && falls != falls_ && !vn::GameState::b_levelTamamlandi) clips_[recording_].spoiled = true;
    falls_ = falls;
    if (video || done) {
      recording_ = -1;
      videoWas_ = video;
      return;
    }
    if (videoWas_) {
      // The video just closed: the step it explained starts now.
      videoWas_ = false;
      recording_ = tut->idxTutorial;
      Clip& c = clips_[recording_];
      c = Clip{};
      if (recording_ < static_cast<int>(tut->vc.size()) && tut->vc[recording_]) c.name = tut->vc[recording_]->clipName;
      frame_ = 0;
    }
    if (recording_ < 0) return;
    // The clip shows the course, not the HUD: at its size the HUD's text is a smudge. Only the
    // drawing changes; every HUD component goes on as it does in play.
    for (vn::Canvas* canvas : tut->engine().FindObjectsOfType<vn::Canvas>())
      if (!tut->vidContainer || !tut->vidContainer->transform().IsChildOf(canvas->transform())) canvas->SetEnabled(false);
    Clip& c = clips_[recording_];
    // Frame n of the session shows the game n fixed frames after the step began.
    const double t = static_cast<double>(frame_++) * vn::app::kSessionFrame;
    if (t + 1e-6 < static_cast<double>(c.frames.size()) / vn::kVideoFrameRate) return;
    Frame f{w, h, read()};
    c.frames.push_back(vn::clips::Shrink(f, shrink_));
    if (static_cast<int>(c.frames.size()) >= maxFrames_) recording_ = -1;
  }

  const std::map<int, Clip>& clips() const { return clips_; }
  // The steps the tutorial lists (as seen while it ran).
  int steps() const { return steps_; }

 private:
  int shrink_;
  int maxFrames_;
  std::map<int, Clip> clips_;
  int recording_ = -1;
  bool videoWas_ = false;
  int frame_ = 0;
  int falls_ = 0;
  int steps_ = 0;
};

int Usage() {
  std::cerr << "usage: velonaut-clips [--out DIR] [--window WxH] [--shrink N] [--seconds S] [--max-seconds S] "
               "[--seed N]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  fs::path out = fs::path(VELONAUT_SOURCE_DATA_DIR) / "videos";
  int width = 640, height = 360, shrink = 4;
  float seconds = 200.f, maxSeconds = 5.f;
  unsigned long long seed = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string v = argv[++i];
    if (a == "--out") {
      out = v;
    } else if (a == "--window") {
      if (std::sscanf(v.c_str(), "%dx%d", &width, &height) != 2 || width < 16 || height < 9) return Usage();
    } else if (a == "--shrink") {
      shrink = std::atoi(v.c_str());
      if (shrink < 1) return Usage();
    } else if (a == "--seconds") {
      seconds = std::strtof(v.c_str(), nullptr);
      if (seconds <= 0.f) return Usage();
    } else if (a == "--max-seconds") {
      maxSeconds = std::strtof(v.c_str(), nullptr);
      if (maxSeconds <= 0.f) return Usage();
    } else if (a == "--seed") {
      seed = std::strtoull(v.c_str(), nullptr, 10);
    } else {
      return Usage();
    }
  }
  if (vn::VideoFrameHeight(width / shrink) != height / shrink) {
    std::cerr << "velonaut-clips: " << width / shrink << "x" << height / shrink << " frames are not 16:9\n";
    return 2;
  }

  // The session plays into player data of its own, as a new player would.
  std::string tmpl = (fs::temp_directory_path() / "velonaut-clips-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) {
    std::cerr << "velonaut-clips: cannot make a data folder\n";
    return 1;
  }
  vn::app::SessionOptions o;
  o.mode = "Parkour";
  o.map = "Tutorial";
  o.autopilot = true;
  o.until = "complete";
  o.frames = static_cast<int>(seconds / vn::app::kSessionFrame);
  o.dataDir = tmpl;
  o.seed = seed;
  o.windowWidth = width;
  o.windowHeight = height;

  vn::WindowConfig cfg;
  cfg.title = "Velonaut clips";
  cfg.width = width;
  cfg.height = height;
  cfg.vsync = false;
  std::string error;
  std::unique_ptr<vn::Window> window = vn::Window::Open(cfg, error);
  if (!window) {
    std::cerr << "velonaut-clips: " << error << "\n";
    return 1;
  }
  Recorder rec(shrink, maxSeconds);
  vn::app::WindowFront front(o, *window);
  front.SetFrameTap([&rec](int w, int h, const std::function<std::vector<unsigned char>()>& read) { rec.Tap(w, h, read); });
  std::ostringstream summary;
  const vn::app::SessionResult r = vn::app::RunSession(o, summary, std::cerr, &front);
  const int steps = rec.steps();
  fs::remove_all(tmpl);
  if (r.status != 0) {
    std::cerr << "velonaut-clips: the session failed (status " << r.status << ")\n";
    return 1;
  }

  std::error_code ec;
  fs::create_directories(out, ec);
  int failed = 0;
  uintmax_t total = 0;
  for (int step = 0; step < std::max(steps, 1); ++step) {
    auto it = rec.clips().find(step);
    if (it == rec.clips().end() || it->second.frames.empty()) {
      std::cerr << "velonaut-clips: step " << step << ": not reached\n";
      ++failed;
      continue;
    }
    const Clip& c = it->second;
    if (c.name.empty() || c.spoiled) {
      std::cerr << "velonaut-clips: step " << step << ": " << (c.spoiled ? "the bot fell in it" : "no clip named for it")
                << "\n";
      ++failed;
      continue;
    }
    std::string why;
    const std::vector<uint8_t> png = vn::clips::EncodeClip(c.frames, why);
    const fs::path file = out / (c.name + ".png");
    std::ofstream f(file, std::ios::binary);
    f.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (png.empty() || !f) {
      std::cerr << "velonaut-clips: cannot write " << file.string() << (why.empty() ? "" : ": " + why) << "\n";
      ++failed;
      continue;
    }
    total += png.size();
    std::printf("step %d: %s, %zu frames of %dx%d, %.2f s, %zu bytes\n", step, file.string().c_str(), c.frames.size(),
                c.frames[0].width, c.frames[0].height, static_cast<double>(c.frames.size()) / vn::kVideoFrameRate,
                png.size());
  }
  std::printf("clips: %ju bytes in all; the session: %s", total, summary.str().c_str());
  return failed ? 1 : 0;
}
