// The game's window driven by real X input: the X server's test extension (XTEST) moves the pointer,
// presses the mouse buttons and keys, and the game reads them through SDL as a player's would. The
// session runs in this process on the test's own virtual display; a front end over the window's
// front checks the game's state between frames and sends the next input when the game is ready for
// it. The session's own time bound is the deadline: a step that never comes true ends the session
// unfinished and the test fails.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/common/game_session.h"
#include "app/game_binary.h"
#include "app/window_front.h"
#include "movement/joystick_img.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "platform/ui_draw.h"
#include "platform/window.h"
#include "session/score_board_manager.h"
#include "smoke/xtest_driver.h"
#include "smoke/xvfb.h"
#include "state/game_state.h"

using namespace vn;
namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() : path(vn::test_app::NewTempDir("vn_xtest_")) {}
  ~TempDir() { fs::remove_all(path); }
};

// The window's front with a script: before each frame the current step looks at the game and, when
// it is ready, sends input and moves on. When the last step is done the session ends as if the
// window were closed.
class ScriptFront : public app::WindowFront {
 public:
  using Step = std::function<bool(ScriptFront&)>;  // true: done, go to the next step
  ScriptFront(const app::SessionOptions& o, Window& w, std::vector<Step> steps)
      : WindowFront(o, w), window_(w), steps_(std::move(steps)) {}
  bool Attach(Engine& engine, Input& input, bool liveInput, std::string& error) override {
    engine_ = &engine;
    return WindowFront::Attach(engine, input, liveInput, error);
  }
  std::optional<float> BeginFrame(float planned) override {
    ++frames_;
    if (next_ < steps_.size() && steps_[next_](*this)) ++next_;
    if (next_ == steps_.size()) return std::nullopt;
    return WindowFront::BeginFrame(planned);
  }
  Engine& engine() { return *engine_; }
  int frames() const { return frames_; }
  size_t stepsDone() const { return next_; }
  // Where the window's pixel (x, y from the top) lies on the screen.
  std::pair<int, int> OnScreen(float x, float y) const {
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(static_cast<SDL_Window*>(window_.nativeWindow()), &wx, &wy);
    return {wx + static_cast<int>(x), wy + static_cast<int>(y)};
  }

 private:
  Window& window_;
  Engine* engine_ = nullptr;
  std::vector<Step> steps_;
  size_t next_ = 0;
  int frames_ = 0;
};

// One display, driver and window for all the tests of this program: the window's video layer stays
// up for the process's life in the sanitizer build, so it must not lose its display between tests.
struct Display {
  test_smoke::Xvfb x;
  std::unique_ptr<test_smoke::XTestDriver> xin;
  std::unique_ptr<Window> window;
  std::string error;
  Display() {
    if (x.display().empty()) return;
    ::setenv("DISPLAY", x.display().c_str(), 1);
    xin = std::make_unique<test_smoke::XTestDriver>(x.display());
    WindowConfig cfg;
    cfg.width = 1280;
    cfg.height = 720;
    cfg.vsync = false;
    window = Window::Open(cfg, error);
  }
  static Display& Shared() {
    static Display d;
    return d;
  }
};

struct Fixture {
  Display& d = Display::Shared();
  test_smoke::Xvfb& x = d.x;
  std::unique_ptr<test_smoke::XTestDriver>& xin = d.xin;
  std::unique_ptr<Window>& window = d.window;
  std::string& error = d.error;
  TempDir dir;
  Fixture() { ::setenv("XDG_DATA_HOME", (dir.path / "xdg").c_str(), 1); }
  app::SessionOptions Options() const {
    app::SessionOptions o;
    o.dataDir = (dir.path / "data").string();
    o.windowWidth = 1280;
    o.windowHeight = 720;
    o.seconds = 60.f;  // the deadline of the whole script, in real time
    return o;
  }
  // Plays the session to the end of its script (or its deadline).
  app::SessionResult Run(const app::SessionOptions& o, std::vector<ScriptFront::Step> steps, size_t& stepsDone) {
    ScriptFront front(o, *window, std::move(steps));
    std::ostringstream out, err;
    app::SessionResult r = app::RunSession(o, out, err, &front);
    stepsDone = front.stepsDone();
    return r;
  }
};

#define REQUIRE_DISPLAY(f)                                                 \
  ASSERT_FALSE((f).x.display().empty()) << "Xvfb did not start";          \
  ASSERT_TRUE((f).xin && (f).xin->ok()) << "the display has no XTEST";    \
  ASSERT_TRUE((f).window) << (f).error

// The level is up and its frames run.
bool LevelRunning(ScriptFront& s) { return s.frames() > 20 && GameState::gameStarted; }

