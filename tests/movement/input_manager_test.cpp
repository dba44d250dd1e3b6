// The input layer: touch halves into stick and look, buttons and keys into flags, the first-input
// event, the control schemes' on-screen controls, the tap buttons and the stick knob. Everything is
// driven through the scripted input source and the engine's frame loop.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/common/sim.h"
#include "movement/buton_manager.h"
#include "movement/control_types_manager.h"
#include "movement/input_manager.h"
#include "movement/joystick_img.h"
#include "persistence/cached_prefs.h"
#include "persistence/prefs.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs_store.h"
#include "state/game_state.h"

using namespace vn;

namespace {

// An engine with the player's input record and manager, fed by a script. The screen is 900 x 1200
// pixels at 250 dpi: a diagonal of exactly 6 inches, so the stick reads 18 x (drag / screen side).
struct Rig {
  // Declared first, so it would be destroyed last by default; the destructor resets it explicitly
  // so that the engine goes while the script and the counter still exist.
  std::unique_ptr<Engine> engine;
  std::shared_ptr<ScriptedInput> script = std::make_shared<ScriptedInput>();
  // This pointer and the two below don't own anything. The player's components belong to the
  // engine, so data and im dangle once the engine is reset.
  Input* in = nullptr;
  InputData* data = nullptr;
  InputManager* im = nullptr;
  int firstInputs = 0;

