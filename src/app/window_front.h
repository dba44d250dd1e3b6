#pragma once
// The window front end of a session: real-time frames shown in the game's window, the player's
// keyboard and mouse as the session's input, F11 for fullscreen, and with --frames fixed frames
// (for pictures: --screenshot writes the last one). A replay shows the recording, paced to the
// time it was recorded in, and takes no live input.
#include <chrono>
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

class WindowFront : public SessionFront {
 public:
  WindowFront(const SessionOptions& opts, Window& window);
  ~WindowFront() override;

  bool Attach(Engine& engine, Input& input, bool liveInput, std::string& error) override;
  std::optional<float> BeginFrame(float planned) override;
  void EndFrame() override;
  bool Finish(std::string& error) override;
  bool realTime() const override { return !fixed_ && !replay_; }

  // Where the time of each drawn frame went, for the frame-time report and the benchmark.
  const std::vector<FramePhases>& framePhases() const { return phases_; }
  // Waits for the drawing to finish before each frame is shown, so the time it takes counts in
  // `present` (a benchmark's view; the game itself never waits on it).
  void SetWaitForGpu(bool on) { waitForGpu_ = on; }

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
  std::chrono::steady_clock::time_point last_, start_, frameStart_;
  double gameClock_ = 0.0;
  std::vector<FramePhases> phases_;
};

// Makes sure a window session plays something: with nothing named on the command line (no mode,
// scene or recording) it is Parkour's Highline.
void DefaultWindowSelection(SessionOptions& opts);

}  // namespace vn::app
