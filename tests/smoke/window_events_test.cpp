// The window's events in the input model's terms: the left mouse button as a finger when the
// cursor is free or the scheme plays by touch, a touch screen's fingers, SDL's made-up mouse events
// of a finger dropped; and a mouse drag through the input layer moves the stick or turns the view.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/common/sim.h"
#include "movement/input_manager.h"
#include "persistence/cached_prefs.h"
#include "platform/engine.h"
#include "platform/prefs_store.h"
#include "platform/window_events.h"

using namespace vn;
using K = InputEvent::Kind;

namespace {

// A 640 x 360 point window drawn at 1280 x 720 pixels (high DPI: two pixels a point).
PointerState Window(bool relative = false, bool mouseTouches = false) {
  PointerState s;
  // Windows report positions in points while input events are in pixels, so the two sizes differ
  // on purpose: each point counts twice, and a conversion that skips the scale gives wrong numbers
  // in the cases below.
  s.windowWidth = 640;
  s.windowHeight = 360;
  s.drawableWidth = 1280;
  s.drawableHeight = 720;
  // `relative` stands for a locked cursor, `mouseTouches` for a scheme played by touch. A locked
  // cursor without `mouseTouches` is the one combination here in which the left button makes no
  // finger.
  s.relative = relative;
  s.mouseTouches = mouseTouches;
  return s;
}

// `which` names the mouse the event comes from. Passing SDL_TOUCH_MOUSEID makes it one of the
// mouse events SDL derives from a finger.
SDL_Event Button(bool down, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  e.button.which = which;
  return e;
}
// Position and movement are given separately because a locked cursor stays at one x, y while xrel
// and yrel still report the movement.
SDL_Event Motion(int x, int y, int xrel, int yrel, Uint32 which = 0) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  e.motion.xrel = xrel;
  e.motion.yrel = yrel;
  e.motion.which = which;
  return e;
}
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = id;
  // SDL gives finger positions as shares of the window from 0 to 1 with y down, not in points:
  // 0.25, 0.5 lands at pixel 320, 360 of the 1280 x 720 drawable.
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

// A real mouse press yields a MouseDown as well as a TouchDown, so the touch cases drop the other
// kinds first. The order of the touches is kept, since the cases compare them index by index.
std::vector<InputEvent> Touches(const std::vector<InputEvent>& all) {
  std::vector<InputEvent> t;
  for (const InputEvent& e : all)
    if (e.kind == K::TouchDown || e.kind == K::TouchMove || e.kind == K::TouchUp || e.kind == K::TouchCancel)
      t.push_back(e);
  return t;
}

// `pos` is in drawable pixels with y up from the bottom edge: a press at point 100, 60 is 200
// across and 720 - 120 = 600 up.
struct Want {
  K kind;
  int id;
  Vec2 pos;
};