  explicit Rig(int width = 900, int height = 1200, float dpi = 250.f, PlatformInfo platform = {}) {
    // A fresh in-memory store for each rig keeps preferences set by one test from reaching the
    // next.
    CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
    sim::RegisterGameComponents();
    engine = std::make_unique<Engine>();
    in = &Input::Current();
    in->SetPlatform(platform);
    in->SetSource(script);
    // The screen size is part of the script, so it belongs to frame 0 like any other event there
    // and needs no call between frames.
    script->At(0).Screen(width, height, dpi);
    GameObject* player = engine->CreateObject("Player");
    data = player->AddComponent<InputData>();
    im = player->AddComponent<InputManager>();
    // The handler captures this, so the rig has to stay at one address. It can't be copied because
    // of the unique_ptr, and its declared destructor rules out an implicit move.
    im->OnFirstInput.Add([this] { ++firstInputs; });
  }
  ~Rig() { engine.reset(); }
  // The step is fixed at 0.02 seconds. Pad look is scaled by it, so changing it here breaks the
  // numbers in the InputManagerPad test.
  void Frame() { engine->Frame(0.02f); }
  // Events put in At(f) are seen by call number f + 1 of Frame(), as counting starts at 0. The
  // reference returned lets several events be chained on one frame.
  ScriptedInput::Frame& At(int f) { return script->At(f); }
  int frame() const { return static_cast<int>(engine->frameCount()); }  // frames run so far
};

TEST(InputManagerStick, ReadsZeroOnTouchDownThenTheAccumulatedDragThenZeroOnLift) {
  // Created before the rig, so it is already capturing when the first touch phase is logged.
  log::Capture cap;
  Rig r;
  r.At(0).TouchDown(1, {100, 300});
  r.At(1).TouchMove(1, {100, 320});
  r.At(2).TouchMove(1, {100, 340});
  r.At(4).TouchUp(1);
  // Worked from the drag: 20 of 1200 pixels gives 18 x 20 / 1200 = 0.3 in frame 1, and the next 20
  // bring the sum to 0.6. Frame 3 has no event and keeps 0.6; the lift in frame 4 reads 0 in that
  // same frame.
  const float want[] = {0.f, 0.3f, 0.6f, 0.6f /* held still: the sum stays */, 0.f, 0.f};
  for (int f = 0; f < 6; ++f) {
    r.Frame();
    EXPECT_NEAR(r.data->analog_y, want[f], 1e-5f) << "frame " << f;
    EXPECT_EQ(r.data->analog_x, 0.f) << "frame " << f;
    EXPECT_EQ(r.data->look_x, 0.f) << "frame " << f;
    EXPECT_EQ(r.data->look_y, 0.f) << "frame " << f;
  }
  // One line for the touch and one for the lift: the two moves and the still frame must not log
  // these phases again.
  EXPECT_EQ(cap.Count("phase: Began"), 1u);
  EXPECT_EQ(cap.Count("phase: Ended"), 1u);
  // The diagonal of 900 x 1200 is 1500 pixels, and 1500 / 250 dpi is 6 inches.
  EXPECT_FLOAT_EQ(r.im->screenInch, 6.f);
}

TEST(InputManagerStick, SixInchScreenScaleClampAndVerticalDeadZone) {
  // Each axis is divided by its own side: 30 pixels across give 18 x 30 / 900 = 0.6, and so do 40
  // pixels up, 18 x 40 / 1200. The dead zone acts on the vertical alone: 14 pixels give 0.21 and
  // are cut, while 10 pixels across give 0.2 and are kept. With the 0.3 that passes in the test
  // above, the vertical threshold lies between 0.21 and 0.3.
  const struct {
    const char* what;
    Vec2 drag;  // pixels, in one frame after touching down
    float wantX, wantY;
  } cases[] = {
      {"1/30 of the height up", {0, 40}, 0.f, 0.6f},
      {"1/6 of the height up: 3, clamped", {0, 200}, 0.f, 1.f},
      {"1/6 of the height down", {0, -200}, 0.f, -1.f},
      {"small vertical: cut", {0, 10}, 0.f, 0.f},
      {"small vertical down: cut", {0, -14}, 0.f, 0.f},
      {"small horizontal: kept", {10, 0}, 0.2f, 0.f},
      {"far horizontal: clamped", {-300, 0}, -1.f, 0.f},
      {"diagonal", {30, 40}, 0.6f, 0.6f},
  };
  for (auto& c : cases) {
    // A new rig for each case, because the stick adds up its drag and a finger left down would
    // carry over.
    Rig r;
    r.At(0).TouchDown(0, {200, 600});
    r.At(1).TouchMove(0, Vec2(200, 600) + c.drag);
    r.Frame();
    r.Frame();
    EXPECT_NEAR(r.data->analog_x, c.wantX, 1e-5f) << c.what;
    EXPECT_NEAR(r.data->analog_y, c.wantY, 1e-5f) << c.what;
  }
}

TEST(InputManagerStick, LeftHalfIncludesTheMiddleColumn) {
  Rig r;
  r.At(0).TouchDown(0, {450, 600});  // x = width / 2 is still the left half
  r.At(1).TouchMove(0, {450, 640});
  r.Frame();
  r.Frame();
  // Again 40 of 1200 pixels, so 0.6. A look finger would have put the drag in look_y and left the
  // stick at zero.
  EXPECT_NEAR(r.data->analog_y, 0.6f, 1e-5f);
  EXPECT_EQ(r.data->look_y, 0.f);
}

TEST(InputManagerLook, TheFingerThatMovedMoreTurnsTheView) {
  // Look is not clamped to 1 as the stick is: 45 of 900 pixels gives 40 x 45 / 900 = 2. The slower
  // finger adds nothing, or the first rows would show 40 x 5 / 900, about 0.22, in look_x.
  const struct {
    const char* what;
    Vec2 moveA, moveB;
    bool aFirst;
    float wantX, wantY;  // (d / side) x 6 x 20 / 3 = 40 d / side
  } cases[] = {
      {"second finger faster", {5, 0}, {0, -30}, true, 0.f, -1.f},
      {"second finger faster, touched first", {5, 0}, {0, -30}, false, 0.f, -1.f},
      {"first finger faster", {45, 0}, {0, -30}, true, 2.f, 0.f},
      {"first finger faster, touched last", {45, 0}, {0, -30}, false, 2.f, 0.f},
  };
  for (auto& c : cases) {
    Rig r;
    const Vec2 a0(600, 100), b0(800, 500);
    // Touching down in either order shows that the distance moved picks the finger, not its place
    // in the touch list or its id.
    if (c.aFirst)
      r.At(0).TouchDown(1, a0).TouchDown(2, b0);
    else
      r.At(0).TouchDown(2, b0).TouchDown(1, a0);
    // Both fingers start right of x = 450, so neither one can be taken for the stick.
    r.At(1).TouchMove(1, a0 + c.moveA).TouchMove(2, b0 + c.moveB);
    r.Frame();
    r.Frame();
    EXPECT_NEAR(r.data->look_x, c.wantX, 1e-5f) << c.what;
    EXPECT_NEAR(r.data->look_y, c.wantY, 1e-5f) << c.what;
    EXPECT_EQ(r.data->analog_x, 0.f) << c.what;
    EXPECT_EQ(r.data->analog_y, 0.f) << c.what;
    r.Frame();  // both fingers held still: the view stops
    EXPECT_EQ(r.data->look_x, 0.f) << c.what;
    EXPECT_EQ(r.data->look_y, 0.f) << c.what;
  }
}

TEST(InputManagerLook, NoTouchesAtAllReadsZeroEverywhere) {
  Rig r;
  // Stale readings from before: the first frame without touches clears them.
  r.data->analog_x = 0.7f;
  r.data->analog_y = -0.4f;
  r.data->look_x = 0.3f;
  r.data->look_y = 0.2f;
  r.Frame();
  EXPECT_EQ(r.data->analog_x, 0.f);
  EXPECT_EQ(r.data->analog_y, 0.f);
  EXPECT_EQ(r.data->look_x, 0.f);
  EXPECT_EQ(r.data->look_y, 0.f);

  // A stick and a look finger both lifted: nothing remains.
  r.At(1).TouchDown(0, {100, 100}).TouchDown(1, {800, 100});
  // Finger 0 is on the stick half, 60 pixels up, and reads 0.9; finger 1 is on the look half, 60
  // pixels across, and reads about 2.67. Both are checked as positive below, so the zeros after
  // the lift mean something.
  r.At(2).TouchMove(0, {100, 160}).TouchMove(1, {860, 100});
  r.At(3).TouchUp(0).TouchUp(1);
  r.Frame();
  r.Frame();
  EXPECT_GT(r.data->analog_y, 0.f);
  EXPECT_GT(r.data->look_x, 0.f);
  // Four frames have run by the end of this call, so it plays the lifts of frame 3. The next one,
  // frame 4, has no touch at all.
  r.Frame();
  r.Frame();
  EXPECT_EQ(r.in->touchCount(), 0);
  EXPECT_EQ(r.data->analog_x, 0.f);
  EXPECT_EQ(r.data->analog_y, 0.f);
  EXPECT_EQ(r.data->look_x, 0.f);
  EXPECT_EQ(r.data->look_y, 0.f);
}

TEST(InputManagerStick, AnUnsizedScreenGivesNoTouchInput) {
  // With both sides zero, drag / side would divide by zero. The exact comparisons below fail on
  // infinity and on NaN alike, so the manager has to leave such a screen out of the sum.
  Rig r(0, 0, 0.f);
  r.At(0).TouchDown(0, {0, 0});
  r.At(1).TouchMove(0, {-50, 80});
  r.Frame();
  r.Frame();
  EXPECT_EQ(r.data->analog_x, 0.f);
  EXPECT_EQ(r.data->analog_y, 0.f);
  EXPECT_EQ(r.data->look_x, 0.f);
}

TEST(InputManagerScreen, InchesFromTheDpiRules) {
  // A reported dpi counts from 25 to 1000, both ends included: 1500 / 25 = 60 inches and 1500 /
  // 1000 = 1.5. Outside that range the size is taken as 10 inches. In the editor on Windows or Mac
  // 428 dpi replaces the reported value, so 96 and 250 give the same result; the last two rows
  // show that both the editor flag and the system name are needed for that.
  const struct {
    const char* what;
    float dpi;
    PlatformInfo platform;
    float want;  // a 900 x 1200 screen: 1500 pixels across
  } cases[] = {
      {"phone", 250.f, {true, false, "Android OS 13"}, 6.f},
      {"no dpi reported", 0.f, {true, false, "Android OS 13"}, 10.f},
      {"dpi too low", 24.f, {}, 10.f},
      {"lowest believed dpi", 25.f, {}, 60.f},
      {"highest believed dpi", 1000.f, {}, 1.5f},
      {"dpi too high", 1001.f, {}, 10.f},
      {"editor on Windows", 96.f, {false, true, "Windows 10  (10.0.0) 64bit"}, 1500.f / 428.f},
      {"editor on Mac", 250.f, {false, true, "Mac OS X 14.1"}, 1500.f / 428.f},
      {"editor elsewhere", 250.f, {false, true, "Linux 6.1"}, 6.f},
      {"Windows outside the editor", 250.f, {false, false, "Windows 10"}, 6.f},
  };
  for (auto& c : cases) {
    Rig r(900, 1200, c.dpi, c.platform);
    // One frame has to run first, since the scripted size and dpi arrive with frame 0.
    r.Frame();
    EXPECT_FLOAT_EQ(r.im->screenInch, c.want) << c.what;
  }
}

// ------------------------------------------------------------------ keys and buttons

TEST(InputManagerKeys, EachKeySetsItsFlagOnPressAndClearsItOnRelease) {
  // Pointers to members let one loop check every flag. Jump and run have a zero direction because
  // they set their flag without steering anywhere.
  const struct {
    KeyCode key;
    bool InputData::*flag;
    Vec3 direction;
  } cases[] = {
      {KeyCode::A, &InputData::left, {-1, 0, 0}},   {KeyCode::D, &InputData::right, {1, 0, 0}},
      {KeyCode::W, &InputData::fwd, {0, 0, 1}},     {KeyCode::S, &InputData::bck, {0, 0, -1}},
      {KeyCode::Q, &InputData::up, {0, 1, 0}},      {KeyCode::E, &InputData::down, {0, -1, 0}},
      {KeyCode::Space, &InputData::jump, {0, 0, 0}}, {KeyCode::LeftShift, &InputData::run, {0, 0, 0}},
  };
  for (auto& c : cases) {
    // The name is looked up by the key's numeric value, so the name table has to keep the order of
    // the enum.
    const std::string name(EnumNames<KeyCode>::names[size_t(c.key)]);
    Rig r;
    // The key goes down in frame 1 and up in frame 3, so the four frames below see it not yet
    // pressed, pressed, held and released.
    r.script->Hold(c.key, 1, 3);
    r.Frame();
    EXPECT_FALSE(r.data->*c.flag) << name;
    r.Frame();
    EXPECT_TRUE(r.data->*c.flag) << name;
    EXPECT_EQ(r.data->direction, c.direction) << name;
    r.Frame();
    EXPECT_TRUE(r.data->*c.flag) << name << " still held";
    r.Frame();
    EXPECT_FALSE(r.data->*c.flag) << name << " released";
    EXPECT_EQ(r.data->direction, Vec3(0.f)) << name;
  }
}

TEST(InputManagerKeys, ReleasingWClearsFwdWhileTheFwdButtonIsStillHeld) {
  Rig r;
  // Key and button write the same flag, with no count of who holds it. The button sets it before
  // frame 0, W sets it again in frame 1, and letting go of W in frame 2 clears it for both.
  r.im->PointerDown("fwd");
  r.At(1).KeyDown(KeyCode::W);
  r.At(2).KeyUp(KeyCode::W);
  r.Frame();
  EXPECT_TRUE(r.data->fwd);
  r.Frame();
  EXPECT_TRUE(r.data->fwd);
  r.Frame();
  EXPECT_FALSE(r.data->fwd);
  r.Frame();
  EXPECT_FALSE(r.data->fwd);  // the held button does not bring it back
}

TEST(InputManagerButtons, RunSetsAndClearsFwdWithItAndUnknownNamesDoNothing) {
  Rig r;
  r.im->PointerDown("run");
  // Flags change inside the PointerDown call itself, before a frame has run. The direction is
  // worked out from them in the frame step, which is why it is read only after Frame().
  EXPECT_TRUE(r.data->run);
  EXPECT_TRUE(r.data->fwd);
  r.Frame();
  EXPECT_EQ(r.data->direction, Vec3(0, 0, 1));
  r.im->PointerUp("run");
  EXPECT_FALSE(r.data->run);
  EXPECT_FALSE(r.data->fwd);
  r.Frame();
  EXPECT_EQ(r.data->direction, Vec3(0.f));

  // A second rig is needed because the run button has already fired the first-input event on r.
  Rig q;
  // Names have to match exactly: a capital letter, a trailing blank or an empty name is ignored
  // without an error.
  for (const char* name : {"sprint", "", "Fwd", "jump "}) {
    q.im->PointerDown(name);
    q.im->PointerUp(name);
  }
  q.Frame();
  // This count tells an ignored press from one that was handled, as a handled press and release
  // would also leave the flags false at the end.
  EXPECT_EQ(q.firstInputs, 0);
  EXPECT_FALSE(q.im->firstInput);
  for (bool InputData::*f : {&InputData::left, &InputData::right, &InputData::fwd, &InputData::bck,
                             &InputData::jump, &InputData::run, &InputData::up, &InputData::down})
    EXPECT_FALSE(q.data->*f);
}

// The run button is left out because it moves two flags; the test above covers it.
TEST(InputManagerButtons, EveryNamedButtonPressesAndReleasesItsFlag) {
  const struct {
    const char* name;
    bool InputData::*flag;
  } cases[] = {{"left", &InputData::left}, {"right", &InputData::right}, {"fwd", &InputData::fwd},
               {"bck", &InputData::bck},   {"down", &InputData::down},   {"up", &InputData::up},
               {"jump", &InputData::jump}};
  Rig r;
  for (auto& c : cases) {
    r.im->PointerDown(c.name);
    EXPECT_TRUE(r.data->*c.flag) << c.name;
    r.im->PointerUp(c.name);
    EXPECT_FALSE(r.data->*c.flag) << c.name;
  }
}

TEST(InputManagerFirstInput, FiresOncePerRunAtTheFirstMovementKeyOrButton) {
  Rig r;
  r.At(1).KeyDown(KeyCode::Space);  // jumping alone is no movement
  r.At(2).KeyUp(KeyCode::Space);
  r.At(3).KeyDown(KeyCode::W);
  r.At(5).KeyDown(KeyCode::D);
  r.At(6).KeyUp(KeyCode::W).KeyUp(KeyCode::D);
  // Frames 0 to 2 hold the whole press of Space. Frame 3, run after the check, brings W and the
  // event.
  for (int f = 0; f < 3; ++f) r.Frame();
  EXPECT_EQ(r.firstInputs, 0);
  r.Frame();
  EXPECT_EQ(r.firstInputs, 1);
  EXPECT_TRUE(r.im->firstInput);
  // Frames 4 to 7 include the press of D in frame 5. The latch firstInput is already set, so
  // neither that key nor the button press that follows fires again.
  for (int f = 0; f < 4; ++f) r.Frame();
  r.im->PointerDown("fwd");
  r.im->PointerUp("fwd");
  EXPECT_EQ(r.firstInputs, 1);

  // A new run: the first on-screen button press fires it again, whichever button.
  r.im->firstInput = false;
  // Clearing the latch fires nothing by itself; a frame without a new press leaves the count at 1.
  r.Frame();
  EXPECT_EQ(r.firstInputs, 1);
  // The on-screen jump counts as first input although the Space key does not. The event fires
  // inside the call, so no frame is needed before the check.
  r.im->PointerDown("jump");
  EXPECT_EQ(r.firstInputs, 2);
  r.im->PointerUp("jump");
  r.im->PointerDown("jump");
  EXPECT_EQ(r.firstInputs, 2);
}

TEST(InputManagerCursor, MovementLocksAndHidesEscapeUnlocksAndShows) {
  Rig r;
  r.At(1).KeyDown(KeyCode::W);
  // W is let go well before Escape, so the lock seen in frame 3 is kept by the manager and not by
  // a key still held.
  r.At(2).KeyUp(KeyCode::W);
  r.At(4).KeyDown(KeyCode::Escape);
  r.Frame();
  EXPECT_EQ(r.in->cursorLockState(), CursorLockMode::None);
  r.Frame();
  EXPECT_EQ(r.in->cursorLockState(), CursorLockMode::Locked);
  EXPECT_FALSE(r.in->cursorVisible());
  r.Frame();
  r.Frame();
  EXPECT_EQ(r.in->cursorLockState(), CursorLockMode::Locked);  // stays until Escape
  r.Frame();
  EXPECT_EQ(r.in->cursorLockState(), CursorLockMode::None);
  EXPECT_TRUE(r.in->cursorVisible());
  // A frame with no new press must not take the cursor back after Escape.
  r.Frame();
  EXPECT_EQ(r.in->cursorLockState(), CursorLockMode::None);
}

TEST(InputManagerLook, MouseMovementTurnsTheViewOnlyWhileTheCursorIsLocked) {
  Rig r;
  r.At(1).MouseMotion({40, -10});  // cursor free: the pointer moves, the view stays
  r.At(2).KeyDown(KeyCode::W);     // locks the cursor from the next frame on
  r.At(3).MouseMotion({40, -10});
  r.At(4).MouseMotion({-20, 5}).TouchDown(1, {800, 600});
  r.At(5).MouseMotion({-20, 5}).TouchMove(1, {890, 600});  // a drag on the look half adds to it
  r.At(6).KeyDown(KeyCode::Escape);
  r.At(7).MouseMotion({40, -10});
  // 90 of 900 pixels x 6 inches x 20 / 3 = 4 units of look, to which the mouse motion of the same
  // frame is added.
  const float dragX = (90.f / 900.f) * 6.f * 20.f / 3.f;
  // One row for each frame. The motion in frame 1 is dropped because the cursor is free; frames 3
  // to 5 count it, including frame 4, where a finger has only just touched down. After Escape in
  // frame 6 the motion in frame 7 is dropped again.
  const struct {
    float x, y;
  } want[] = {
      {0.f, 0.f},
      {0.f, 0.f},
      {0.f, 0.f},
      {40 * InputManager::kMouseLookX, -10 * InputManager::kMouseLookY},
      {-20 * InputManager::kMouseLookX, 5 * InputManager::kMouseLookY},
      {dragX - 20 * InputManager::kMouseLookX, 5 * InputManager::kMouseLookY},
      {0.f, 0.f},
      {0.f, 0.f},
  };
  for (int f = 0; f < 8; ++f) {
    r.Frame();
    EXPECT_NEAR(r.data->look_x, want[f].x, 1e-5f) << "frame " << f;
    EXPECT_NEAR(r.data->look_y, want[f].y, 1e-5f) << "frame " << f;
  }
}

TEST(InputManagerControls, DisableControlsClearsTheRecordAndStopsTheFrameStep) {
  Rig r;
  r.At(1).KeyDown(KeyCode::A);
  r.At(3).KeyUp(KeyCode::A).KeyDown(KeyCode::W);
  r.At(5).KeyDown(KeyCode::S);
  r.Frame();
  r.Frame();
  r.im->PointerDown("jump");
  // Makes sure there is something to clear, so that the checks after DisableControls() can't pass
  // on a record that was empty anyway.
  ASSERT_TRUE(r.data->left);
  // The record is emptied by the call itself. Since the frame step no longer runs afterwards,
  // flags left set here would stay set.
  r.im->DisableControls();
  EXPECT_FALSE(r.im->enabled());
  EXPECT_FALSE(r.data->left);
  EXPECT_FALSE(r.data->jump);
  // These are frames 2 and 3. W goes down in frame 3 while the manager is disabled, and that press
  // is lost.
  r.Frame();
  r.Frame();
  EXPECT_FALSE(r.data->fwd);  // pressed while the controls were off
  // The next run switches them back on.
  r.im->SetEnabled(true);
  r.Frame();
  r.Frame();
  EXPECT_TRUE(r.data->bck);
  // W is still held at this point, yet fwd stays false: a flag follows the press and not the held
  // state, so a key pressed during the pause has to be pressed again.
  EXPECT_FALSE(r.data->fwd);
  // Clears the flag although S is still down, and leaves the manager enabled.
  r.im->ResetInputData();
  EXPECT_FALSE(r.data->bck);
}

// ------------------------------------------------------------------ control schemes

// Every control object starts shown, so what Reload hides is seen as well as what it shows.
const char* kControlsScene = R"({"objects": [
  {"name": "wheel"}, {"name": "wheelAuto"}, {"name": "dpad"}, {"name": "jump"}, {"name": "jumpPnl"},
  {"name": "b180"}, {"name": "tapL"}, {"name": "tapR"}, {"name": "tapLH"}, {"name": "tapRH"},
  {"name": "splitOld"},
  {"name": "Buttons", "components": [{"type": "ButonManager", "tapX": 1, "b_tabright": true}]},
  {"name": "Controls", "components": [{"type": "ControlTypesManager",
    "joystick_leftWheel": "wheel", "joystick_leftWheel_autowalk": "wheelAuto", "joystick_dpad": "dpad",
    "joystick_jump": "jump", "joystick_jump_pnl": "jumpPnl", "joystick_180": "b180",
    "tap_left": "tapL", "tap_right": "tapR", "tap_leftHalf": "tapLH", "tap_rightHalf": "tapRH",
    "splitTouch_old": "splitOld"}]}
]})";