// The centre of what `go` was drawn in, on the screen.
std::optional<std::pair<int, int>> CentreOf(ScriptFront& s, const GameObject* go) {
  if (!go) return std::nullopt;
  const auto r = ui_draw::LastRect(*go);
  if (!r) return std::nullopt;
  return s.OnScreen(r->center().x, r->center().y);
}

TEST(XInputEndToEnd, ClickingRetryOnTheScoreboardAfterAFallStartsANewRun) {
  Fixture f;
  REQUIRE_DISPLAY(f);
  app::SessionOptions o = f.Options();
  o.mode = "Parkour";
  o.map = "Highline";
  int runsStarted = 0;
  bool wasStarted = false;
  const auto countRuns = [&] {
    if (GameState::gameStarted && !wasStarted) ++runsStarted;
    wasStarted = GameState::gameStarted;
  };
  GameObject* retry = nullptr;
  int touchesLeft = -1, startedAt = 0;
  std::vector<ScriptFront::Step> steps = {
      // The pointer over the window gives it the keys; then run forward and to the right until the
      // platform ends under the player.
      [&](ScriptFront& s) {
        countRuns();
        if (!LevelRunning(s)) return false;
        const auto [x, y] = s.OnScreen(640, 360);
        f.xin->Focus(f.window->nativeWindow());
        f.xin->MoveTo(x, y);
        f.xin->Key("w", true);
        f.xin->Key("d", true);
        return true;
      },
      // Fallen: the scoreboard and its buttons show.
      [&](ScriptFront& s) {
        countRuns();
        retry = s.engine().Find("ScoreBoard/ScoreBoardButtons/BtnTryAgain");
        if (GameState::gameStarted || !retry || !ui_draw::LastRect(*retry)) return false;
        f.xin->Key("w", false);
        f.xin->Key("d", false);
        return true;
      },
      // The cursor is free again: point at the retry button and press.
      [&](ScriptFront& s) {
        countRuns();
        const auto at = CentreOf(s, retry);
        if (!at) return false;
        f.xin->MoveTo(at->first, at->second);
        f.xin->LeftButton(true);
        return true;
      },
      [&](ScriptFront&) {
        countRuns();
        f.xin->LeftButton(false);
        return true;
      },
      // A new run: started again, the scoreboard gone, and no finger left down by the click (the
      // button kept the release, so it must have kept the press too).
      [&](ScriptFront& s) {
        countRuns();
        if (!GameState::gameStarted || s.engine().Find("ScoreBoard/ScoreBoardButtons")) return false;
        if (!startedAt) startedAt = s.frames();
        if (s.frames() < startedAt + 5) return false;  // a lifted finger is gone two frames after
        touchesLeft = Input::Current().touchCount();
        return true;
      },
  };
  size_t done = 0;
  const app::SessionResult r = f.Run(o, std::move(steps), done);
  EXPECT_EQ(done, 5u) << "the script stopped at step " << done;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(runsStarted, 2);
  EXPECT_EQ(touchesLeft, 0);
  ASSERT_FALSE(r.runs.empty());
  EXPECT_TRUE(r.runs.front().ended);
}

