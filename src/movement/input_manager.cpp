#include "movement/input_manager.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/registry.h"

namespace vn {

Ref<InputManager> InputManager::i;

namespace {
bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
}  // namespace

float InputManager::ScreenInch(int width, int height, float dpi, bool editor, std::string_view os) {
  if (editor && (StartsWith(os, "Windows") || StartsWith(os, "Mac"))) {
    dpi = 428.f;
  } else if (!(dpi >= 25.f && dpi <= 1000.f)) {
    dpi = 150.f;
  }
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  return std::sqrt(w * w + h * h) / dpi;
}

void InputManager::Awake() {
  i = this;
  input = GetComponent<InputData>();
}

void InputManager::Start() {
  if (!input) input = GetComponent<InputData>();  // built in code, the record may come after us
  if (!input) log::Error("InputManager '{}' has no InputData on its object, please report to Quennel", gameObject().name);
  const Input& in = Input::Current();
  screenInch = ScreenInch(in.screenWidth(), in.screenHeight(), in.dpi(), in.isEditor(), in.operatingSystem());
}

void InputManager::FirstInput() {
  if (firstInput) return;
  firstInput = true;  // before the listeners, so one that presses a button cannot fire it again
  OnFirstInput.Raise();
}

bool* InputManager::Flag(std::string_view dir) {
  if (!input) return nullptr;
  InputData& d = *input;
  if (dir == "left") return &d.left;
  if (dir == "right") return &d.right;
  if (dir == "fwd") return &d.fwd;
  if (dir == "bck") return &d.bck;
  if (dir == "down") return &d.down;
  if (dir == "up") return &d.up;
  if (dir == "jump") return &d.jump;
  if (dir == "run") return &d.run;
  return nullptr;
}

void InputManager::PointerDown(std::string_view dir) {
  bool* f = Flag(dir);
  if (!f) return;
  *f = true;
  if (dir == "run") input->fwd = true;  // the run button also throttles
  FirstInput();
}

void InputManager::PointerUp(std::string_view dir) {
  bool* f = Flag(dir);
  if (!f) return;
  *f = false;
  if (dir == "run") input->fwd = false;
}

void InputManager::DisableControls() {
  SetEnabled(false);
  ResetInputData();
}

void InputManager::ResetInputData() {
  if (input) input->ResetInput();
}

void InputManager::Update() {
  if (!input) return;
  InputData& d = *input;
  Input& in = Input::Current();
  const int width = in.screenWidth(), height = in.screenHeight();
  // A screen that reports no size gives no touch input rather than infinities.
  const float w = width > 0 ? static_cast<float>(width) : 0.f;
  const float h = height > 0 ? static_cast<float>(height) : 0.f;

  // 1. Touches.
  t_delta_r = t_delta_l = Vec2(0.f);
  bool leftChange = false;
  const int half = width / 2;
  for (const Touch& t : in.touches()) {
    const float moved = glm::length(t.deltaPosition);
    if (t.position.x > static_cast<float>(half)) {
      if (moved > glm::length(t_delta_r)) t_delta_r = t.deltaPosition;
      continue;
    }
    if (t.phase == TouchPhase::Began || t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
      t_delta_l_sum = Vec2(0.f);
      log::Info("phase: {}", EnumName(t.phase));
      leftChange = true;
    }
    if (moved > glm::length(t_delta_l)) t_delta_l = t.deltaPosition;
  }
  t_delta_l_sum += t_delta_l;

  float ax = w > 0.f ? std::clamp(screenInch * (t_delta_l_sum.x / w) * 3.f, -1.f, 1.f) : 0.f;
  float ay = h > 0.f ? std::clamp(screenInch * (t_delta_l_sum.y / h) * 3.f, -1.f, 1.f) : 0.f;
  if (std::fabs(ay) < 0.25f) ay = 0.f;  // a thumb resting on the stick must not creep the throttle
  if (leftChange || in.touchCount() == 0) ax = ay = 0.f;
  const Vec2 stick = in.padStick(0);
  if (std::fabs(stick.x) > std::fabs(ax)) ax = stick.x;
  if (std::fabs(stick.y) > std::fabs(ay)) ay = stick.y;
  d.analog_x = ax;
  d.analog_y = ay;
  d.look_x = w > 0.f ? (t_delta_r.x / w) * screenInch * 20.f / 3.f : 0.f;
  d.look_y = h > 0.f ? (t_delta_r.y / h) * screenInch * 20.f / 3.f : 0.f;
  // With the cursor locked the mouse turns the view too: its counts add to the look the drag gave.
  if (in.cursorLockState() == CursorLockMode::Locked) {
    d.look_x += in.mouseDelta().x * kMouseLookX;
    d.look_y += in.mouseDelta().y * kMouseLookY;
  }
  const Vec2 turn = in.padStick(1);
  if (turn != Vec2(0.f)) {
    // Real time: the turn rate is the player's, whatever the game's clock does.
    const float dt = Engine::Current().unscaledDeltaTime();
    d.look_x += turn.x * kPadLookX * dt;
    d.look_y += turn.y * kPadLookY * dt;
  }

  // 2. Keys: a press sets, a release clears, the same flags the on-screen buttons set.
  auto key = [&](KeyCode k, bool& flag) {
    if (in.GetKeyDown(k)) flag = true;
    if (in.GetKeyUp(k)) flag = false;
  };
  key(KeyCode::A, d.left);
  key(KeyCode::D, d.right);
  key(KeyCode::W, d.fwd);
  key(KeyCode::S, d.bck);
  key(KeyCode::Q, d.up);
  key(KeyCode::E, d.down);
  key(KeyCode::Space, d.jump);
  key(KeyCode::LeftShift, d.run);
  // The controller's jump button, on any controller, as the jump key: held by any, it holds.
  const InputSnapshot& snap = in.snapshot();
  auto jumpButton = [](const std::vector<PadButton>& v) {
    return std::any_of(v.begin(), v.end(), [](const PadButton& p) { return p.button == kPadJump; });
  };
  if (jumpButton(snap.padDown)) d.jump = true;
  if (jumpButton(snap.padUp) && !jumpButton(snap.padHeld)) d.jump = false;
  if (d.fwd || d.left || d.right || d.bck || d.up || d.down) {
    in.SetCursorLockState(CursorLockMode::Locked);
    in.SetCursorVisible(false);
    FirstInput();
  }
  if (in.GetKeyDown(KeyCode::Escape)) {
    in.SetCursorLockState(CursorLockMode::None);
    in.SetCursorVisible(true);
  }

  // 3. Direction.
  Vec3 dir(0.f);
  if (d.left) dir += Vec3(-1.f, 0.f, 0.f);
  if (d.right) dir += Vec3(1.f, 0.f, 0.f);
  if (d.up) dir += Vec3(0.f, 1.f, 0.f);
  if (d.down) dir += Vec3(0.f, -1.f, 0.f);
  if (d.fwd) dir += Vec3(0.f, 0.f, 1.f);
  if (d.bck) dir += Vec3(0.f, 0.f, -1.f);
  d.direction = dir;
}

}  // namespace vn