// Has to list every control object of the scene by name, since Shown() reports only these. An
// object added to the scene alone would go unnoticed.
const char* kControlNames[] = {"wheel", "wheelAuto", "dpad", "jump", "jumpPnl", "b180",
                               "tapL",  "tapR",      "tapLH", "tapRH", "splitOld"};

struct ControlsRig {
  std::unique_ptr<Engine> engine;
  explicit ControlsRig(ControlTypes scheme) {
    // The order counts: the new store comes first, then the scheme, then the scene, so that the
    // Reload made at Start finds the scheme of this test.
    CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
    sim::RegisterGameComponents();
    Prefs::SetControlType(scheme);
    engine = std::make_unique<Engine>();
    // EXPECT and not ASSERT, because the ASSERT macros return from the function and can't be used
    // in a constructor.
    EXPECT_NE(engine->scenes().LoadSceneFromJson("controls", kControlsScene, LoadSceneMode::Single), nullptr);
  }
  // The names of the control objects that are shown, in kControlNames order.
  std::string Shown() const {
    std::string s;
    // The outer loop runs over the scene, so the result comes out in scene order. It equals
    // kControlNames order only because both lists are written alike; keep them in step, or the
    // expected strings no longer match.
    for (auto& go : engine->scenes().GetSceneByName("controls")->objects())
      for (const char* n : kControlNames)
        if (go->name == n && go->activeSelf()) s += std::string(s.empty() ? "" : " ") + n;
    return s;
  }
};

