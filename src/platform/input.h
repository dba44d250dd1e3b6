#pragma once
// The platform input model that game code reads: touches, keys, named buttons, game-controller
// buttons, the mouse and the cursor, the screen, and what kind of device this is.
//
// There is one Input per engine (Input::Current()). Once per frame, in FramePhase::Input, it builds
// the frame's state: its source (a window, a script, a recording) queues events or hands it a whole
// snapshot, and the state advances from the last frame. Game code then reads one consistent frame:
// GetKeyDown is true in exactly the frame a key went down, a touch that lifts ends in the next frame
// after it began at the earliest, and so on. Headless runs keep the state as it was left.
//
// Coordinates are pixels with the origin at the bottom-left corner of the screen and y up.
//
// A session can be recorded frame by frame (InputRecorder) and played back (InputPlayer): the
// snapshots and frame times come back bit for bit, so on the same binary the game replays exactly.
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"

namespace vn {

template <class E>
struct EnumNames;

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };
template <>
struct EnumNames<TouchPhase> {
  static constexpr std::array names{"Began", "Moved", "Stationary", "Ended", "Canceled"};
};

// Keys by what is printed on them. Recordings store the names, so members may be added anywhere.
enum class KeyCode {
  None,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  Space, Return, Escape, Tab, Backspace, Delete,
  LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
  UpArrow, DownArrow, LeftArrow, RightArrow,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};
template <>
struct EnumNames<KeyCode> {
  static constexpr std::array names{
      "None",
      "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V",
      "W", "X", "Y", "Z",
      "Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4", "Alpha5", "Alpha6", "Alpha7", "Alpha8", "Alpha9",
      "Space", "Return", "Escape", "Tab", "Backspace", "Delete",
      "LeftShift", "RightShift", "LeftControl", "RightControl", "LeftAlt", "RightAlt",
      "UpArrow", "DownArrow", "LeftArrow", "RightArrow",
      "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
  };
};
static_assert(EnumNames<KeyCode>::names.size() == static_cast<size_t>(KeyCode::F12) + 1);

enum class CursorLockMode { None, Locked, Confined };

struct Touch {
  int fingerId = 0;
  Vec2 position{0.f};
  Vec2 deltaPosition{0.f};  // movement since the last frame; zero in the frame it began
  TouchPhase phase = TouchPhase::Began;
  bool operator==(const Touch&) const = default;
};

// Button `button` of game controller `pad` (both counted from 0).
struct PadButton {
  int pad = 0;
  int button = 0;
  bool operator==(const PadButton&) const = default;
  auto operator<=>(const PadButton&) const = default;
};

// The two sticks of game controller `pad`: each axis from -1 to 1, x right and y forward (up), the
// dead zone around the centre already cut.
struct PadSticks {
  int pad = 0;
  Vec2 left{0.f}, right{0.f};
  bool operator==(const PadSticks&) const = default;
};

// Everything the platform reported for one frame. Lists are sorted (touches: in the order they
// began), so equal input gives equal snapshots.
struct InputSnapshot {
  std::vector<Touch> touches;
  std::vector<KeyCode> keysHeld, keysDown, keysUp;
  Vec2 mousePosition{0.f};
  Vec2 mouseDelta{0.f};  // movement since the last frame (relative motion while the cursor is locked)
  std::vector<int> mouseHeld, mouseDown, mouseUp;  // 0 left, 1 right, 2 middle
  std::vector<PadButton> padHeld, padDown, padUp;
  std::vector<PadSticks> padSticks;  // the controllers whose sticks lean, by pad; a centred one is left out
  int screenWidth = 1920, screenHeight = 1080;
  float dpi = 96.f;
  bool operator==(const InputSnapshot&) const = default;
};

// One thing that happened on the device during a frame.
struct InputEvent {
  enum class Kind {
    KeyDown, KeyUp,
    TouchDown, TouchMove, TouchUp, TouchCancel,
    MouseMove,    // the pointer is now at `pos`
    MouseMotion,  // relative motion `pos` (the cursor may be locked)
    MouseDown, MouseUp,
    PadDown, PadUp,
    Screen,  // the screen is now pos.x by pos.y pixels at `dpi`
    PadStick,  // stick `button` (0 left, 1 right) of controller `id` now leans `pos`
  };
  Kind kind = Kind::KeyDown;
  KeyCode key = KeyCode::None;
  int id = 0;      // finger, mouse button or controller
  int button = 0;  // controller button
  Vec2 pos{0.f};
  float dpi = 0.f;

