// The input model: per-frame key, touch, button and mouse semantics, its place in the engine's
// frame, and the recording of the input stream that must play back bit for bit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/random.h"

using namespace vn;
namespace fs = std::filesystem;

namespace {

// Frames of a scripted source applied to a bare Input (no engine needed).
struct Driven {
  Input in;
  // The constructor hands this same object to the Input, so events a test adds through it
  // afterwards still reach the frames to come.
  std::shared_ptr<ScriptedInput> script = std::make_shared<ScriptedInput>();
  Driven() { in.SetSource(script); }
  // Script frames count from 0: the first call applies At(0), the second At(1). A frame without
  // script entries still advances and clears the one-frame states.
  void Frame() { in.Advance(0.02f); }
};

// As integers 0.f is 0x00000000 and -0.f is 0x80000000, so they differ here although == calls them
// equal; a NaN matches a NaN of the same bits, which == denies.
bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }
bool SameBits(Vec2 a, Vec2 b) { return SameBits(a.x, b.x) && SameBits(a.y, b.y); }
// Equality that tells -0 from 0 and compares NaN by its bits, as a replay must.
bool SameBits(const InputSnapshot& a, const InputSnapshot& b) {
  // The sizes must match before the loops run, since both lists are indexed up to the length of
  // a's.
  if (a.touches.size() != b.touches.size() || a.padSticks.size() != b.padSticks.size()) return false;
  for (size_t i = 0; i < a.padSticks.size(); ++i) {
    const PadSticks &s = a.padSticks[i], &t = b.padSticks[i];
    // Entries are compared place by place, so the same controllers in another order count as a
    // difference.
    if (s.pad != t.pad || !SameBits(s.left, t.left) || !SameBits(s.right, t.right)) return false;
  }
  for (size_t i = 0; i < a.touches.size(); ++i) {
    const Touch &s = a.touches[i], &t = b.touches[i];
    if (s.fingerId != t.fingerId || s.phase != t.phase || !SameBits(s.position, t.position) ||
        !SameBits(s.deltaPosition, t.deltaPosition))
      return false;
  }
  // A field added to InputSnapshot has to be added here as well, or the replay tests would pass
  // while a recording loses it.
  return a.keysHeld == b.keysHeld && a.keysDown == b.keysDown && a.keysUp == b.keysUp &&
         SameBits(a.mousePosition, b.mousePosition) && SameBits(a.mouseDelta, b.mouseDelta) &&
         a.mouseHeld == b.mouseHeld && a.mouseDown == b.mouseDown && a.mouseUp == b.mouseUp &&
         a.padHeld == b.padHeld && a.padDown == b.padDown && a.padUp == b.padUp &&
         a.screenWidth == b.screenWidth && a.screenHeight == b.screenHeight && SameBits(a.dpi, b.dpi);
}