TEST(ControlTypesManagerReload, EachSchemeShowsOnlyItsControls) {
  // Only the last three schemes turn tap mode off. The scene starts with all the controls shown,
  // so an empty string means that Reload has hidden every one of them.
  const struct {
    ControlTypes scheme;
    const char* shown;
    bool tapModeAfter;  // tap mode was on before
  } cases[] = {
      {ControlTypes::SplitTouch, "", true},
      {ControlTypes::Joystick, "", true},
      {ControlTypes::Tap, "tapL tapR", true},
      {ControlTypes::Both, "", true},
      {ControlTypes::Standart, "dpad jump jumpPnl", false},
      {ControlTypes::Autowalk, "jump jumpPnl", false},
      {ControlTypes::Analog, "wheel jump jumpPnl", false},
  };
  for (auto& c : cases) {
    const std::string scheme(EnumName(c.scheme));
    // Tap mode is static and outlives the rig. It is set again for each scheme, or a false left by
    // one case would hide what the next one does, and it is put back after the loop.
    GameState::TapMode = true;
    ControlsRig r(c.scheme);
    r.engine->Frame(0.02f);  // Start: Reload
    EXPECT_EQ(r.Shown(), c.shown) << scheme;
    EXPECT_EQ(GameState::TapMode, c.tapModeAfter) << scheme;
    // The held tap button of the document was let go.
    ASSERT_TRUE(ButonManager::i) << scheme;
    // The scene starts this at 1 with the right button held, so a zero shows that Reload has reset
    // the tap handler.
    EXPECT_EQ(ButonManager::i->tapX, 0.f) << scheme;
    EXPECT_FALSE(ButonManager::i->b_tabright) << scheme;
    // Each case builds a new engine, so the static pointer has to follow to the manager of the
    // current scene.
    EXPECT_EQ(ControlTypesManager::i.get(), r.engine->Find("Controls")->GetComponent<ControlTypesManager>());
  }
  GameState::TapMode = false;
}