  static InputEvent KeyEvent(KeyCode k, bool down) { return {down ? Kind::KeyDown : Kind::KeyUp, k}; }
  static InputEvent TouchEvent(Kind k, int finger, Vec2 p = Vec2(0.f)) { return {k, KeyCode::None, finger, 0, p}; }
  static InputEvent MouseEvent(Kind k, int buttonOrZero, Vec2 p = Vec2(0.f)) {
    return {k, KeyCode::None, buttonOrZero, 0, p};
  }
  static InputEvent PadEvent(int pad, int button, bool down) {
    return {down ? Kind::PadDown : Kind::PadUp, KeyCode::None, pad, button};
  }
  static InputEvent PadStickEvent(int pad, int stick, Vec2 v) {
    return {Kind::PadStick, KeyCode::None, pad, stick, v};
  }
  static InputEvent ScreenEvent(int width, int height, float dpi) {
    return {Kind::Screen, KeyCode::None, 0, 0, Vec2(static_cast<float>(width), static_cast<float>(height)), dpi};
  }
};

// What kind of device the game runs on.
struct PlatformInfo {
  bool isMobile = false;
  bool isEditor = false;       // inside the engine's editor
  std::string operatingSystem;  // e.g. "Linux 6.1.0 x86_64 (Debian GNU/Linux 12)", "Windows 10"
  bool operator==(const PlatformInfo&) const = default;
};

class Input;

// Where a frame's input comes from. Pump runs at the start of every frame, before the state
// advances: it queues the frame's events on `input` or hands it a whole snapshot (Input::Feed).
// `dt` is the frame's unscaled time step.
class InputSource {
 public:
  virtual ~InputSource() = default;
  virtual void Pump(Input& input, float dt) = 0;
};

class InputRecorder;

class Input {
 public:
  Input();
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // The input of the current engine, made (and hooked into the engine's input phase) on first use;
  // it lives as long as the engine. The first call must not come from inside an engine pump.
  static Input& Current();
  // nullptr when no engine exists.
  static Input* TryCurrent();

  // ---- touches
  const std::vector<Touch>& touches() const { return state_.touches; }
  int touchCount() const { return static_cast<int>(state_.touches.size()); }
  // The i-th touch of this frame. Past touchCount() it is logged and reads as a cancelled
  // touch of finger -1 at (0, 0).
  const Touch& GetTouch(int i) const;

  // ---- keys: held now; went down in this frame; went up in this frame
  bool GetKey(KeyCode k) const;
  bool GetKeyDown(KeyCode k) const;
  bool GetKeyUp(KeyCode k) const;
  bool anyKey() const { return !state_.keysHeld.empty() || !state_.mouseHeld.empty() || !state_.padHeld.empty(); }

  // ---- named buttons of the input settings table (see ButtonBinding). An unknown name reads as
  // not pressed and is logged once.
  bool GetButton(std::string_view name) const;
  bool GetButtonDown(std::string_view name) const;
  bool GetButtonUp(std::string_view name) const;

  // ---- game controllers
  bool GetJoystickButton(int pad, int button) const;
  bool GetJoystickButtonDown(int pad, int button) const;
  bool GetJoystickButtonUp(int pad, int button) const;
  // Stick `stick` (0 left, 1 right) of controller `pad`; (0, 0) when centred or not plugged in.
  Vec2 GetPadStick(int pad, int stick) const;
  // The stick `stick` that leans furthest among all controllers.
  Vec2 padStick(int stick) const;

  // ---- mouse
  Vec2 mousePosition() const { return state_.mousePosition; }
  Vec2 mouseDelta() const { return state_.mouseDelta; }
  bool GetMouseButton(int b) const;
  bool GetMouseButtonDown(int b) const;
  bool GetMouseButtonUp(int b) const;

  // ---- cursor: written by the game, applied by the window (headless keeps it)
  CursorLockMode cursorLockState() const { return cursorLock_; }
  void SetCursorLockState(CursorLockMode m) { cursorLock_ = m; }
  bool cursorVisible() const { return cursorVisible_; }
  void SetCursorVisible(bool v) { cursorVisible_ = v; }

  // ---- screen, in pixels; dpi as the platform reports it (0 when it does not know)
  int screenWidth() const { return state_.screenWidth; }
  int screenHeight() const { return state_.screenHeight; }
  float dpi() const { return state_.dpi; }

  // ---- platform
  const PlatformInfo& platform() const { return platform_; }
  void SetPlatform(PlatformInfo p) { platform_ = std::move(p); }
  bool isMobile() const { return platform_.isMobile; }
  bool isEditor() const { return platform_.isEditor; }
  const std::string& operatingSystem() const { return platform_.operatingSystem; }