// In the locked touch case the press at point 100, 180 puts the finger at 200, 360. Counts of 5,
// -3 then move it by 10, 6 pixels to 210, 366, and 1, 0 moves it to 212, 366. The release stays
// there although its own event still says 100, 180. In the touch screen case finger 77 gets id 1
// and finger 12 id 2; lifting 77 frees 1 for finger 5.
TEST(WindowEvents, PointerEventsBecomeTouchesWhereAPhoneWouldHaveAFinger) {
  const struct {
    const char* what;
    PointerState state;
    std::vector<SDL_Event> events;
    std::vector<Want> want;
  } cases[] = {
      {"free cursor: press, drag, release is one finger, in pixels with y up",
       Window(),
       {Button(true, 100, 60), Motion(110, 50, 10, -10), Button(false, 110, 50)},
       {{K::TouchDown, kMouseFinger, {200, 600}}, {K::TouchMove, kMouseFinger, {220, 620}},
        {K::TouchUp, kMouseFinger, {220, 620}}}},
      {"locked cursor under the desk's scheme: the mouse only looks", Window(true, false),
       {Button(true, 320, 180), Motion(320, 180, 5, 5), Button(false, 320, 180)}, {}},
      {"locked cursor under a touch scheme: the finger follows the mouse's counts", Window(true, true),
       {Button(true, 100, 180), Motion(100, 180, 5, -3), Motion(100, 180, 1, 0), Button(false, 100, 180)},
       {{K::TouchDown, kMouseFinger, {200, 360}}, {K::TouchMove, kMouseFinger, {210, 366}},
        {K::TouchMove, kMouseFinger, {212, 366}}, {K::TouchUp, kMouseFinger, {212, 366}}}},
      {"moving without the button held is no touch", Window(), {Motion(10, 10, 1, 1)}, {}},
      {"the right button is no finger", Window(), {Button(true, 10, 10, SDL_BUTTON_RIGHT), Motion(20, 20, 10, 10),
                                                  Button(false, 20, 20, SDL_BUTTON_RIGHT)}, {}},
      {"a touch screen: shares of the window times the drawable, y up, ids from 1 and freed on lift",
       Window(),
       {Finger(SDL_FINGERDOWN, 77, 0.25f, 0.5f), Finger(SDL_FINGERDOWN, 12, 0.75f, 0.f),
        Finger(SDL_FINGERMOTION, 77, 0.5f, 0.25f), Finger(SDL_FINGERUP, 77, 0.5f, 0.25f),
        Finger(SDL_FINGERDOWN, 5, 1.f, 1.f)},
       {{K::TouchDown, 1, {320, 360}}, {K::TouchDown, 2, {960, 720}}, {K::TouchMove, 1, {640, 540}},
        {K::TouchUp, 1, {640, 540}}, {K::TouchDown, 1, {1280, 0}}}},
      {"a finger and the mouse events SDL makes of it count once", Window(),
       {Finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f), Button(true, 320, 180, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID),
        Motion(330, 180, 10, 0, SDL_TOUCH_MOUSEID), Finger(SDL_FINGERMOTION, 3, 0.6f, 0.5f),
        Button(false, 330, 180, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID), Finger(SDL_FINGERUP, 3, 0.6f, 0.5f)},
       {{K::TouchDown, 1, {640, 360}}, {K::TouchMove, 1, {768, 360}}, {K::TouchUp, 1, {768, 360}}}},
  };
  for (const auto& c : cases) {
    // Each case works on its own copy, so a button or finger held in one case can't leak into the
    // next. Within a case the same state goes through every event, as a motion is a touch only
    // after a press.
    PointerState s = c.state;
    std::vector<InputEvent> out;
    for (const SDL_Event& e : c.events) TranslateEvent(e, s, out);
    const std::vector<InputEvent> got = Touches(out);
    // The sizes must match before the loop indexes `want`. For the cases that expect no touch this
    // is the whole check.
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].kind, c.want[i].kind) << c.what << ", event " << i;
      EXPECT_EQ(got[i].id, c.want[i].id) << c.what << ", event " << i;
      EXPECT_FLOAT_EQ(got[i].pos.x, c.want[i].pos.x) << c.what << ", event " << i;
      EXPECT_FLOAT_EQ(got[i].pos.y, c.want[i].pos.y) << c.what << ", event " << i;
    }
  }
}

TEST(WindowEvents, MouseEventsOfAFingerAreDroppedAndTheMouseStillReportsItself) {
  PointerState s = Window();
  // This list is not filtered through Touches, so the check for emptiness covers the mouse's own
  // events too, not just the fingers.
  std::vector<InputEvent> out;
  TranslateEvent(Button(true, 5, 5, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID), s, out);
  TranslateEvent(Motion(6, 6, 1, 1, SDL_TOUCH_MOUSEID), s, out);
  EXPECT_TRUE(out.empty());
  // The same state is used again: the dropped press must not count as a button already held, or
  // this real one could go missing.
  TranslateEvent(Button(true, 5, 5), s, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].kind, K::MouseDown);
  // SDL numbers the left button 1, while the game's event numbers it 0.
  EXPECT_EQ(out[0].id, 0);
  EXPECT_EQ(out[1].kind, K::TouchDown);
}

TEST(WindowEvents, StickAxesReadFromMinusOneToOneWithYUpAndTheDeadZoneCut) {
  const float edge = 1.f - kStickDeadZone;  // the lean past the dead zone at full tilt
  const struct {
    const char* what;
    Sint16 x, y;
    Vec2 want;
  } cases[] = {
      {"centred", 0, 0, {0.f, 0.f}},
      {"resting inside the dead zone", 3000, -3000, {0.f, 0.f}},
      {"full right", 32767, 0, {1.f, 0.f}},
      {"full left reaches -1, not beyond", -32768, 0, {-1.f, 0.f}},
      {"pushed away from the player is forward, y up", 0, -32767, {0.f, 1.f}},
      {"half tilt back: the lean grows from the dead zone's edge", 0, 16384,
       {0.f, -((16384.f / 32767.f) - kStickDeadZone) / edge}},
      {"a corner is full tilt along the diagonal, no more", 32767, 32767, {0.70710677f, -0.70710677f}},
  };
  for (const auto& c : cases) {
    // The y axis flips, since SDL's is positive towards the player. The corner has length 1
    // (0.7071 on each axis), so the tilt is limited by its length and not axis by axis.
    const Vec2 v = StickValue(c.x, c.y);
    // The tolerance is tight enough to notice a missing limit at full left: -32768 / 32767 is
    // about -1.00003, which is 3e-5 past -1.
    EXPECT_NEAR(v.x, c.want.x, 1e-5f) << c.what;
    EXPECT_NEAR(v.y, c.want.y, 1e-5f) << c.what;
  }
}