TEST(ControlTypesManagerReload, ReloadAfterASchemeChangeAndTheTutorialsShowAll) {
  ControlsRig r(ControlTypes::Tap);
  r.engine->Frame(0.02f);
  ASSERT_EQ(r.Shown(), "tapL tapR");
  Prefs::SetControlType(ControlTypes::Analog);
  // Storing another scheme changes nothing on screen by itself; the controls follow when Reload()
  // is called.
  ControlTypesManager::i->Reload();
  EXPECT_EQ(r.Shown(), "wheel jump jumpPnl");

  ControlTypesManager::i->DisableAll();
  EXPECT_EQ(r.Shown(), "");
  // Index 5 is the sixth object of the scene, so this line depends on the order in which the JSON
  // lists them. The analog scheme leaves b180 out, and ShowAll() has to hide it again: it shows
  // the controls of the stored scheme, not all that exist.
  r.engine->scenes().GetSceneByName("controls")->objects()[5]->SetActive(true);  // b180
  ControlTypesManager::i->ShowAll();
  EXPECT_EQ(r.Shown(), "wheel jump jumpPnl");
}

TEST(ControlTypesManagerReload, MissingControlObjectsAreSkipped) {
  CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
  sim::RegisterGameComponents();
  Prefs::SetControlType(ControlTypes::Analog);
  Engine engine;
  // Added by hand and not from JSON, so none of its control references is set. Start, ShowAll()
  // and DisableAll() each have to step over the empty ones.
  auto* m = engine.CreateObject("Controls")->AddComponent<ControlTypesManager>();
  engine.Frame(0.02f);
  m->ShowAll();
  m->DisableAll();
  EXPECT_FALSE(ButonManager::i);  // and no tap handler to reset
}