  // ---- input settings: which keys and controller buttons make up a named button
  struct ButtonBinding {
    std::string name;
    std::vector<KeyCode> keys;
    std::vector<int> joystickButtons;
    int joystick = -1;  // the controller whose buttons count; -1: any
  };
  // "Jump": Space and button 0 of any controller; "Submit": Return; "Cancel": Escape.
  static std::vector<ButtonBinding> DefaultButtons();
  const std::vector<ButtonBinding>& buttons() const { return buttons_; }
  void SetButtons(std::vector<ButtonBinding> b);

  // ---- feeding: the platform side
  // Queues an event for the next frame that advances.
  void Queue(const InputEvent& e) { pending_.push_back(e); }
  // The whole next frame, as recorded; events queued for that frame are dropped.
  void Feed(InputSnapshot s) { fed_ = std::move(s); }
  void SetSource(std::shared_ptr<InputSource> s) { source_ = std::move(s); }
  const std::shared_ptr<InputSource>& source() const { return source_; }
  // Every frame's snapshot and dt goes to the recorder once it is built.
  void SetRecorder(std::shared_ptr<InputRecorder> r) { recorder_ = std::move(r); }

  // Builds the next frame (the engine's input pump calls this once per frame).
  void Advance(float dt);
  // Runs after every Advance, in the order the names were first set, once the frame's state is
  // built (the on-screen controls read their touches here, before any game code runs). Setting a
  // name again replaces its hook; an empty function removes it.
  void SetAfterAdvance(std::string name, std::function<void()> fn);
  bool HasAfterAdvance(std::string_view name) const;
  const InputSnapshot& snapshot() const { return state_; }
  uint64_t frames() const { return frames_; }

 private:
  void Step();
  bool Apply(const InputEvent& e);  // false: the event belongs to the next frame
  Touch* FindTouch(int id);
  void MoveTouch(Touch& t, Vec2 pos);
  const ButtonBinding* Binding(std::string_view name) const;

  InputSnapshot state_;
  std::vector<InputEvent> pending_, deferred_;
  std::optional<InputSnapshot> fed_;
  PlatformInfo platform_;
  std::vector<ButtonBinding> buttons_;
  mutable std::set<std::string, std::less<>> unknownLogged_;
  CursorLockMode cursorLock_ = CursorLockMode::None;
  bool cursorVisible_ = true;
  std::shared_ptr<InputSource> source_;
  std::shared_ptr<InputRecorder> recorder_;
  std::vector<std::pair<std::string, std::function<void()>>> afterAdvance_;
  uint64_t frames_ = 0;
};

// A script of input for tests and tools: per frame (counted from the first frame this source
// feeds, from 0) a list of events, or a whole snapshot.
class ScriptedInput : public InputSource {
 public:
  struct Frame {
    std::vector<InputEvent> events;
    std::optional<InputSnapshot> state;

    Frame& Add(const InputEvent& e) {
      events.push_back(e);
      return *this;
    }
    Frame& KeyDown(KeyCode k) { return Add(InputEvent::KeyEvent(k, true)); }
    Frame& KeyUp(KeyCode k) { return Add(InputEvent::KeyEvent(k, false)); }
    Frame& TouchDown(int finger, Vec2 p) { return Add(InputEvent::TouchEvent(InputEvent::Kind::TouchDown, finger, p)); }
    Frame& TouchMove(int finger, Vec2 p) { return Add(InputEvent::TouchEvent(InputEvent::Kind::TouchMove, finger, p)); }
    Frame& TouchUp(int finger) { return Add(InputEvent::TouchEvent(InputEvent::Kind::TouchUp, finger)); }
    Frame& TouchCancel(int finger) { return Add(InputEvent::TouchEvent(InputEvent::Kind::TouchCancel, finger)); }
    Frame& MouseMove(Vec2 p) { return Add(InputEvent::MouseEvent(InputEvent::Kind::MouseMove, 0, p)); }
    Frame& MouseMotion(Vec2 d) { return Add(InputEvent::MouseEvent(InputEvent::Kind::MouseMotion, 0, d)); }
    Frame& MouseDown(int b) { return Add(InputEvent::MouseEvent(InputEvent::Kind::MouseDown, b)); }
    Frame& MouseUp(int b) { return Add(InputEvent::MouseEvent(InputEvent::Kind::MouseUp, b)); }
    Frame& PadDown(int pad, int b) { return Add(InputEvent::PadEvent(pad, b, true)); }
    Frame& PadUp(int pad, int b) { return Add(InputEvent::PadEvent(pad, b, false)); }
    Frame& PadStick(int pad, int stick, Vec2 v) { return Add(InputEvent::PadStickEvent(pad, stick, v)); }
    Frame& Screen(int w, int h, float dpi) { return Add(InputEvent::ScreenEvent(w, h, dpi)); }
  };

