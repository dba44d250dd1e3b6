#include "app/window_front.h"

#include <SDL2/SDL_timer.h>

#include <algorithm>
#include <cmath>

#include "movement/jump_force.h"
#include "movement/portals.h"
#include "movement/teleporter.h"
#include "movement/traps.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/audio_sdl.h"
#include "platform/physics.h"
#include "platform/png_write.h"
#include "platform/render_gl.h"
#include "platform/window.h"
#include "platform/window_ui.h"
#include "persistence/cached_prefs.h"
#include "state/enums.h"
#include "session/level_sonu.h"
#include "session/score_collision.h"

namespace vn::app {

// The window's events of the frame, handed to the input model when the frame's input is built.
class WindowFront::LiveInput : public InputSource {
 public:
  std::vector<InputEvent> pending;
  void Pump(Input& input, float) override {
    for (const InputEvent& e : pending) input.Queue(e);
    pending.clear();
  }
};

namespace {

struct Box {
  Vec3 lo{1e30f}, hi{-1e30f};
};

// World bounds of a box collider, from its object's transform.
Box BoundsOf(const BoxCollider& b) {
  const Transform& t = b.transform();
  Box out;
  for (int i = 0; i < 8; ++i) {
    const Vec3 corner((i & 1 ? 0.5f : -0.5f) * b.size.x, (i & 2 ? 0.5f : -0.5f) * b.size.y,
                      (i & 4 ? 0.5f : -0.5f) * b.size.z);
    const Vec3 p = t.TransformPoint(b.center + corner);
    out.lo = glm::min(out.lo, p);
    out.hi = glm::max(out.hi, p);
  }
  return out;
}

// The finish volumes of the loaded maps, found again before each picture: the finish itself is a
// trigger and stays invisible, so the platform it stands on shows the finish colour instead.
std::vector<Box>& FinishVolumes() {
  static std::vector<Box> boxes;
  return boxes;
}

bool UnderAFinish(const GameObject& go) {
  if (FinishVolumes().empty()) return false;
  const BoxCollider* b = go.GetComponent<BoxCollider>();
  if (!b || b->isTrigger) return false;
  const Box me = BoundsOf(*b);
  for (const Box& f : FinishVolumes())
    if (me.lo.x < f.hi.x && me.hi.x > f.lo.x && me.lo.z < f.hi.z && me.hi.z > f.lo.z && std::fabs(me.hi.y - f.lo.y) < 0.5f)
      return true;
  return false;
}

// What a surface is for, from the game's own components and the map's tags.
SurfaceKind Classify(const GameObject& go) {
  if (go.GetComponent<Trap>() || go.GetComponent<TrapTrigger>() || go.GetComponent<TrapPart>()) return SurfaceKind::Trap;
  if (go.GetComponent<LevelSonu>() || UnderAFinish(go)) return SurfaceKind::Finish;
  if (go.GetComponent<JumpForce>()) return SurfaceKind::JumpPad;
  if (go.GetComponent<Teleporter>()) return SurfaceKind::Teleporter;
  if (go.GetComponent<Portal>()) return SurfaceKind::Portal;
  const SurfaceKind byTag = SurfaceKindOfTag(go.tag);
  if (byTag != SurfaceKind::Plain) return byTag;
  if (go.GetComponent<ScoreCollision>()) return SurfaceKind::Scoring;
  return SurfaceKind::Plain;
}

}  // namespace

void DefaultWindowSelection(SessionOptions& o) {
  if (!o.mode.empty() || !o.scene.empty() || !o.replay.empty()) return;
  o.mode = "Parkour";
  o.map = "Highline";
}

WindowFront::WindowFront(const SessionOptions& opts, Window& window) : opts_(opts), window_(window) {
  fixed_ = opts.frames.has_value();
  replay_ = !opts.replay.empty();
  screenshotOnly_ = !opts.screenshot.empty();
}

// The input went with the session's engine.
WindowFront::~WindowFront() = default;

bool WindowFront::Attach(Engine& engine, Input& input, bool liveInput, std::string& error) {
  engine_ = &engine;
  input_ = &input;
  renderer_ = GlRenderer::Create(error);
  if (!renderer_) return false;
  renderer_->SetClassifier(Classify);
  // Pictures and replays take no live input: what they show must not depend on the desk.
  if (liveInput && !screenshotOnly_) {
    live_ = std::make_shared<LiveInput>();
    input.SetSource(live_);
  }
  ui_ = WindowUi::Attach(window_, engine, live_ != nullptr, error);
  if (!ui_) return false;
  // The minimap's picture is a camera's drawing, shown by the UI like a sprite.
  GlRenderer* renderer = renderer_.get();
  ui_->SetTextureSource([renderer](std::string_view name) { return renderer->TargetTexture(name); });
  // A picture is silent; everything else is heard (a machine without a sound card plays silent).
  if (!screenshotOnly_) InstallSdlAudio(engine);
  // The screen the game lays its input out on is this window, unless a recording brings its own.
  if (!replay_) input.Queue(InputEvent::ScreenEvent(window_.drawableWidth(), window_.drawableHeight(), window_.dpi()));
  return true;
}

std::optional<float> WindowFront::BeginFrame(float planned) {
  const auto now = std::chrono::steady_clock::now();
  // The desk's default scheme plays with keys and a locked mouse; under any other the left button
  // is a finger. Read without the preference's side effects: the game's own cache stays its own.
  touchScheme_ = CachedPrefs::GetInt(PInt::ControlType, 0) != static_cast<int>(ControlTypes::SplitTouch);
  window_.SetMouseTouches(touchScheme_);
  WindowEvents ev = window_.Poll();
  if (ev.quit) return std::nullopt;
  if (ev.toggleFullscreen) window_.SetFullscreen(!window_.fullscreen());
  for (const InputEvent& e : ev.input) {
    if (e.kind == InputEvent::Kind::Screen) {
      if (!replay_) input_->Queue(e);
    } else if (live_) {
      live_->pending.push_back(e);
    }
  }
  float dt = planned;
  if (firstFrame_) {
    start_ = last_ = now;
    firstFrame_ = false;
  } else if (realTime()) {
    dt = std::chrono::duration<float>(now - last_).count();
  } else if (replay_ && !fixed_) {
    // Shown at the pace it was recorded: wait while the recording is ahead of the clock.
    const double real = std::chrono::duration<double>(now - start_).count();
    if (gameClock_ > real) SDL_Delay(static_cast<Uint32>((gameClock_ - real) * 1000.0));
  }
  last_ = now;
  gameClock_ += dt;
  frameStart_ = std::chrono::steady_clock::now();
  return dt;
}

void WindowFront::DrawScene() {
  FinishVolumes().clear();
  for (LevelSonu* f : engine_->FindObjectsOfType<LevelSonu>())
    if (const BoxCollider* b = f->GetComponent<BoxCollider>()) FinishVolumes().push_back(BoundsOf(*b));
  renderer_->Draw(*engine_, window_.drawableWidth(), window_.drawableHeight());
}

void WindowFront::Draw() {
  DrawScene();
  window_.DrawOverlay();
}

void WindowFront::EndFrame() {
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  const auto logicEnd = Clock::now();
  // Under a touch scheme the mouse is a finger that must reach both halves of the screen (the left
  // one is the stick), so the cursor stays free and shown whatever the game asks; the view turns
  // by dragging on the right half, as on the phone.
  if (live_) {
    if (touchScheme_)
      window_.ApplyCursor(CursorLockMode::None, true);
    else
      window_.ApplyCursor(input_->cursorLockState(), input_->cursorVisible());
  }
  if (screenshotOnly_) return;  // only the last frame is drawn, in Finish
  const auto renderStart = Clock::now();
  DrawScene();
  const auto uiStart = Clock::now();
  window_.DrawOverlay();
  if (tap_) tap_(window_.drawableWidth(), window_.drawableHeight(), [this] { return window_.ReadPixels(); });
  const auto presentStart = Clock::now();
  if (waitForGpu_) window_.WaitForGpu();
  window_.Present();
  const auto end = Clock::now();
  phases_.Add({ms(frameStart_, logicEnd), ms(renderStart, uiStart), ms(uiStart, presentStart),
                     ms(presentStart, end), ms(frameStart_, end)});
}

bool WindowFront::Finish(std::string& error) {
  if (phases_.kept() > 0) {
    std::vector<double> sorted;
    sorted.reserve(phases_.kept());
    for (const FramePhases& p : phases_.samples()) sorted.push_back(p.total);
    std::sort(sorted.begin(), sorted.end());
    log::Info("window: {} frames drawn at {}x{}, frame and drawing took {:.2f} ms (median), {:.2f} ms (95th) over the "
              "last {}",
              phases_.count(), window_.drawableWidth(), window_.drawableHeight(), sorted[sorted.size() / 2],
              sorted[std::min(sorted.size() - 1, sorted.size() * 95 / 100)], sorted.size());
  }
  if (opts_.screenshot.empty()) return true;
  Draw();
  const std::vector<unsigned char> px = window_.ReadPixels();
  window_.Present();
  if (!WritePng(opts_.screenshot, window_.drawableWidth(), window_.drawableHeight(), px)) {
    error = "cannot write the picture " + opts_.screenshot;
    return false;
  }
  const RenderStats& st = renderer_->stats();
  log::Info("window: wrote {} ({} shapes drawn, {} outside the view, {} draw calls)", opts_.screenshot, st.drawn,
            st.culled, st.drawCalls);
  return true;
}

}  // namespace vn::app