// ------------------------------------------------------------------ tap buttons

TEST(ButonManagerTap, RightWinsWhileHeldThenLeftThenNothing) {
  Engine engine;
  // No frame is run in this test: the handler registers itself when it is added, and its calls
  // take effect at once.
  auto* b = engine.CreateObject("Buttons")->AddComponent<ButonManager>();
  EXPECT_EQ(ButonManager::i.get(), b);
  // A fresh handler holds no button: letting go of the right one does not turn left.
  b->OnTabControllerRight(true);
  b->OnTabControllerRight(false);
  EXPECT_EQ(b->tapX, 0.f);
  enum Op { LDown, LUp, RDown, RUp };
  // The value depends on which buttons are still held, with the right one looked at first, and not
  // on which came last. With L down, R down, R up the left is still held, so the result falls back
  // to -1.
  const struct {
    std::vector<Op> ops;
    float want;
  } cases[] = {
      {{}, 0.f},
      {{RDown, RUp}, 0.f},
      {{LDown}, -1.f},
      {{RDown}, 1.f},
      {{LDown, RDown}, 1.f},
      {{RDown, LDown}, 1.f},
      {{LDown, RDown, RUp}, -1.f},
      {{RDown, LDown, LUp}, 1.f},
      {{LDown, RDown, LUp, RUp}, 0.f},
  };
  for (auto& c : cases) {
    // All cases share one handler, so buttons left down by the previous case have to be let go
    // first.
    ButonManager::ResetTapController();
    std::string what;
    for (Op op : c.ops) {
      what += std::string(op == LDown ? "L down " : op == LUp ? "L up " : op == RDown ? "R down " : "R up ");
      switch (op) {
        case LDown: b->OnTabControllerLeft(true); break;
        case LUp: b->OnTabControllerLeft(false); break;
        case RDown: b->OnTabControllerRight(true); break;
        case RUp: b->OnTabControllerRight(false); break;
      }
    }
    EXPECT_EQ(b->tapX, c.want) << what;
    EXPECT_EQ(ButonManager::GetTapX(), c.want) << what;
  }

  // Sets the value directly, with neither button held. UpdateTapX() below works it out from the
  // flags again and so replaces the -1 with 1.
  b->OnTapController(-1.f);
  EXPECT_EQ(ButonManager::GetTapX(), -1.f);
  b->b_tabright = true;
  b->UpdateTapX();
  EXPECT_EQ(b->tapX, 1.f);
  ButonManager::ResetTapController();
  EXPECT_EQ(b->tapX, 0.f);
  EXPECT_FALSE(b->b_tableft);
  EXPECT_FALSE(b->b_tabright);

  GameState::TapMode = true;
  ButonManager::DisableTapMode();
  EXPECT_FALSE(GameState::TapMode);

  // Leaves the handler at -1 when it is destroyed, so the zero read below can't be an old value
  // that happened to be zero.
  b->OnTabControllerLeft(true);
  engine.Destroy(&b->gameObject());
  EXPECT_FALSE(ButonManager::i);
  EXPECT_EQ(ButonManager::GetTapX(), 0.f);  // no handler in the level
  ButonManager::ResetTapController();       // and nothing to reset
}