  Frame& At(int frame) { return frames_[frame]; }
  // Key `k` goes down at frame `first` and up at frame `last`.
  ScriptedInput& Hold(KeyCode k, int first, int last);
  // Finger `finger` touches down at `from` in frame `first`, moves in equal steps to reach `to` in
  // frame first + frames, and lifts in the frame after.
  ScriptedInput& Drag(int finger, Vec2 from, Vec2 to, int first, int frames);

  void Pump(Input& input, float dt) override;
  int frame() const { return next_; }  // frames fed so far
  int lastFrame() const { return frames_.empty() ? -1 : frames_.rbegin()->first; }

 private:
  std::map<int, Frame> frames_;
  int next_ = 0;
};

// Writes a session's input, one line per frame, to a file:
//   line 1   {"format":"velonaut-input","version":1,"seed":S,"platform":{...},"meta":{...}}
//   then     {"f":N,"dt":T,"screen":[W,H,DPI],"touches":[{"id":0,"phase":"Moved","pos":[x,y],
//             "delta":[dx,dy]}],"keys":[...],"keysDown":[...],"keysUp":[...],"mouse":{"pos":[x,y],
//             "delta":[dx,dy],"held":[...],"down":[...],"up":[...]},"pads":{"held":[[pad,b]],...,
//             "sticks":[[pad,lx,ly,rx,ry]]}}
//            (empty members left out)
//   last     {"end":true,"frames":N}
// Numbers are written so that they read back as the very same float; "seed" is the vn::Random seed
// of the session and "meta" holds whatever the session wants to keep with it (mode, map).
class InputRecorder {
 public:
  static constexpr int kVersion = 1;
  ~InputRecorder();
  // Creates the file and writes the header; false (and logged) when it cannot be written.
  bool Open(const std::filesystem::path& path, uint64_t seed, const PlatformInfo& platform,
            const nlohmann::json& meta = nlohmann::json::object());
  void Write(const InputSnapshot& s, float dt);
  // Writes the end line and closes; false when any write failed. Also done by the destructor.
  // `result` (an object) is kept in the end line: what the session achieved, for a replay to match.
  bool Close(const nlohmann::json& result = nlohmann::json());
  int frames() const { return frames_; }
  const std::filesystem::path& path() const { return path_; }

  // One frame as a line of the file (without the newline).
  static std::string FrameLine(int index, const InputSnapshot& s, float dt);

 private:
  std::filesystem::path path_;
  std::ofstream out_;
  bool open_ = false, failed_ = false;
  int frames_ = 0;
};

// Plays a recording back: feeds each recorded snapshot in turn, one per frame.
//
//   auto player = std::make_shared<InputPlayer>();
//   if (!player->Open(path)) return;        // refused: the log says which line and why
//   player->Restore(Input::Current());      // the recorded platform and vn::Random seed
//   Input::Current().SetSource(player);
//   while (!player->done()) engine.Frame(player->NextDt());
class InputPlayer : public InputSource {
 public:
  struct Frame {
    float dt = 0.f;
    InputSnapshot state;
  };

  // Reads and checks the whole file. A file that is not a complete recording of a version this
  // build reads is refused: false, an error naming the file and the line, and the player keeps
  // what it held before.
  bool Open(const std::filesystem::path& path);
  const std::string& error() const { return error_; }

  uint64_t seed() const { return seed_; }
  int version() const { return version_; }
  const nlohmann::json& meta() const { return meta_; }
  // What the recorded session achieved (from the end line); null when the recording says nothing.
  const nlohmann::json& result() const { return result_; }
  const PlatformInfo& platform() const { return platform_; }
  const std::vector<Frame>& frames() const { return frames_; }

  // Puts the session back as it was recorded: the platform flags on `input`, the random seed.
  void Restore(Input& input) const;
  bool done() const { return next_ >= frames_.size(); }
  size_t position() const { return next_; }
  // The time step the next frame was recorded with; 0 once done.
  float NextDt() const { return done() ? 0.f : frames_[next_].dt; }
  void Pump(Input& input, float dt) override;

 private:
  bool Fail(const std::filesystem::path& path, size_t line, const std::string& why);

  std::vector<Frame> frames_;
  size_t next_ = 0;
  uint64_t seed_ = 0;
  int version_ = 0;
  nlohmann::json meta_ = nlohmann::json::object();
  nlohmann::json result_;
  PlatformInfo platform_;
  std::string error_;
  bool endLogged_ = false, dtWarned_ = false;
};

}  // namespace vn
