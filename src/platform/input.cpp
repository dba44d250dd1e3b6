/*
 * Turns queued device events, or one whole snapshot, into a single input state per frame and
 * answers the game's queries from it. Advance lets the source run first, then either takes over a
 * fed snapshot or has Step pass the waiting events to Apply one by one; the recorder and the hooks
 * come last, so they see the finished state. Apply refuses a touch event that would hide a phase
 * from the game, and Step keeps it for the next frame. Queries look keys and buttons up by binary
 * search, so the code that changes those lists keeps them sorted. ScriptedInput is a source that
 * plays events or snapshots by frame number.
 */
#include "platform/input.h"

#include <algorithm>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/os.h"
#include "platform/registry.h"

namespace vn {

namespace {

// Engines and their inputs. The engine's pump owns its Input, so the Input goes when the engine
// does; a new engine (even at the same address) finds the old entry expired and gets a fresh one.
struct Bound {
  // Only compared with the current engine's address, never followed, so it may outlive the engine.
  const Engine* engine;
  // Weak because this list is static: an owning pointer here would keep the Input alive after its
  // engine.
  std::weak_ptr<Input> input;
};
std::vector<Bound>& BoundInputs() {
  static std::vector<Bound> b;
  return b;
}

// `v` must be sorted, also in a snapshot that came in through Feed, or the search can miss an
// element that is there.
template <class T>
bool Has(const std::vector<T>& v, const T& x) {
  return std::binary_search(v.begin(), v.end(), x);
}
template <class T>
void InsertSorted(std::vector<T>& v, const T& x) {
  auto it = std::lower_bound(v.begin(), v.end(), x);
  // An element already present is not added again, so a key pressed twice within one frame is
  // listed once.
  if (it == v.end() || !(*it == x)) v.insert(it, x);
}
template <class T>
bool EraseSorted(std::vector<T>& v, const T& x) {
  auto it = std::lower_bound(v.begin(), v.end(), x);
  if (it == v.end() || !(*it == x)) return false;
  v.erase(it);
  return true;
}

// A press: held from now on, and "down" in this frame. A repeat of a held press changes nothing.
template <class T>
void Press(std::vector<T>& held, std::vector<T>& down, const T& x) {
  if (Has(held, x)) return;
  InsertSorted(held, x);
  InsertSorted(down, x);
}
// A release counts only if the press was seen: a key-up for a key that is not held leaves no trace
// in `up`.
template <class T>
void Release(std::vector<T>& held, std::vector<T>& up, const T& x) {
  if (EraseSorted(held, x)) InsertSorted(up, x);
}

bool IsTouchEvent(InputEvent::Kind k) {
  using K = InputEvent::Kind;
  return k == K::TouchDown || k == K::TouchMove || k == K::TouchUp || k == K::TouchCancel;
}
bool Finished(TouchPhase p) { return p == TouchPhase::Ended || p == TouchPhase::Canceled; }

}  // namespace

Input::Input() : buttons_(DefaultButtons()) { platform_.operatingSystem = os::OperatingSystem(); }
Input::~Input() = default;

Input& Input::Current() {
  Engine& e = Engine::Current();
  auto& bound = BoundInputs();
  for (auto& b : bound)
    if (b.engine == &e)
      if (auto in = b.input.lock()) return *in;
  // Reached only when this engine has no living Input. Dropping its stale entry, and those of
  // other expired inputs, keeps the list from growing with each new engine.
  std::erase_if(bound, [&](const Bound& b) { return b.engine == &e || b.input.expired(); });
  auto in = std::make_shared<Input>();
  bound.push_back({&e, in});
  Engine* engine = &e;
  e.AddPump(FramePhase::Input, [in, engine] { in->Advance(engine->unscaledDeltaTime()); });
  return *in;
}

// The engine is checked first because Current() needs one; when one exists, this call may create
// its Input.
Input* Input::TryCurrent() { return Engine::TryCurrent() ? &Current() : nullptr; }

// ------------------------------------------------------------------ reading

const Touch& Input::GetTouch(int i) const {
  if (i >= 0 && i < touchCount()) return state_.touches[static_cast<size_t>(i)];
  // Static, since the caller receives a reference that must stay valid after the return.
  static const Touch none{-1, Vec2(0.f), Vec2(0.f), TouchPhase::Canceled};
  log::Error("touch {} asked for, but there are {} touches", i, touchCount());
  return none;
}

bool Input::GetKey(KeyCode k) const { return Has(state_.keysHeld, k); }
bool Input::GetKeyDown(KeyCode k) const { return Has(state_.keysDown, k); }
bool Input::GetKeyUp(KeyCode k) const { return Has(state_.keysUp, k); }

bool Input::GetMouseButton(int b) const { return Has(state_.mouseHeld, b); }
bool Input::GetMouseButtonDown(int b) const { return Has(state_.mouseDown, b); }
bool Input::GetMouseButtonUp(int b) const { return Has(state_.mouseUp, b); }

Vec2 Input::GetPadStick(int pad, int stick) const {
  for (const PadSticks& p : state_.padSticks)
    if (p.pad == pad) return stick == 0 ? p.left : p.right;
  return Vec2(0.f);
}

// The comparison is strict, so of two sticks leaning equally far the one listed first wins, and
// with no leaning stick the result is (0, 0).
Vec2 Input::padStick(int stick) const {
  Vec2 best(0.f);
  for (const PadSticks& p : state_.padSticks) {
    const Vec2 v = stick == 0 ? p.left : p.right;
    if (glm::length(v) > glm::length(best)) best = v;
  }
  return best;
}

bool Input::GetJoystickButton(int pad, int button) const { return Has(state_.padHeld, PadButton{pad, button}); }
bool Input::GetJoystickButtonDown(int pad, int button) const { return Has(state_.padDown, PadButton{pad, button}); }
bool Input::GetJoystickButtonUp(int pad, int button) const { return Has(state_.padUp, PadButton{pad, button}); }

std::vector<Input::ButtonBinding> Input::DefaultButtons() {
  return {
      {"Jump", {KeyCode::Space}, {0}, -1},
      {"Submit", {KeyCode::Return}, {}, -1},
      {"Cancel", {KeyCode::Escape}, {}, -1},
  };
}

void Input::SetButtons(std::vector<ButtonBinding> b) {
  buttons_ = std::move(b);
  // Forgets which names were reported, so a name that is also absent from the new table is logged
  // once more.
  unknownLogged_.clear();
}

const Input::ButtonBinding* Input::Binding(std::string_view name) const {
  for (auto& b : buttons_)
    if (b.name == name) return &b;
  // insert() reports true only for a name not yet in the set, which limits the error to one line
  // per name even if the game asks every frame.
  if (unknownLogged_.insert(std::string(name)).second)
    log::Error("input button '{}' is not set up in the input settings", name);
  return nullptr;
}

namespace {
// Whether any key or controller button of `b` is in the key list / controller list.
bool AnyOf(const Input::ButtonBinding& b, const std::vector<KeyCode>& keys, const std::vector<PadButton>& pads) {
  for (KeyCode k : b.keys)
    if (Has(keys, k)) return true;
  // A binding with joystick -1 accepts its button numbers from any controller; with joystick 1,
  // button 0 of controller 0 does not count.
  for (const PadButton& p : pads)
    if (b.joystick < 0 || p.pad == b.joystick)
      for (int n : b.joystickButtons)
        if (p.button == n) return true;
  return false;
}
}  // namespace

bool Input::GetButton(std::string_view name) const {
  const ButtonBinding* b = Binding(name);
  return b && AnyOf(*b, state_.keysHeld, state_.padHeld);
}
bool Input::GetButtonDown(std::string_view name) const {
  const ButtonBinding* b = Binding(name);
  return b && AnyOf(*b, state_.keysDown, state_.padDown);
}
bool Input::GetButtonUp(std::string_view name) const {
  const ButtonBinding* b = Binding(name);
  // Released in this frame, and no other input of the button is still held.
  return b && AnyOf(*b, state_.keysUp, state_.padUp) && !AnyOf(*b, state_.keysHeld, state_.padHeld);
}

// ------------------------------------------------------------------ feeding

void Input::Advance(float dt) {
  ++frames_;
  if (auto src = source_) src->Pump(*this, dt);  // the copy keeps a source alive that detaches itself
  // Tested after the source has run, so a snapshot it feeds now is used in this same frame. It
  // replaces the state completely; queued and held-back events are dropped, or they would be
  // applied on top of it in a later frame.
  if (fed_) {
    state_ = std::move(*fed_);
    // Moving out of the optional leaves it engaged, so without the reset the next frame would take
    // the emptied snapshot again.
    fed_.reset();
    pending_.clear();
    deferred_.clear();
  } else {
    Step();
  }
  if (auto rec = recorder_) rec->Write(state_, dt);
  // Copies: a hook may set or remove hooks.
  const auto hooks = afterAdvance_;
  for (const auto& [name, fn] : hooks)
    if (fn) fn();
}

// Replacing a hook keeps its place in the order, while removing it and setting it again puts it
// last.
void Input::SetAfterAdvance(std::string name, std::function<void()> fn) {
  auto it = std::find_if(afterAdvance_.begin(), afterAdvance_.end(), [&](const auto& h) { return h.first == name; });
  if (!fn) {
    if (it != afterAdvance_.end()) afterAdvance_.erase(it);
    return;
  }
  if (it != afterAdvance_.end())
    it->second = std::move(fn);
  else
    afterAdvance_.emplace_back(std::move(name), std::move(fn));
}

bool Input::HasAfterAdvance(std::string_view name) const {
  return std::any_of(afterAdvance_.begin(), afterAdvance_.end(), [&](const auto& h) { return h.first == name; });
}

void Input::MoveTouch(Touch& t, Vec2 pos) {
  if (Finished(t.phase)) return;
  if (t.phase == TouchPhase::Began) {
    t.position = pos;  // a touch has no movement in the frame it begins
    return;
  }
  // A report of the same position leaves the phase as it is, so a resting finger stays Stationary.
  if (pos == t.position) return;
  // Adds up over several moves in one frame: from x 10 to 14 to 20 gives 4 + 6 = 10, the whole way
  // since the last frame.
  t.deltaPosition += pos - t.position;
  t.position = pos;
  t.phase = TouchPhase::Moved;
}

Touch* Input::FindTouch(int id) {
  for (auto& t : state_.touches)
    if (t.fingerId == id) return &t;
  return nullptr;
}

// Held keys and buttons, stick positions, the pointer position and the screen carry over from the
// last frame; only transitions and movement start afresh.
void Input::Step() {
  // Last frame's transitions are over.
  state_.keysDown.clear();
  state_.keysUp.clear();
  state_.mouseDown.clear();
  state_.mouseUp.clear();
  state_.padDown.clear();
  state_.padUp.clear();
  state_.mouseDelta = Vec2(0.f);
  // A finished touch has been visible for one frame by now. It must go before the events run, so
  // that the same finger can begin a new touch.
  std::erase_if(state_.touches, [](const Touch& t) { return Finished(t.phase); });
  for (auto& t : state_.touches) {
    // Began ends here too, which is what lets a held-back lift succeed in this frame.
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = Vec2(0.f);
  }

  // Events held back from the last frame come first. Once one event of a finger is held back, the
  // finger's later events wait with it, so they keep their order.
  std::vector<InputEvent> events = std::move(deferred_);
  deferred_.clear();
  events.insert(events.end(), pending_.begin(), pending_.end());
  pending_.clear();
  std::vector<int> waiting;
  // Example: finger 3 sends down, up, down within one frame. Frame 1 shows Began; the up is
  // refused and the second down waits behind it. Frame 2 applies the up and shows Ended, and the
  // down is refused. Frame 3 removes the old touch and shows Began again.
  for (const InputEvent& e : events) {
    const bool touch = IsTouchEvent(e.kind);
    // Only touch events wait: `id` is also used for mouse buttons and controllers, so a held-back
    // finger 0 must not delay mouse button 0.
    if (touch && std::find(waiting.begin(), waiting.end(), e.id) != waiting.end()) {
      deferred_.push_back(e);
      continue;
    }
    if (!Apply(e)) {
      deferred_.push_back(e);
      waiting.push_back(e.id);
    }
  }
}

// Returns false only for touch events, which Step relies on when it puts the id on its waiting
// list.
bool Input::Apply(const InputEvent& e) {
  using K = InputEvent::Kind;
  switch (e.kind) {
    case K::KeyDown: Press(state_.keysHeld, state_.keysDown, e.key); return true;
    case K::KeyUp: Release(state_.keysHeld, state_.keysUp, e.key); return true;
    case K::MouseDown: Press(state_.mouseHeld, state_.mouseDown, e.id); return true;
    case K::MouseUp: Release(state_.mouseHeld, state_.mouseUp, e.id); return true;
    case K::PadDown: Press(state_.padHeld, state_.padDown, PadButton{e.id, e.button}); return true;
    case K::PadUp: Release(state_.padHeld, state_.padUp, PadButton{e.id, e.button}); return true;
    case K::MouseMove:
      state_.mouseDelta += e.pos - state_.mousePosition;
      state_.mousePosition = e.pos;
      return true;
    // Relative motion leaves mousePosition alone, and it sums with any pointer moves of the same
    // frame.
    case K::MouseMotion: state_.mouseDelta += e.pos; return true;
    case K::PadStick: {
      auto it = std::find_if(state_.padSticks.begin(), state_.padSticks.end(),
                             [&](const PadSticks& p) { return p.pad == e.id; });
      // A controller has no entry while both its sticks are centred, so the first lean creates one
      // at its place in pad order.
      if (it == state_.padSticks.end()) {
        PadSticks p;
        p.pad = e.id;
        it = state_.padSticks.insert(std::lower_bound(state_.padSticks.begin(), state_.padSticks.end(), p,
                                                      [](const PadSticks& a, const PadSticks& b) { return a.pad < b.pad; }),
                                     p);
      }
      (e.button == 0 ? it->left : it->right) = e.pos;
      // Both sticks are back at the centre, so the entry goes; a controller that was moved and let
      // go then compares equal to one never touched.
      if (it->left == Vec2(0.f) && it->right == Vec2(0.f)) state_.padSticks.erase(it);
      return true;
    }
    case K::Screen:
      state_.screenWidth = static_cast<int>(e.pos.x);
      state_.screenHeight = static_cast<int>(e.pos.y);
      state_.dpi = e.dpi;
      return true;
    case K::TouchDown: {
      Touch* t = FindTouch(e.id);
      if (!t) {
        state_.touches.push_back({e.id, e.pos, Vec2(0.f), TouchPhase::Began});
        return true;
      }
      // The same finger lifted earlier in this frame: it touches down again in the next one.
      if (Finished(t->phase)) return false;
      MoveTouch(*t, e.pos);  // a down for a finger that is already down is a move
      return true;
    }
    case K::TouchMove:
      // A move for a finger that is not down is dropped and does not start a touch.
      if (Touch* t = FindTouch(e.id)) MoveTouch(*t, e.pos);
      return true;
    case K::TouchUp:
    case K::TouchCancel: {
      Touch* t = FindTouch(e.id);
      // Nothing to lift: the finger is unknown or has already ended in this frame. The event is
      // used up, not held back.
      if (!t || Finished(t->phase)) return true;
      // Every touch shows as begun for one frame, however short the tap.
      if (t->phase == TouchPhase::Began) return false;
      t->phase = e.kind == K::TouchUp ? TouchPhase::Ended : TouchPhase::Canceled;
      return true;
    }
  }
  return true;
}

// ------------------------------------------------------------------ script

ScriptedInput& ScriptedInput::Hold(KeyCode k, int first, int last) {
  At(first).KeyDown(k);
  At(last).KeyUp(k);
  return *this;
}

// With first 10, frames 4 and a way from x 0 to 100, the finger lands in frame 10, moves to 25,
// 50, 75 and 100 in frames 11 to 14 and lifts in frame 15. With frames 0 or less there are no
// moves, so no division by zero, and it lifts in frame first + 1 without reaching `to`.
ScriptedInput& ScriptedInput::Drag(int finger, Vec2 from, Vec2 to, int first, int frames) {
  At(first).TouchDown(finger, from);
  for (int i = 1; i <= frames; ++i)
    At(first + i).TouchMove(finger, from + (to - from) * (static_cast<float>(i) / static_cast<float>(frames)));
  At(first + std::max(frames, 0) + 1).TouchUp(finger);
  return *this;
}

void ScriptedInput::Pump(Input& input, float) {
  // The counter advances even when the script has nothing for this frame, so frame numbers count
  // pumps and gaps in the script are quiet frames.
  const auto it = frames_.find(next_++);
  if (it == frames_.end()) return;
  // A snapshot takes precedence: events scripted for the same frame are not queued.
  if (it->second.state) {
    input.Feed(*it->second.state);
    return;
  }
  for (const InputEvent& e : it->second.events) input.Queue(e);
}

}  // namespace vn