// ------------------------------------------------------------------ the stick's knob

const char* kKnobScene = R"({"objects": [
  {"name": "Player", "components": [{"type": "InputData"}, {"type": "InputManager"}]},
  {"name": "Wheel", "components": [{"type": "RectTransform", "sizeDelta": [300, 300]}], "children": [
    {"name": "Knob", "position": [10, 20, 0], "components": [
      {"type": "RectTransform", "sizeDelta": [80, 80]},
      {"type": "JoystickImg", "inputData": "Player"}]},
    {"name": "Slider", "position": [-5, 7, 0], "components": [
      {"type": "RectTransform"}, {"type": "JoystickImg", "horizontalOnly": true}]}
  ]}
]})";

TEST(JoystickImgKnob, FollowsTheStickAHundredPixelsAtFullDeflection) {
  CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
  sim::RegisterGameComponents();
  Engine engine;
  auto script = std::make_shared<ScriptedInput>();
  Input::Current().SetSource(script);
  script->At(0).Screen(900, 1200, 250.f);
  // Frame 1 only puts the finger down, so the stick reads zero and the knob is still exactly at
  // rest after two frames.
  script->At(1).TouchDown(0, {200, 300});
  script->At(2).TouchMove(0, {230, 340});  // 0.6 and 0.6 on the 6-inch screen
  script->At(3).TouchUp(0);
  ASSERT_NE(engine.scenes().LoadSceneFromJson("knob", kKnobScene, LoadSceneMode::Single), nullptr);
  auto* knob = engine.Find("Wheel/Knob")->GetComponent<RectTransform>();
  auto* slider = engine.Find("Wheel/Slider")->GetComponent<RectTransform>();
  engine.Frame(0.02f);
  engine.Frame(0.02f);
  EXPECT_EQ(knob->localPosition(), Vec3(10, 20, 0));
  // The knob moves in the same frame as the drag, so it has to read the record after InputManager
  // has written it. An offset of 0.6 x 100 = 60 pixels is added to the rest position: 10 + 60 = 70
  // and 20 + 60 = 80.
  engine.Frame(0.02f);
  EXPECT_NEAR(knob->localPosition().x, 70.f, 1e-3f);
  EXPECT_NEAR(knob->localPosition().y, 80.f, 1e-3f);
  EXPECT_NEAR(slider->localPosition().x, 55.f, 1e-3f);  // the manager's record, across only
  // Exact, because the vertical deflection of 0.6 must not touch a knob marked horizontalOnly.
  EXPECT_EQ(slider->localPosition().y, 7.f);
  engine.Frame(0.02f);
  EXPECT_EQ(knob->localPosition(), Vec3(10, 20, 0));  // back to rest when the finger lifts
  EXPECT_EQ(slider->localPosition(), Vec3(-5, 7, 0));
}