TEST(XInputEndToEnd, AMouseDragOnTheLeftHalfMovesTheAnalogKnobOnScreen) {
  Fixture f;
  REQUIRE_DISPLAY(f);
  app::SessionOptions o = f.Options();
  o.mode = "Parkour";
  o.map = "Highline";
  o.controlScheme = "Analog";
  GameObject* knob = nullptr;
  std::pair<int, int> rest{0, 0};
  float restBefore = 0, restAfter = 0, movedBefore = 0, movedAfter = 0;
  Vec3 knobMoved(0.f);
  int leg = 0;
  // The knob's centre, on the screen, 60 pixels up and right of where the finger went down.
  const auto boxAt = [&](std::pair<int, int> c) { return f.xin->Brightness(c.first - 6, c.second - 6, 12, 12); };
  std::vector<ScriptFront::Step> steps = {
      [&](ScriptFront& s) {
        if (!LevelRunning(s)) return false;
        JoystickImg* j = s.engine().FindObjectOfType<JoystickImg>();
        knob = j ? &j->gameObject() : nullptr;
        const auto c = CentreOf(s, knob);
        if (!c) return false;
        rest = *c;
        f.xin->Focus(f.window->nativeWindow());
        restBefore = boxAt(rest);
        movedBefore = boxAt({rest.first + 66, rest.second - 66});
        f.xin->MoveTo(rest.first, rest.second);
        f.xin->LeftButton(true);
        return true;
      },
      // The finger drags up and to the right in small steps, a frame apart.
      [&](ScriptFront&) {
        ++leg;
        f.xin->MoveTo(rest.first + 5 * leg, rest.second - 5 * leg);
        return leg == 12;
      },
      // The knob follows: it lies at full deflection up and to the right (100 units, 66.7 pixels
      // at this size) once the frame it moved in is on the screen.
      [&](ScriptFront& s) {
        if (!knob) return false;
        const Vec3 p = knob->transform().localPosition();
        if (p.x < 99.f || p.y < 99.f) return false;
        knobMoved = p;
        return s.frames() % 3 == 0;  // a frame or two later, so the moved knob has been shown
      },
      [&](ScriptFront&) {
        restAfter = boxAt(rest);
        movedAfter = boxAt({rest.first + 66, rest.second - 66});
        f.xin->LeftButton(false);
        return true;
      },
      // The finger lifts: the knob goes back.
      [&](ScriptFront&) { return knob && glm::length(knob->transform().localPosition()) < 1e-3f; },
  };
  size_t done = 0;
  const app::SessionResult r = f.Run(o, std::move(steps), done);
  EXPECT_EQ(done, 5u) << "the script stopped at step " << done;
  EXPECT_EQ(r.status, 0);
  EXPECT_NEAR(knobMoved.x, 100.f, 1e-3);
  EXPECT_NEAR(knobMoved.y, 100.f, 1e-3);
  // On the screen: the knob (near white) left its rest place and shows where it went.
  EXPECT_GT(restBefore, 0.75f);
  EXPECT_LT(restAfter, restBefore - 0.15f) << "before " << restBefore << " after " << restAfter;
  EXPECT_GT(movedAfter, movedBefore + 0.15f) << "before " << movedBefore << " after " << movedAfter;
  EXPECT_GT(movedAfter, 0.75f);
}

// A scene of one text field, typed into through the keyboard.
constexpr const char* kFieldScene = R"({ "objects": [
  { "name": "UI", "components": [ { "type": "Canvas", "matchWidthOrHeight": 0.5 } ], "children": [
    { "name": "Field", "components": [ { "type": "RectTransform", "sizeDelta": [900, 120] },
      { "type": "InputField", "fontSize": 48, "placeholder": "nick" } ] } ] } ] })";

TEST(XInputEndToEnd, TurkishAndChineseTypedOnTheKeyboardReachATextField) {
  Fixture f;
  REQUIRE_DISPLAY(f);
  const fs::path scenes = f.dir.path / "scenes";
  fs::create_directories(scenes);
  std::ofstream(scenes / "typing.json") << kFieldScene;
  app::SessionOptions o = f.Options();
  o.scene = "typing";
  o.scenesDir = scenes.string();
  // "ğİşı" then "加载中": Turkish letters from their keysyms, Chinese from Unicode keysyms.
  using D = test_smoke::XTestDriver;
  const std::vector<std::pair<unsigned long, std::string>> typed = {
      {D::KeysymNamed("gbreve"), "ğ"}, {D::KeysymNamed("Iabovedot"), "İ"}, {D::KeysymNamed("scedilla"), "ş"},
      {D::KeysymNamed("idotless"), "ı"}, {0x1000000 | 0x52A0, "加"},     {0x1000000 | 0x8F7D, "载"},
      {0x1000000 | 0x4E2D, "中"},
  };
  InputField* field = nullptr;
  std::string want, seen;
  size_t next = 0;
  std::vector<ScriptFront::Step> steps = {
      [&](ScriptFront& s) {
        GameObject* go = s.frames() > 5 ? s.engine().Find("UI/Field") : nullptr;
        const auto at = CentreOf(s, go);
        if (!at) return false;
        field = go->GetComponent<InputField>();
        f.xin->Focus(f.window->nativeWindow());
        f.xin->MoveTo(at->first, at->second);
        f.xin->LeftButton(true);
        return true;
      },
      [&](ScriptFront&) {
        f.xin->LeftButton(false);
        return true;
      },
      [&](ScriptFront&) { return field && field->isFocused(); },
      // One character at a time: the spare key's meaning changes for each, so the next waits until
      // the last has arrived.
      [&](ScriptFront&) {
        seen = field->text;
        if (field->text != want) return false;
        if (next == typed.size()) return true;
        f.xin->TypeKeysym(typed[next].first);
        want += typed[next].second;
        ++next;
        return false;
      },
  };
  size_t done = 0;
  const app::SessionResult r = f.Run(o, std::move(steps), done);
  EXPECT_EQ(done, 4u) << "the script stopped at step " << done << " with the field holding '"
                      << seen << "'";
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(want, "ğİşı加载中");
}

}  // namespace