// A directory for one test, deleted with all its content at the end of the scope. That also holds
// after a failed ASSERT, which returns from the test early.
class TempDir {
 public:
  TempDir() {
    static int n = 0;
    // The process id keeps test processes running side by side apart, and the counter keeps
    // instances within one process apart: with id 4711 the names end in 4711_0, 4711_1 and so on.
    path_ = fs::temp_directory_path() / ("vn_input_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Binary mode keeps the bytes as they are on disk, so the cuts made below at byte offsets fall
// where they are meant to.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
// The stream is a temporary, so it is flushed and closed when the statement ends and the file can
// be opened right after. Opening also empties an old file of that name, which lets one path serve
// many cases.
void Spit(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// ------------------------------------------------------------------ keys, buttons, mouse

TEST(InputKeys, DownAndUpLastOneFrameHeldLastsUntilRelease) {
  Driven d;
  d.script->At(0).KeyDown(KeyCode::W);
  d.script->At(1).KeyDown(KeyCode::W);  // the system's key repeat: no second press
  d.script->At(3).KeyUp(KeyCode::W);
  // Tapped within one frame: down and up in that frame, never held.
  d.script->At(5).KeyDown(KeyCode::Space).KeyUp(KeyCode::Space);
  // One row per frame for W. In row 3 the key is released, so up is true while held is already
  // false; the repeated press in frame 1 leaves down false.
  const struct {
    bool held, down, up;
  } w[] = {{true, true, false}, {true, false, false}, {true, false, false},
           {false, false, true}, {false, false, false}, {false, false, false}};
  for (int f = 0; f < 6; ++f) {
    d.Frame();
    EXPECT_EQ(d.in.GetKey(KeyCode::W), w[f].held) << "frame " << f;
    EXPECT_EQ(d.in.GetKeyDown(KeyCode::W), w[f].down) << "frame " << f;
    EXPECT_EQ(d.in.GetKeyUp(KeyCode::W), w[f].up) << "frame " << f;
  }
  // Six frames have run, so the Input now stands at script frame 5, the one with the tap.
  EXPECT_TRUE(d.in.GetKeyDown(KeyCode::Space));
  EXPECT_TRUE(d.in.GetKeyUp(KeyCode::Space));
  EXPECT_FALSE(d.in.GetKey(KeyCode::Space));
  // Frame 6 has no events: both edges of the tap must be gone.
  d.Frame();
  EXPECT_FALSE(d.in.GetKeyDown(KeyCode::Space));
  EXPECT_FALSE(d.in.GetKeyUp(KeyCode::Space));
}

TEST(InputKeys, HeadlessStateStaysAsLeftWithoutASource) {
  Input in;
  in.Queue(InputEvent::KeyEvent(KeyCode::LeftShift, true));
  in.Queue(InputEvent::PadEvent(0, 3, true));
  in.SetCursorLockState(CursorLockMode::Locked);
  in.SetCursorVisible(false);
  // The first Advance applies the two queued events; the other 99 get nothing new. The key
  // therefore stays held, while its down edge lasted just for that first frame.
  for (int i = 0; i < 100; ++i) in.Advance(0.02f);
  EXPECT_TRUE(in.GetKey(KeyCode::LeftShift));
  EXPECT_FALSE(in.GetKeyDown(KeyCode::LeftShift));
  EXPECT_TRUE(in.GetJoystickButton(0, 3));
  EXPECT_EQ(in.cursorLockState(), CursorLockMode::Locked);
  EXPECT_FALSE(in.cursorVisible());
  EXPECT_EQ(in.frames(), 100u);
}

TEST(InputButtons, JumpIsSpaceOrButtonZeroOfAnyController) {
  const struct {
    const char* what;
    std::vector<InputEvent> events;
    bool jump;
  } cases[] = {
      {"nothing", {}, false},
      {"Space", {InputEvent::KeyEvent(KeyCode::Space, true)}, true},
      {"first controller button 0", {InputEvent::PadEvent(0, 0, true)}, true},
      {"second controller button 0", {InputEvent::PadEvent(1, 0, true)}, true},
      {"first controller button 1", {InputEvent::PadEvent(0, 1, true)}, false},
      {"another key", {InputEvent::KeyEvent(KeyCode::J, true)}, false},
  };
  for (auto& c : cases) {
    // A fresh Input for each case, so that nothing held in one case can make Jump true in the
    // next.
    Input in;
    for (auto& e : c.events) in.Queue(e);
    in.Advance(0.02f);
    EXPECT_EQ(in.GetButton("Jump"), c.jump) << c.what;
    // The press arrived in this very frame, so the button is held and newly down at once.
    EXPECT_EQ(in.GetButtonDown("Jump"), c.jump) << c.what;
  }
}

TEST(InputPads, SticksHoldTheirLeanAcrossFramesAndTheFurthestLeaningControllerCounts) {
  Driven d;
  // Controller 1 reports first, to show that the order of events does not decide the order in the
  // snapshot. On stick 0 controller 0 leans 0.9 and controller 1 about 0.54, the root of 0.04 +
  // 0.25.
  d.script->At(0).PadStick(1, 0, {0.2f, 0.5f}).PadStick(0, 0, {-0.9f, 0.f}).PadStick(0, 1, {0.f, 0.3f});
  // This centres one stick of controller 0. Its stick 1 still leans 0.3, and goes back to the
  // middle in frame 3.
  d.script->At(2).PadStick(0, 0, {0.f, 0.f});
  d.script->At(3).PadStick(0, 1, {0.f, 0.f}).PadStick(1, 0, {0.f, 0.f});
  d.Frame();
  EXPECT_EQ(d.in.GetPadStick(0, 0), Vec2(-0.9f, 0.f));
  EXPECT_EQ(d.in.GetPadStick(1, 0), Vec2(0.2f, 0.5f));
  EXPECT_EQ(d.in.GetPadStick(0, 1), Vec2(0.f, 0.3f));
  EXPECT_EQ(d.in.GetPadStick(1, 1), Vec2(0.f));
  EXPECT_EQ(d.in.GetPadStick(5, 0), Vec2(0.f)) << "a controller that is not there";
  // With a stick number alone, padStick picks among the controllers by the length of the lean: 0.9
  // beats 0.54, although that lean points left.
  EXPECT_EQ(d.in.padStick(0), Vec2(-0.9f, 0.f));
  ASSERT_EQ(d.in.snapshot().padSticks.size(), 2u);
  EXPECT_EQ(d.in.snapshot().padSticks[0].pad, 0) << "kept in controller order";
  d.Frame();
  EXPECT_EQ(d.in.padStick(0), Vec2(-0.9f, 0.f)) << "no event: the stick still leans";
  d.Frame();
  EXPECT_EQ(d.in.padStick(0), Vec2(0.2f, 0.5f)) << "the first centred: the second leans furthest";
  d.Frame();
  EXPECT_EQ(d.in.padStick(0), Vec2(0.f));
  EXPECT_EQ(d.in.padStick(1), Vec2(0.f));
  // A controller is dropped from the list once both its sticks are centred; reading it then gives
  // zero, as for one that is not there.
  EXPECT_TRUE(d.in.snapshot().padSticks.empty()) << "centred controllers are left out of the frame";
}

TEST(InputButtons, ReleaseCountsOnlyWhenNoBoundInputIsStillHeld) {
  Driven d;
  // Jump is bound to both inputs, so it is held twice over. Frame 1 lets go of Space while the
  // controller button keeps Jump held; the release in frame 2 is the one that counts.
  d.script->At(0).KeyDown(KeyCode::Space).PadDown(0, 0);
  d.script->At(1).KeyUp(KeyCode::Space);
  d.script->At(2).PadUp(0, 0);
  d.Frame();
  d.Frame();
  EXPECT_TRUE(d.in.GetButton("Jump"));
  EXPECT_FALSE(d.in.GetButtonUp("Jump"));
  d.Frame();
  EXPECT_FALSE(d.in.GetButton("Jump"));
  EXPECT_TRUE(d.in.GetButtonUp("Jump"));
  EXPECT_TRUE(d.in.GetJoystickButtonUp(0, 0));
}

TEST(InputButtons, UnknownNameReadsFalseAndIsLoggedOnceAndTheTableCanBeReplaced) {
  // The capture has to exist before the first lookup of the unknown name, as that is the lookup
  // that logs. The second lookup adds no message, hence the count of 1.
  log::Capture cap;
  Input in;
  in.Queue(InputEvent::KeyEvent(KeyCode::F, true));
  in.Queue(InputEvent::PadEvent(2, 5, true));
  in.Advance(0.02f);
  EXPECT_FALSE(in.GetButton("Fire1"));
  EXPECT_FALSE(in.GetButtonDown("Fire1"));
  EXPECT_EQ(cap.Count("'Fire1'"), 1u);
  // A binding tied to one controller ignores the others.
  in.SetButtons({{"Fire1", {KeyCode::G}, {5}, 1}});
  // Held are F and button 5 of controller 2. This binding wants G, or button 5 of controller 1, so
  // neither fits.
  EXPECT_FALSE(in.GetButton("Fire1"));
  in.SetButtons({{"Fire1", {KeyCode::F}, {}, -1}});
  // The new table applies at once, without another Advance, because GetButton looks at what is
  // held now.
  EXPECT_TRUE(in.GetButton("Fire1"));
  in.SetButtons({{"Fire1", {}, {5}, 2}});
  EXPECT_TRUE(in.GetButton("Fire1"));
  EXPECT_FALSE(in.GetButton("Jump"));  // no longer in the table
}

TEST(InputMouse, DeltaSumsTheFramesMovesAndMotion) {
  Driven d;
  d.script->At(0).MouseMove({100, 100});
  // From (100, 100) the moves are (10, -5) and (20, -5), which add up to the expected (30, -10),
  // the same as last position minus first.
  d.script->At(1).MouseMove({110, 95}).MouseMove({130, 90}).MouseDown(0);
  // Relative motion adds up in the same way: (4, -2) + (1, 1) = (5, -1).
  d.script->At(2).MouseMotion({4, -2}).MouseMotion({1, 1}).MouseUp(0);
  d.Frame();
  EXPECT_EQ(d.in.mouseDelta(), Vec2(100, 100));  // from where the pointer was, (0, 0)
  d.Frame();
  EXPECT_EQ(d.in.mousePosition(), Vec2(130, 90));
  EXPECT_EQ(d.in.mouseDelta(), Vec2(30, -10));
  EXPECT_TRUE(d.in.GetMouseButtonDown(0));
  EXPECT_TRUE(d.in.GetMouseButton(0));
  d.Frame();
  EXPECT_EQ(d.in.mousePosition(), Vec2(130, 90));  // relative motion does not move the pointer
  EXPECT_EQ(d.in.mouseDelta(), Vec2(5, -1));
  EXPECT_TRUE(d.in.GetMouseButtonUp(0));
  d.Frame();
  EXPECT_EQ(d.in.mouseDelta(), Vec2(0, 0));
}

// ------------------------------------------------------------------ touches

TEST(InputTouches, PhasesAndDeltaFrameByFrame) {
  Driven d;
  d.script->At(0).TouchDown(3, {100, 200});
  // The delta runs from the position of the frame before: (120, 180) - (100, 200) = (20, -20). The
  // point in between does not show.
  d.script->At(1).TouchMove(3, {110, 190}).TouchMove(3, {120, 180});  // two moves: one delta
  // Move and lift share a frame. The touch reports Ended, not Moved, but still carries the last
  // position and the delta (1, 0).
  d.script->At(3).TouchMove(3, {121, 180}).TouchUp(3);
  const struct {
    TouchPhase phase;
    Vec2 pos, delta;
  } want[] = {
      {TouchPhase::Began, {100, 200}, {0, 0}},
      {TouchPhase::Moved, {120, 180}, {20, -20}},
      {TouchPhase::Stationary, {120, 180}, {0, 0}},
      {TouchPhase::Ended, {121, 180}, {1, 0}},
  };
  for (int f = 0; f < 4; ++f) {
    d.Frame();
    // An ASSERT, because the lines after it read touch 0.
    ASSERT_EQ(d.in.touchCount(), 1) << "frame " << f;
    const Touch& t = d.in.GetTouch(0);
    EXPECT_EQ(t.fingerId, 3);
    EXPECT_EQ(t.phase, want[f].phase) << "frame " << f;
    EXPECT_EQ(t.position, want[f].pos) << "frame " << f;
    EXPECT_EQ(t.deltaPosition, want[f].delta) << "frame " << f;
  }
  // An ended touch is shown for one frame and then leaves the list.
  d.Frame();
  EXPECT_EQ(d.in.touchCount(), 0);
}

TEST(InputTouches, ShortTapsAndReusedFingersStillShowEveryPhase) {
  Driven d;
  // Touched and lifted between two frames: Began, then Ended in the next frame.
  d.script->At(0).TouchDown(0, {10, 10}).TouchMove(0, {12, 10}).TouchUp(0);
  // Lifted and touched down again with the same finger id in one frame.
  d.script->At(3).TouchDown(1, {50, 50});
  // Frame 4 can show finger 1 in one phase only, so it ends the old touch at x = 50. The new touch
  // waits until frame 5 and begins at 61, with its move already applied.
  d.script->At(4).TouchUp(1).TouchDown(1, {60, 60}).TouchMove(1, {61, 60});
  d.script->At(6).TouchCancel(1);
  std::vector<std::string> seen;
  for (int f = 0; f < 8; ++f) {
    d.Frame();
    // A frame without touches leaves an empty string, which is what frames 2 and 7 expect.
    std::string s;
    for (auto& t : d.in.touches())
      s += std::to_string(t.fingerId) + ":" + std::string(EnumNames<TouchPhase>::names[size_t(t.phase)]) + "@" +
           std::to_string(int(t.position.x)) + " ";
    seen.push_back(s);
  }
  const std::vector<std::string> want = {
      "0:Began@12 ", "0:Ended@12 ", "", "1:Began@50 ", "1:Ended@50 ", "1:Began@61 ", "1:Canceled@61 ", "",
  };
  EXPECT_EQ(seen, want);
}

TEST(InputTouches, OrderIsTheOrderFingersTouchedDown) {
  Driven d;
  // The higher finger id goes first, so that a list sorted by id would fail the test.
  d.script->At(0).TouchDown(7, {1, 1});
  d.script->At(1).TouchDown(2, {2, 2});
  d.script->At(2).TouchUp(7);
  d.Frame();
  d.Frame();
  ASSERT_EQ(d.in.touchCount(), 2);
  EXPECT_EQ(d.in.GetTouch(0).fingerId, 7);
  EXPECT_EQ(d.in.GetTouch(1).fingerId, 2);
  // The third frame still lists finger 7, as Ended. The fourth drops it, and finger 2 moves up to
  // index 0.
  d.Frame();
  d.Frame();
  ASSERT_EQ(d.in.touchCount(), 1);
  EXPECT_EQ(d.in.GetTouch(0).fingerId, 2);
  EXPECT_EQ(d.in.GetTouch(0).phase, TouchPhase::Stationary);
  log::Capture cap;
  EXPECT_EQ(d.in.GetTouch(1).fingerId, -1);  // asked past the end: no crash, a logged error
  EXPECT_TRUE(cap.Contains("touch 1 asked for", log::Level::Error));
}

// ------------------------------------------------------------------ in the engine

class SeesJumpDown : public Component {
 public:
  std::vector<uint64_t> frames;
  void Update() override {
    // Components read the input of the running engine through Current(). Noting the engine's frame
    // number shows whether the press was visible in the same frame that took it from the script.
    if (Input::Current().GetButtonDown("Jump")) frames.push_back(engine().frameCount());
  }
};

TEST(InputEngine, OnePerEngineAdvancedBeforeTheFrameRuns) {
  {
    Engine engine;
    Input& in = Input::Current();
    EXPECT_EQ(&in, &Input::Current());
    auto script = std::make_shared<ScriptedInput>();
    // The script counts from 0 and the engine's frameCount reads 1 during the first Update, so
    // At(2) is seen as frame 3. Were the input advanced after the updates, the probe would note 4.
    script->At(2).KeyDown(KeyCode::Space);
    in.SetSource(script);
    auto* probe = engine.CreateObject("probe")->AddComponent<SeesJumpDown>();
    engine.Run(5, 0.02f);
    EXPECT_EQ(in.frames(), 5u);
    EXPECT_EQ(probe->frames, std::vector<uint64_t>{3});  // the third frame of the engine
    EXPECT_TRUE(Input::Current().GetKey(KeyCode::Space));
  }
  // The next engine starts with nothing held.
  Engine again;
  // The first engine ended with Space held and was destroyed with its block; its state must not
  // carry over.
  EXPECT_FALSE(Input::Current().GetKey(KeyCode::Space));
  EXPECT_EQ(Input::Current().frames(), 0u);
  again.Frame(0.02f);
  EXPECT_EQ(Input::Current().frames(), 1u);
}

// TryCurrent returns null without an engine. This relies on the other tests destroying theirs
// before they end.
TEST(InputEngine, NoEngineNoInput) { EXPECT_EQ(Input::TryCurrent(), nullptr); }

// ------------------------------------------------------------------ recording

// A session with awkward numbers in every float the file carries.
std::vector<std::pair<InputSnapshot, float>> AwkwardFrames() {
  // 16777217 is 2^24 + 1, which a float cannot hold, so it is stored as 16777216. The nextafter
  // value is one bit above 0.02f and is lost if too few digits are written. JSON has no number for
  // the infinities and NaN.
  const float values[] = {0.1f, 1.f / 3.f, -0.f, 1e-45f /* the smallest subnormal */, FLT_MIN, FLT_MAX,
                          16777217.f, 0.016666668f, -123.456f, std::nextafter(0.02f, 1.f),
                          INFINITY, -INFINITY, std::nanf("")};
  std::vector<std::pair<InputSnapshot, float>> out;
  for (size_t i = 0; i < std::size(values); ++i) {
    const float v = values[i];
    InputSnapshot s;
    s.touches.push_back({int(i), Vec2(v, -v), Vec2(v * 0.5f, 3.f), TouchPhase::Moved});
    s.touches.push_back({99, Vec2(1.f, 2.f), Vec2(0.f), TouchPhase::Stationary});
    s.keysHeld = {KeyCode::W, KeyCode::Space, KeyCode::LeftShift};
    s.keysDown = {KeyCode::Space};
    s.keysUp = {KeyCode::Escape};
    s.mousePosition = Vec2(v, 7.f);
    s.mouseDelta = Vec2(-0.f, v);
    s.mouseHeld = {0, 2};
    s.mouseUp = {1};
    s.padHeld = {{0, 0}, {1, 3}};
    s.padDown = {{1, 3}};
    s.padSticks = {{0, Vec2(v, -1.f), Vec2(0.f)}, {2, Vec2(0.f), Vec2(-0.5f, v)}};
    s.screenWidth = 900 + int(i);
    s.screenHeight = 1200;
    s.dpi = v;
    // A frame time must be finite and not negative to be read back, so unsuitable values are
    // swapped for 0.0123: FLT_MAX and -123.456 are, for example. -0.f stays, since -0.f >= 0.f is
    // true.
    const float dt = std::isfinite(v) && v >= 0.f && v < 1.f ? v : 0.0123f;
    out.push_back({s, dt});
  }
  out.push_back({InputSnapshot{}, 0.02f});  // an idle frame: every member left out
  return out;
}

TEST(InputRecording, PlaysBackEveryFloatBitForBitWithHeaderAndMeta) {
  TempDir dir;
  const auto frames = AwkwardFrames();
  PlatformInfo platform{true, false, "Android OS 13 / API-33"};
  {
    InputRecorder rec;
    // The seed needs 48 bits, so cutting it to 32 anywhere on the way would show.
    ASSERT_TRUE(rec.Open(dir / "a.vnin", 0xDEADBEEFCAFEull, platform, {{"mode", "Surf"}, {"map", "surf_kitsune"}}));
    for (auto& [s, dt] : frames) rec.Write(s, dt);
    EXPECT_TRUE(rec.Close());
    EXPECT_EQ(rec.frames(), int(frames.size()));
  }
  auto player = std::make_shared<InputPlayer>();
  ASSERT_TRUE(player->Open(dir / "a.vnin")) << player->error();
  EXPECT_EQ(player->seed(), 0xDEADBEEFCAFEull);
  EXPECT_EQ(player->version(), 1);
  EXPECT_EQ(player->meta()["map"], "surf_kitsune");
  EXPECT_EQ(player->platform(), platform);

  Input in;
  // Restore hands the recorded platform to the Input and the recorded seed to Random, before any
  // frame is played.
  player->Restore(in);
  EXPECT_EQ(in.platform(), platform);
  EXPECT_EQ(Random::Seed(), 0xDEADBEEFCAFEull);
  in.SetSource(player);
  for (size_t i = 0; i < frames.size(); ++i) {
    ASSERT_FALSE(player->done());
    // NextDt looks at the coming frame without taking it, so it can be asked twice; Advance is
    // what moves the player on. Asked after Advance, it would give the time of the frame after.
    EXPECT_TRUE(SameBits(player->NextDt(), frames[i].second)) << "frame " << i;
    in.Advance(player->NextDt());
    EXPECT_TRUE(SameBits(in.snapshot(), frames[i].first)) << "frame " << i << ": "
                                                          << InputRecorder::FrameLine(int(i), in.snapshot(), 0.f);
  }
  EXPECT_TRUE(player->done());
  log::Capture cap;
  // Two frames beyond the end must give one message between them, not one per frame.
  in.Advance(0.02f);
  in.Advance(0.02f);
  EXPECT_EQ(cap.Count("played to its end"), 1u);
}

TEST(InputRecording, RecorderOnTheInputWritesWhatTheGameSaw) {
  TempDir dir;
  Input live;
  auto script = std::make_shared<ScriptedInput>();
  script->Drag(4, {100.1f, 200.2f}, {433.3f, 87.9f}, 2, 7).Hold(KeyCode::D, 1, 6);
  // The screen changes in the middle of the run, so the recording has to carry its size per frame
  // and not just once.
  script->At(3).PadDown(0, 0).Screen(1080, 2340, 401.f);
  live.SetSource(script);
  auto rec = std::make_shared<InputRecorder>();
  ASSERT_TRUE(rec->Open(dir / "b.vnin", 42, live.platform()));
  // Attached before the first Advance, so that recorded frame f is the same frame as seen[f].
  live.SetRecorder(rec);
  std::vector<InputSnapshot> seen;
  // Four different times in rotation: frame 5 takes index 5 % 4 = 1, or 0.017. A player that is
  // one frame off gives a wrong time at once.
  const float dts[] = {0.016f, 0.017f, 0.0333f, 0.001f};
  for (int f = 0; f < 12; ++f) {
    live.Advance(dts[f % 4]);
    seen.push_back(live.snapshot());
  }
  live.SetRecorder(nullptr);
  ASSERT_TRUE(rec->Close());

  auto player = std::make_shared<InputPlayer>();
  ASSERT_TRUE(player->Open(dir / "b.vnin")) << player->error();
  ASSERT_EQ(player->frames().size(), seen.size());
  Input replay;
  replay.SetSource(player);
  for (size_t f = 0; f < seen.size(); ++f) {
    EXPECT_TRUE(SameBits(player->NextDt(), dts[f % 4]));
    replay.Advance(player->NextDt());
    EXPECT_TRUE(SameBits(replay.snapshot(), seen[f])) << "frame " << f;
  }
  // Nothing set a screen size on this Input; the 1080 came out of the recording.
  EXPECT_EQ(replay.screenWidth(), 1080);
}

TEST(InputRecording, ReplayAtAnotherFrameTimeIsWarnedAbout) {
  TempDir dir;
  {
    InputRecorder rec;
    ASSERT_TRUE(rec.Open(dir / "c.vnin", 1, PlatformInfo{}));
    rec.Write(InputSnapshot{}, 0.02f);
    rec.Write(InputSnapshot{}, 0.02f);
  }  // closed by the destructor
  auto player = std::make_shared<InputPlayer>();
  ASSERT_TRUE(player->Open(dir / "c.vnin")) << player->error();
  log::Capture cap;
  Input in;
  in.SetSource(player);
  // Frame 0 is played at the time it was recorded with and gives no warning. Frame 1 was recorded
  // at 0.02 too but is played at 0.03.
  in.Advance(0.02f);
  EXPECT_FALSE(cap.Contains("dt", log::Level::Warning));
  in.Advance(0.03f);
  EXPECT_TRUE(cap.Contains("replay frame 1", log::Level::Warning));
}

TEST(InputRecording, BrokenFilesAreRefusedNamingFileAndLine) {
  TempDir dir;
  {
    InputRecorder rec;
    ASSERT_TRUE(rec.Open(dir / "good.vnin", 7, PlatformInfo{}));
    InputSnapshot s;
    s.keysHeld = {KeyCode::W};
    s.touches.push_back({0, Vec2(5, 5), Vec2(1, 1), TouchPhase::Moved});
    // The frames hold the same input and differ by their number, which is how a left-out frame is
    // noticed.
    for (int i = 0; i < 3; ++i) rec.Write(s, 0.02f);
  }
  const std::string good = Slurp(dir / "good.vnin");
  std::vector<std::string> lines;
  {
    std::istringstream ss(good);
    for (std::string l; std::getline(ss, l);) lines.push_back(l);
  }
  ASSERT_EQ(lines.size(), 5u);  // header, three frames, end
  auto join = [](const std::vector<std::string>& ls) {
    std::string s;
    for (auto& l : ls) s += l + "\n";
    return s;
  };
  auto with = [&](size_t i, std::string l) {
    auto c = lines;
    c[i] = std::move(l);
    return join(c);
  };
  // Changes the first match in one line. If the recorder's format changes and the text is no
  // longer found, the EXPECT reports it, so that a case cannot go on testing an unchanged file
  // unnoticed.
  auto replace = [&](size_t i, const std::string& from, const std::string& to) {
    std::string l = lines[i];
    const size_t at = l.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) l.replace(at, from.size(), to);
    return with(i, l);
  };
  const struct {
    const char* what;
    std::string text;
    // A part of the expected error. In the nesting case find + 7 is the column, counted from 1, of
    // the first bracket after "pos", and 253 more lead to the 254th. With three levels already
    // open around it, that bracket opens level 257, the first beyond 256.
    std::string mentions;
  } cases[] = {
      {"cut in the middle of a frame", good.substr(0, good.find(lines[2]) + lines[2].size() / 2), "line 3: not JSON"},
      {"cut in the middle of the end line", good.substr(0, good.size() - 5), "line 5: not JSON"},
      {"cut after a whole frame", join({lines[0], lines[1], lines[2]}), "line 3: truncated"},
      {"empty", "", "empty file"},
      {"a frame left out", join({lines[0], lines[1], lines[3], lines[4]}), "line 3: expected frame 1"},
      {"end line counts otherwise", with(4, R"({"end":true,"frames":4})"), "line 5:"},
      {"data after the end", good + lines[3] + "\n", "line 6: data after the end line"},
      {"not a recording", with(0, R"({"steps": 3})"), "line 1: not an input recording"},
      {"newer version", replace(0, "\"version\":1", "\"version\":9"), "line 1: version 9 is newer"},
      {"no seed", replace(0, "\"seed\":7", "\"sead\":7"), "line 1: the header has no \"seed\""},
      {"unknown key name", replace(2, "\"W\"", "\"Jetpack\""), "line 3: \"keys\": unknown key \"Jetpack\""},
      {"unknown touch phase", replace(3, "\"Moved\"", "\"Wiggled\""), "line 4: bad touch \"phase\""},
      {"a stick with an axis missing", replace(2, "\"f\":1,", "\"f\":1,\"pads\":{\"sticks\":[[0,1,2,3]]},"),
       "line 3: bad \"pads.sticks\""},
      {"negative frame time", replace(1, "\"dt\":0.02", "\"dt\":-0.02"), "line 2: bad \"dt\""},
      {"garbage bytes", with(2, std::string("\x01\xff\x7f garbage", 11)), "line 3: not JSON"},
      {"unknown frame member", replace(2, "\"f\":1,", "\"f\":1,\"wind\":3,"), "line 3: unknown key \"wind\""},
      // The JSON library throws out_of_range for a number beyond a double: that aborted the replay.
      {"number beyond a double", replace(1, "\"dt\":0.02", "\"dt\":1e400"),
       "line 2: not JSON (column 13: number overflow parsing '1e400')"},
      // The recorder writes a float that overflows as "inf"; a bare number past the float range
      // never came from it.
      {"touch position beyond a float", replace(2, "\"pos\":[5,5]", "\"pos\":[5,1e39]"), "line 3: bad touch \"pos\""},
      // The error text of a bad value spells the value out, recursively: 100000 levels deep that
      // overflowed the stack.
      {"deeply nested touch position",
       replace(3, "\"pos\":[5,5]", "\"pos\":" + std::string(100000, '[') + std::string(100000, ']')),
       "line 4: not JSON (column " + std::to_string(lines[3].find("\"pos\":[") + 7 + 253) +
           ": nested deeper than 256 levels)"},
  };
  for (auto& c : cases) {
    const fs::path p = dir / "bad.vnin";
    Spit(p, c.text);
    log::Capture cap;
    // A new player for each case, so frames() shows what this file left behind. Even when the
    // fault is in the last line, the three good frames before it must not be kept.
    InputPlayer player;
    EXPECT_FALSE(player.Open(p)) << c.what;
    EXPECT_TRUE(player.frames().empty()) << c.what;
    EXPECT_TRUE(player.done()) << c.what;
    EXPECT_NE(player.error().find(c.mentions), std::string::npos) << c.what << ": " << player.error();
    // The log must name the whole path, as the text in error() is checked for the line and the
    // cause.
    EXPECT_TRUE(cap.Contains(p.string(), log::Level::Error)) << c.what;
  }
  InputPlayer missing;
  EXPECT_FALSE(missing.Open(dir / "nowhere.vnin"));
  EXPECT_NE(missing.error().find("nowhere.vnin"), std::string::npos);

  // A refusal keeps what the player held, and a good file opens after refusals.
  InputPlayer again;
  ASSERT_TRUE(again.Open(dir / "good.vnin")) << again.error();
  // Valid JSON but no recording, so it is refused at the header. The seed and the three frames of
  // good.vnin must survive that.
  Spit(dir / "bad.vnin", "{}");
  EXPECT_FALSE(again.Open(dir / "bad.vnin"));
  EXPECT_EQ(again.frames().size(), 3u);
  EXPECT_EQ(again.seed(), 7u);
  EXPECT_TRUE(again.Open(dir / "good.vnin")) << again.error();
}

TEST(InputRecording, UnwritableFileIsReportedAndNothingIsWritten) {
  log::Capture cap;
  InputRecorder rec;
  EXPECT_FALSE(rec.Open("/nonexistent-dir/x/rec.vnin", 1, PlatformInfo{}));
  // Writing after a failed Open does nothing: the frame is not counted, and a caller need not
  // check before each Write.
  rec.Write(InputSnapshot{}, 0.02f);
  EXPECT_EQ(rec.frames(), 0);
  EXPECT_TRUE(cap.Contains("/nonexistent-dir/x/rec.vnin", log::Level::Error));
}

}  // namespace