TEST(JoystickImgKnob, WithoutARectangleItSaysSoAndStaysIdle) {
  log::Capture cap;
  Engine engine;
  engine.CreateObject("Knob")->AddComponent<JoystickImg>();
  engine.Frame(0.02f);
  // The second frame checks that the component stays quiet after the error and doesn't reach for
  // the missing rectangle.
  engine.Frame(0.02f);
  EXPECT_TRUE(cap.Contains("JoystickImg 'Knob' has no RectTransform", log::Level::Error));
}

}  // namespace

namespace {

TEST(InputManagerPad, LeftStickIsTheAnalogStickRightStickTurnsPerSecondSouthButtonJumps) {
  Rig r;
  // Frame 0: sticks tilted; 1: the finger drags further up than the stick leans; 2: a second
  // controller holds jump while the first lets go; 3: all let go.
  r.At(0).PadStick(0, 0, {0.5f, 0.1f}).PadStick(0, 1, {1.f, -0.5f}).PadDown(0, 0);
  // The finger has only touched down and reads zero, and that must not pull the tilted stick back
  // to zero. Stick values hold until the script changes them, so the tilt of frame 0 still applies
  // here.
  r.At(1).TouchDown(1, {100, 300}).PadDown(1, 0);
  r.At(2).TouchMove(1, {100, 400}).PadUp(0, 0);
  r.At(3).PadStick(0, 0, {0.f, 0.f}).PadStick(0, 1, {0.f, 0.f}).PadUp(1, 0).TouchUp(1);
  // Look from the pad is a rate, multiplied by the 0.02-second step, whereas mouse motion is taken
  // as it comes. The 0.1 in analog.y passes uncut, although a finger's 0.15 falls in the vertical
  // dead zone. In frame 2 the axes are settled separately: x keeps the stick's 0.5 while y goes to
  // the limit of 1. Jump stays true there because the second controller still holds it.
  const struct {
    Vec2 analog, look;
    bool jump;
  } want[] = {
      {{0.5f, 0.1f}, {1.f * InputManager::kPadLookX * 0.02f, -0.5f * InputManager::kPadLookY * 0.02f}, true},
      {{0.5f, 0.1f}, {1.f * InputManager::kPadLookX * 0.02f, -0.5f * InputManager::kPadLookY * 0.02f}, true},
      // 100 pixels up a 1200-pixel side of a 6-inch screen: 1.5, clamped; the stick still steers.
      {{0.5f, 1.f}, {1.f * InputManager::kPadLookX * 0.02f, -0.5f * InputManager::kPadLookY * 0.02f}, true},
      {{0.f, 0.f}, {0.f, 0.f}, false},
  };
  for (int f = 0; f < 4; ++f) {
    r.Frame();
    EXPECT_NEAR(r.data->analog_x, want[f].analog.x, 1e-6f) << "frame " << f;
    EXPECT_NEAR(r.data->analog_y, want[f].analog.y, 1e-6f) << "frame " << f;
    EXPECT_NEAR(r.data->look_x, want[f].look.x, 1e-6f) << "frame " << f;
    EXPECT_NEAR(r.data->look_y, want[f].look.y, 1e-6f) << "frame " << f;
    EXPECT_EQ(r.data->jump, want[f].jump) << "frame " << f;
  }
  // Full tilt for a second of 0.02-second frames turns 180 degrees at 8.75 degrees a unit of look.
  EXPECT_NEAR(InputManager::kPadLookX * 8.75f, 180.f, 1e-3f);
}

}  // namespace
