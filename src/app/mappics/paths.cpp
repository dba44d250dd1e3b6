/*
 * Replays recordings through a headless game session and gathers the player's track as the frames
 * go by. Recordings are first grouped by the mode and map in their header lines; a chosen file is
 * then run by app::RunSession with a PathFront, which writes into the RecordedPath it was given.
 * Strokes, time and top speed grow in EndFrame, the mean speed waits for Finish, and completion
 * and match are read from the session's result afterwards.
 */
#include "paths.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <cmath>
#include <sstream>

#include "app/common/game_session.h"
#include "platform/files.h"
#include "platform/physics.h"
#include "session/game_manager.h"
#include "state/game_state.h"

namespace vn::mappics {
namespace {

// A move this long in one frame is no run: the player was put somewhere (respawn, teleport).
constexpr float kJump = 6.f;

// Watches the session frame by frame, taking the player's position after each one.
class PathFront : public app::SessionFront {
 public:
  explicit PathFront(RecordedPath& out) : out_(out) {}
  bool Attach(Engine&, Input&, bool, std::string&) override { return true; }
  // Takes the planned step unchanged and keeps it, since EndFrame needs the same length for its
  // times and speeds.
  std::optional<float> BeginFrame(float planned) override {
    dt_ = planned;
    return planned;
  }
  // Frames and seconds count even while there is no player; strokes and speeds need one.
  void EndFrame() override {
    ++out_.frames;
    out_.seconds += dt_;
    GameManager* gm = GameState::gameManagerSingle.get();
    if (!gm || !gm->m_player) return;
    // Where the player's feet are, so landings meet the platforms in the side view.
    Vec3 p = gm->m_player->transform().position();
    if (const auto* body = gm->m_player->GetComponent<CapsuleCollider>()) {
      Vec3 lo, hi;
      body->GetBounds(lo, hi);
      p.y = lo.y;
    }
    const bool running = GameState::gameStarted;
    // havePrev_ also guards strokes.back(): the first position opens a stroke, so one exists by
    // the time a point is appended. At 60 frames a second the limit of 6 m means 360 m/s.
    if (havePrev_ && glm::distance(p, prev_) <= kJump) {
      // Both ends of the step must lie in a started run, so the step in which the run begins is
      // left out of the speeds.
      if (running && wasRunning_ && dt_ > 0.f) {
        const double ground = std::hypot(p.x - prev_.x, p.z - prev_.z);
        distance_ += ground;
        time_ += dt_;
        out_.topSpeed = std::max(out_.topSpeed, ground / dt_);
      }
      out_.strokes.back().push_back(p);
    } else {
      out_.strokes.push_back({p});
    }
    prev_ = p;
    havePrev_ = true;
    wasRunning_ = running;
  }
  bool Finish(std::string&) override {
    if (time_ > 0.0) out_.meanSpeed = distance_ / time_;
    return true;
  }
  bool realTime() const override { return false; }

 private:
  RecordedPath& out_;
  float dt_ = 0.f;
  Vec3 prev_{0.f};
  bool havePrev_ = false, wasRunning_ = false;
  double distance_ = 0.0, time_ = 0.0;
};

}  // namespace

std::map<std::pair<std::string, std::string>, std::vector<std::filesystem::path>> RecordingsByMap(
    const std::filesystem::path& dir, std::vector<std::string>& errors) {
  std::map<std::pair<std::string, std::string>, std::vector<std::filesystem::path>> out;
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().extension() == ".jsonl") files.push_back(e.path());
  if (ec) errors.push_back("cannot read the recordings folder " + dir.string() + ": " + ec.message());
  // Directory order is unspecified; sorting keeps each map's recordings in the same order every
  // time.
  std::sort(files.begin(), files.end());
  // Only the header line is read here: the replay reads and checks the whole file.
  for (const auto& f : files) {
    std::ifstream in(f);
    std::string first, why;
    nlohmann::json head;
    if (!std::getline(in, first)) {
      errors.push_back(f.string() + ": cannot read its header line");
      continue;
    }
    if (!ParseJson(first, head, why)) {
      errors.push_back(f.string() + ": header line: " + why);
      continue;
    }
    // value() throws on anything but an object, hence the test first. A missing key yields null,
    // which then fails the type checks below.
    const nlohmann::json meta = head.is_object() ? head.value("meta", nlohmann::json()) : nlohmann::json();
    if (!meta.is_object() || !meta.value("mode", nlohmann::json()).is_string() ||
        !meta.value("map", nlohmann::json()).is_string()) {
      errors.push_back(f.string() + ": the header names no mode and map");
      continue;
    }
    out[{meta["mode"].get<std::string>(), meta["map"].get<std::string>()}].push_back(f);
  }
  return out;
}

RecordedPath ReplayPath(const std::filesystem::path& file, const std::string& scenesDir) {
  RecordedPath path;
  path.recording = file.filename().string();
  static int serial = 0;
  // Process id and counter together keep the folder apart from those of other processes and
  // earlier calls.
  const auto dataDir = std::filesystem::temp_directory_path() /
                       ("velonaut-mappics-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
  app::SessionOptions o;
  o.headless = true;
  o.replay = file.string();
  o.dataDir = dataDir.string();
  o.scenesDir = scenesDir;
  std::ostringstream out, err;
  PathFront front(path);
  const app::SessionResult r = app::RunSession(o, out, err, &front);
  std::error_code ec;
  std::filesystem::remove_all(dataDir, ec);
  // Without a summary the replay failed; the path is reset so that strokes from a partial replay
  // do not pass for a run.
  if (!r.summary.is_object()) {
    path = RecordedPath{};
    path.recording = file.filename().string();
    path.error = err.str().empty() ? "the replay did not run" : err.str();
    while (!path.error.empty() && path.error.back() == '\n') path.error.pop_back();
    return path;
  }
  path.completed = !r.runs.empty() && r.runs.back().completed;
  path.matchesRecording = r.summary.value("matchesRecording", false);
  return path;
}

}  // namespace vn::mappics