SDL_Event PadButtonEvent(SDL_JoystickID pad, Uint8 button, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
  e.cbutton.which = pad;
  e.cbutton.button = button;
  return e;
}
SDL_Event PadAxis(SDL_JoystickID pad, Uint8 axis, Sint16 v) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.which = pad;
  e.caxis.axis = axis;
  e.caxis.value = v;
  return e;
}
SDL_Event PadRemoved(SDL_JoystickID pad) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERDEVICEREMOVED;
  // For a removal SDL puts the controller's instance id here, the same number its button and axis
  // events carry, so one id serves all three helpers.
  e.cdevice.which = pad;
  return e;
}

// The ids 40 and 41 are SDL's, while the game's events carry the small numbers AddPad hands out.
// Everything sent for 41 therefore comes out as pad 1.
TEST(WindowEvents, ControllersAreNumberedAsPluggedInAndLetGoOfEverythingWhenUnplugged) {
  PointerState s = Window();
  EXPECT_EQ(AddPad(s, 40), 0);
  EXPECT_EQ(AddPad(s, 41), 1);
  EXPECT_EQ(AddPad(s, 40), 0) << "added twice, still one controller";
  std::vector<InputEvent> out;
  TranslateEvent(PadButtonEvent(41, SDL_CONTROLLER_BUTTON_A, true), s, out);
  TranslateEvent(PadButtonEvent(41, SDL_CONTROLLER_BUTTON_A, true), s, out);  // SDL repeats nothing, but twice is once
  // SDL reports one axis at a time, so the other one has to be remembered: x alone gives 1, 0, and
  // the y that follows gives the diagonal 0.7071, 0.7071 rather than 0, 1.
  TranslateEvent(PadAxis(41, SDL_CONTROLLER_AXIS_LEFTX, 32767), s, out);
  TranslateEvent(PadAxis(41, SDL_CONTROLLER_AXIS_LEFTY, -32767), s, out);
  TranslateEvent(PadAxis(41, SDL_CONTROLLER_AXIS_RIGHTX, -32767), s, out);
  // The trigger is an axis too, but it adds no entry to `want`: it must not be taken for a stick.
  TranslateEvent(PadAxis(41, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767), s, out);
  TranslateEvent(PadButtonEvent(99, SDL_CONTROLLER_BUTTON_A, true), s, out);  // never added: ignored
  // Nothing was released before the unplugging, so this one event has to produce the last three
  // entries: the held button going up, then the left stick (0) and the right stick (1) returning
  // to the centre. Without them the game would go on seeing them held.
  TranslateEvent(PadRemoved(41), s, out);
  const struct {
    K kind;
    int pad, button;
    Vec2 pos;
  } want[] = {
      {K::PadDown, 1, 0, {0.f, 0.f}},
      {K::PadStick, 1, 0, {1.f, 0.f}},
      {K::PadStick, 1, 0, {0.70710677f, 0.70710677f}},
      {K::PadStick, 1, 1, {-1.f, 0.f}},
      {K::PadUp, 1, 0, {0.f, 0.f}},
      {K::PadStick, 1, 0, {0.f, 0.f}},
      {K::PadStick, 1, 1, {0.f, 0.f}},
  };
  // The loop below runs over `out` and indexes `want`, so a difference in length has to end the
  // test here.
  ASSERT_EQ(out.size(), std::size(want));
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].kind, want[i].kind) << "event " << i;
    EXPECT_EQ(out[i].id, want[i].pad) << "event " << i;
    EXPECT_EQ(out[i].button, want[i].button) << "event " << i;
    EXPECT_NEAR(out[i].pos.x, want[i].pos.x, 1e-5f) << "event " << i;
    EXPECT_NEAR(out[i].pos.y, want[i].pos.y, 1e-5f) << "event " << i;
  }
  // Controller 40 still holds number 0, so the new one gets 1 and not 2.
  EXPECT_EQ(AddPad(s, 42), 1) << "the unplugged controller's number is free again";
  out.clear();
  // Number 1 now belongs to controller 42, so a late release from 41 must not come out as pad 1.
  TranslateEvent(PadButtonEvent(41, SDL_CONTROLLER_BUTTON_A, false), s, out);
  EXPECT_TRUE(out.empty()) << "an unplugged controller says nothing more";
}

