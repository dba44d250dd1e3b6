#pragma once
// The window front end of a session: real-time frames shown in the game's window, the player's
// keyboard and mouse as the session's input, F11 for fullscreen, and with --frames fixed frames
// (for pictures: --screenshot writes the last one). A replay shows the recording, paced to the
// time it was recorded in, and takes no live input.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/common/game_session.h"
#include "platform/input.h"

namespace vn {
class Window;
class GlRenderer;
class WindowUi;
}  // namespace vn

namespace vn::app {

// Where the time of one drawn frame went, in milliseconds: the game frame (Engine::Frame), the 3D
// pass, the UI pass, and showing it (with SetWaitForGpu, also waiting for the drawing to be done).
struct FramePhases {
  double logic = 0, render = 0, ui = 0, present = 0, total = 0;
};

// The phases of the last kWindow frames drawn, oldest first, and how many were drawn in all: a
// session that plays for hours keeps a fixed amount, while a benchmark's pass fits in whole.
class FrameTimes {
 public:
  static constexpr size_t kWindow = 8192;
  void Add(const FramePhases& p) {
    if (ring_.size() < kWindow) {
      ring_.push_back(p);
    } else {
      ring_[next_] = p;
      next_ = (next_ + 1) % kWindow;
    }
    ++count_;
  }
  // The kept frames in the order they were drawn.
  std::vector<FramePhases> samples() const {
    std::vector<FramePhases> out(ring_.begin() + static_cast<std::ptrdiff_t>(next_), ring_.end());
    out.insert(out.end(), ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(next_));
    return out;
  }
  size_t kept() const { return ring_.size(); }
  uint64_t count() const { return count_; }

 private:
  std::vector<FramePhases> ring_;
  size_t next_ = 0;  // where the next frame goes once the ring is full: the oldest kept frame
  uint64_t count_ = 0;
};

class WindowFront : public SessionFront {
 public:
  WindowFront(const SessionOptions& opts, Window& window);
  ~WindowFront() override;

  bool Attach(Engine& engine, Input& input, bool liveInput, std::string& error) override;
  std::optional<float> BeginFrame(float planned) override;
  void EndFrame() override;
  bool Finish(std::string& error) override;
  bool realTime() const override { return !fixed_ && !replay_; }

  // Where the time of the drawn frames went (the last FrameTimes::kWindow of them), for the
  // frame-time report and the benchmark.
  const FrameTimes& frameTimes() const { return phases_; }
  // Waits for the drawing to finish before each frame is shown, so the time it takes counts in
  // `present` (a benchmark's view; the game itself never waits on it).
  void SetWaitForGpu(bool on) { waitForGpu_ = on; }
  // Called after each frame is drawn, before it is shown, with the frame's size and a reader of its
  // pixels (RGB rows, top first), for tools that keep pictures of a session. Reading is left to the
  // tap: most frames it wants none.
  using FrameTap = std::function<void(int width, int height, const std::function<std::vector<unsigned char>()>& read)>;
  void SetFrameTap(FrameTap tap) { tap_ = std::move(tap); }

 private:
  class LiveInput;
  void Draw();
  void DrawScene();

  SessionOptions opts_;
  Window& window_;
  std::unique_ptr<GlRenderer> renderer_;
  std::unique_ptr<WindowUi> ui_;
  Engine* engine_ = nullptr;
  Input* input_ = nullptr;
  std::shared_ptr<LiveInput> live_;
  bool fixed_ = false, replay_ = false, screenshotOnly_ = false;
  bool firstFrame_ = true, waitForGpu_ = false;
  bool touchScheme_ = false;  // the chosen control scheme plays by touch: the mouse is a finger
  std::chrono::steady_clock::time_point last_, start_, frameStart_;
  double gameClock_ = 0.0;
  FrameTimes phases_;
  FrameTap tap_;
};

// Makes sure a window session plays something: with nothing named on the command line (no mode,
// scene or recording) it is Parkour's Highline.
void DefaultWindowSelection(SessionOptions& opts);

}  // namespace vn::app