// The game's input layer on a 1280 x 720 screen at 96 dpi, fed the window's events frame by frame.
struct Rig {
  std::unique_ptr<Engine> engine;
  // The rig keeps its own share of the script after handing it to the input layer, so that a test
  // can add events for later frames while the engine runs.
  std::shared_ptr<ScriptedInput> script = std::make_shared<ScriptedInput>();
  InputData* data = nullptr;
  Rig() {
    // Preferences live in memory here, set up before the engine and the components exist, so
    // settings saved on the machine can't change how a drag is read.
    CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
    sim::RegisterGameComponents();
    engine = std::make_unique<Engine>();
    Input::Current().SetSource(script);
    script->At(0).Screen(1280, 720, 96.f);
    GameObject* player = engine->CreateObject("Player");
    data = player->AddComponent<InputData>();
    player->AddComponent<InputManager>();
  }
};

TEST(WindowEvents, AMouseDragOnTheLeftHalfMovesTheStickAndOnTheRightHalfTurnsTheView) {
  const struct {
    const char* what;
    int x;  // where the drag starts, in points
    bool stick;
  } cases[] = {{"left half", 100, true}, {"right half", 500, false}};
  for (const auto& c : cases) {
    // A new rig for each case starts the script again at frame 0 and carries over no stick or view
    // from the drag before.
    Rig r;
    // The state outlives the single frames, because the button pressed in frame 0 has to count as
    // held in frames 1 to 3.
    PointerState s = Window();
    // Frame by frame: press, drag 20 points up and right, hold, release.
    const std::vector<std::vector<SDL_Event>> frames = {
        {Button(true, c.x, 200)}, {Motion(c.x + 10, 190, 10, -10)}, {Motion(c.x + 20, 180, 10, -10)}, {},
        {Button(false, c.x + 20, 180)}};
    // One entry is added per frame, so an index below is a frame number: 0 press, 1 and 2 drag, 3
    // hold, 4 release.
    std::vector<Vec2> stick, look;
    for (size_t f = 0; f < frames.size(); ++f) {
      std::vector<InputEvent> out;
      for (const SDL_Event& e : frames[f]) TranslateEvent(e, s, out);
      // The events have to be in the script under frame f before Frame runs, as the values read
      // right after it are taken as that frame's result.
      for (const InputEvent& e : out) r.script->At(static_cast<int>(f)).Add(e);
      r.engine->Frame(0.02f);
      stick.emplace_back(r.data->analog_x, r.data->analog_y);
      look.emplace_back(r.data->look_x, r.data->look_y);
    }
    if (c.stick) {
      // 40 pixels of a 1280 x 720 screen of 15.3 inches: the stick leans right and forward.
      EXPECT_EQ(stick[0], Vec2(0.f)) << c.what;
      EXPECT_GT(stick[2].x, 0.f) << c.what;
      EXPECT_GT(stick[2].y, 0.25f) << c.what;
      EXPECT_EQ(stick[3], stick[2]) << c.what << ": held still, the stick stays";
      EXPECT_EQ(stick[4], Vec2(0.f)) << c.what << ": lifted";
      // The finger belongs to the side it went down on: the drag that moves the stick must not
      // turn the view in any frame, and the other case checks the reverse.
      for (const Vec2& l : look) EXPECT_EQ(l, Vec2(0.f)) << c.what;
    } else {
      EXPECT_GT(look[1].x, 0.f) << c.what;
      EXPECT_GT(look[1].y, 0.f) << c.what;
      // The view turns by the movement within a frame, so a frame without motion gives zero,
      // whereas the stick keeps its lean while the finger rests away from where it went down.
      EXPECT_EQ(look[3], Vec2(0.f)) << c.what << ": held still, no turn";
      for (const Vec2& a : stick) EXPECT_EQ(a, Vec2(0.f)) << c.what;
    }
  }
}

}  // namespace
