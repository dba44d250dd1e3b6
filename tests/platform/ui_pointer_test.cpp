// On-screen controls that hold while a finger is on them, where widgets lie on the screen, and how
// long texts break into lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/scene.h"
#include "platform/ui.h"

using namespace vn;

namespace {

// What the controls of the test scene called, in order.
class Pad : public Component {
 public:
  std::vector<std::string> calls;
  void Down(std::string_view d) { calls.push_back("down " + std::string(d)); }
  void Up(std::string_view d) { calls.push_back("up " + std::string(d)); }
  void Hold(bool held) { calls.push_back(held ? "hold" : "let go"); }
};

// A 1920x1080 canvas matched halfway, as the level HUD is: a jump button at the bottom-right
// corner, a tap button at the bottom-left, and a second canvas drawn above whose "Cover" lies
// over the top-right quarter of the screen.
constexpr const char* kControls = R"({ "objects": [
  { "name": "Player", "components": [ { "type": "Pad" } ] },
  { "name": "HUD", "components": [ { "type": "Canvas", "matchWidthOrHeight": 0.5 } ], "children": [
    { "name": "Jump", "position": [-260, 260, 0], "components": [
      { "type": "RectTransform", "anchorMin": [1, 0], "anchorMax": [1, 0], "sizeDelta": [220, 220] },
      { "type": "PointerTrigger",
        "onPointerDown": [ { "target": "Player", "call": "Pad.Down", "arg": "jump" } ],
        "onPointerUp": [ { "target": "Player", "call": "Pad.Up", "arg": "jump" } ] } ] },
    { "name": "Tap", "position": [260, 260, 0], "components": [
      { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "sizeDelta": [280, 280] },
      { "type": "PointerTrigger",
        "onPointerDown": [ { "target": "Player", "call": "Pad.Hold", "arg": "true" } ],
        "onPointerUp": [ { "target": "Player", "call": "Pad.Hold", "arg": "maybe" } ] } ] },
    { "name": "Stretch", "position": [0, 0, 0], "components": [
      { "type": "RectTransform", "anchorMin": [0.5, 0], "anchorMax": [1, 1], "pivot": [0, 0], "sizeDelta": [0, 0] } ],
      "children": [ { "name": "High", "position": [-25, -75, 0], "components": [
        { "type": "RectTransform", "anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": [0.5, 1], "sizeDelta": [50, 50] },
        { "type": "PointerTrigger",
          "onPointerDown": [ { "target": "Player", "call": "Pad.Down", "arg": "high" } ] } ] } ] } ] },
  { "name": "Over", "components": [ { "type": "Canvas", "matchWidthOrHeight": 0.5, "sortingOrder": 2 } ], "children": [
    { "name": "Cover", "active": false, "components": [
      { "type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [1, 1], "pivot": [0, 0], "sizeDelta": [0, 0] },
      { "type": "PointerTrigger",
        "onPointerDown": [ { "target": "Player", "call": "Pad.Down", "arg": "cover" } ] } ] } ] } ] })";

struct ControlsScene {
  Engine engine;
  std::shared_ptr<ScriptedInput> script = std::make_shared<ScriptedInput>();
  Pad* pad = nullptr;
  int frame = 0;

  ControlsScene() {
    static const bool registered = [] {
      ComponentRegistry::Global().Register<Pad>("Pad");
      UiActions::Register("Pad.Down", &Pad::Down);
      UiActions::Register("Pad.Up", &Pad::Up);
      UiActions::Register("Pad.Hold", &Pad::Hold);
      return true;
    }();
    (void)registered;
    Input::Current().SetSource(script);
    script->At(0).Screen(1280, 720, 96);
    Step();
    Scene* s = engine.scenes().LoadSceneFromJson("controls", kControls, LoadSceneMode::Single);
    if (s) pad = engine.Find("Player")->GetComponent<Pad>();
  }
  ScriptedInput::Frame& Next() { return script->At(frame); }
  void Step() {
    engine.Frame(0.02f);
    ++frame;
  }
};

// On the 1280x720 screen the canvas scale is 2/3: the jump button's centre is at
// (1280 - 260 * 2/3, 260 * 2/3) = (1106.7, 173.3), 146.7 pixels across.
TEST(PointerTriggers, AFingerPressesTheControlUnderItAndItsLiftReleasesIt) {
  const struct {
    const char* what;
    Vec2 at;
    bool coverShown;
    std::vector<std::string> want;  // after the touch goes down and lifts
  } cases[] = {
      {"on the jump button", {1106, 173}, false, {"down jump", "up jump"}},
      {"near its corner, inside", {1106 + 72, 173 - 72}, false, {"down jump", "up jump"}},
      {"just outside it", {1106 + 76, 173}, false, {}},
      {"on no control", {640, 360}, false, {}},
      // Under a stretched parent that covers the right half: canvas x 1390 to 1440, y 955 to 1005.
      {"on a control inside a stretched parent", {943, 653}, false, {"down high"}},
      // A canvas of higher sorting order lies on top: the control under it is not pressed.
      {"under a control of a canvas drawn above", {943, 653}, true, {"down cover"}},
      {"on the jump button, the cover elsewhere", {1106, 173}, true, {"down jump", "up jump"}},
  };
  for (const auto& c : cases) {
    ControlsScene s;
    ASSERT_NE(s.pad, nullptr);
    if (c.coverShown)
      for (Transform* ch : s.engine.Find("Over")->transform().children()) ch->gameObject().SetActive(true);
    s.Next().TouchDown(3, c.at);
    s.Step();
    s.Next().TouchUp(3);
    s.Step();
    s.Step();
    EXPECT_EQ(s.pad->calls, c.want) << c.what;
  }
}

TEST(PointerTriggers, HeldControlsKeepTheirFingerUntilItLifts) {
  ControlsScene s;
  ASSERT_NE(s.pad, nullptr);
  auto* jump = s.engine.Find("HUD/Jump")->GetComponent<PointerTrigger>();
  // Two fingers: one on the jump button, one on the tap button; a finger that slides off the
  // button keeps holding it, as on the phone.
  s.Next().TouchDown(1, {1106, 173}).TouchDown(2, {173, 173});
  s.Step();
  EXPECT_TRUE(jump->pressed());
  EXPECT_EQ(s.pad->calls, (std::vector<std::string>{"down jump", "hold"}));
  s.Next().TouchMove(1, {640, 600});
  s.Step();
  EXPECT_TRUE(jump->pressed());
  EXPECT_EQ(s.pad->calls.size(), 2u);

  // The controls are hidden (the player fell) while the fingers are down: a new finger presses
  // nothing there, and the lift still releases, so nothing stays held.
  s.engine.Find("HUD/Jump")->SetActive(false);
  s.Next().TouchDown(4, {1106, 173});
  s.Step();
  EXPECT_EQ(s.pad->calls.size(), 2u);
  log::Capture cap;
  s.Next().TouchUp(1).TouchUp(2).TouchUp(4);
  s.Step();
  EXPECT_EQ(s.pad->calls, (std::vector<std::string>{"down jump", "hold", "up jump"}));
  EXPECT_FALSE(jump->pressed());
  // The tap button's release names an argument its method cannot take: logged, nothing called.
  EXPECT_TRUE(cap.Contains("'Pad.Hold' cannot take the argument 'maybe'", log::Level::Error));
}

TEST(ScreenRects, WidgetsLieWhereTheirCanvasScalesThem) {
  ControlsScene s;
  ASSERT_NE(s.pad, nullptr);
  const Vec2 screen(1280, 720);
  const auto jump = ScreenRectOf(*s.engine.Find("HUD/Jump"), screen);
  ASSERT_TRUE(jump);
  EXPECT_NEAR(jump->min.x, 1280 - (260 + 110) * 2.f / 3.f, 1e-3);
  EXPECT_NEAR(jump->max.y, (260 + 110) * 2.f / 3.f, 1e-3);
  // On a screen twice as large everything doubles with it.
  const auto big = ScreenRectOf(*s.engine.Find("HUD/Jump"), screen * 2.f);
  ASSERT_TRUE(big);
  EXPECT_NEAR(big->min.x, jump->min.x * 2.f, 1e-3);
  // Inside a stretched parent (the right half of the canvas): anchored at the middle of its top
  // edge (1440, 1080), moved by (-25, -75) and hanging 50 down from there: x 1390 to 1440, y 955
  // to 1005 in canvas units.
  const auto high = ScreenRectOf(*s.engine.Find("HUD/Stretch/High"), screen);
  ASSERT_TRUE(high);
  EXPECT_NEAR(high->min.x, 1390 * 2.f / 3.f, 1e-3);
  EXPECT_NEAR(high->max.x, 1440 * 2.f / 3.f, 1e-3);
  EXPECT_NEAR(high->min.y, 955 * 2.f / 3.f, 1e-3);
  EXPECT_NEAR(high->max.y, 1005 * 2.f / 3.f, 1e-3);
  // Hidden, or not under a canvas: nowhere.
  EXPECT_FALSE(ScreenRectOf(s.engine.Find("Over")->transform().children()[0]->gameObject(), screen));
  EXPECT_FALSE(ScreenRectOf(*s.engine.Find("Player"), screen));
}

}  // namespace

namespace {

// Every character 10 units wide.
float TenEach(const TextRun&, std::string_view t) {
  float n = 0;
  for (unsigned char c : t)
    if ((c & 0xC0) != 0x80) n += 10;
  return n;
}

std::string Joined(const std::vector<TextRun>& runs) {
  std::string s;
  for (const TextRun& r : runs) s += r.text;
  return s;
}

TEST(TextWrap, LongLinesBreakAtSpacesWordsWhereTheyMustAndChineseAnywhere) {
  const Color w{1, 1, 1, 1};
  const struct {
    const char* text;
    float width;
    const char* want;
  } cases[] = {
      {"the quick brown fox", 100, "the quick\nbrown fox"},
      {"the quick brown fox", 1000, "the quick brown fox"},
      {"aaaa bbbb", 40, "aaaa\nbbbb"},  // the space at the edge becomes the break
      {"abcdefghijkl", 50, "abcde\nfghij\nkl"},
      {"go abcdefghijkl", 50, "go\nabcde\nfghij\nkl"},
      {"ab\ncd ef", 30, "ab\ncd\nef"},  // breaks already in the text stay and start a new line
      {"加载中加载中", 35, "加载中\n加载中"},
      {"Günaydın dünya", 80, "Günaydın\ndünya"},  // characters, not bytes, are measured
      {"", 10, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Joined(WrapRuns(PlainTextRuns(c.text, w, 14), c.width, TenEach)), c.want) << c.text;
}

TEST(TextWrap, EachPieceKeepsTheStyleOfItsRun) {
  const Color w{1, 1, 1, 1}, red{1, 0, 0, 1};
  const std::vector<TextRun> runs = ParseRichText("<color=red>hello </color><b>world wide</b>", w, 14);
  const std::vector<TextRun> out = WrapRuns(runs, 60, TenEach);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].text, "hello\n");
  EXPECT_EQ(out[0].color, red);
  EXPECT_EQ(out[1].text, "world\nwide");
  EXPECT_TRUE(out[1].bold);
}

// How tall a text is where the drawing lays it out: the height layout outside the drawing (a chat
// line) grows by.
TEST(TextHeight, LinesOfTheWrappedTextEachAsTallAsTheirLargestRun) {
  SetTextMeasure(TenEach);
  const struct {
    const char* text;
    bool wrap;
    bool rich;
    float width;
    float want;
  } cases[] = {
      {"", true, true, 100, 0},
      {"one line", true, true, 100, 20},
      {"the quick brown fox", true, true, 100, 40},     // wraps to two lines
      {"the quick brown fox", false, true, 100, 20},    // runs on past the edge
      {"the quick brown fox", true, true, 1000, 20},
      {"ab\ncd", false, true, 100, 40},                 // a break in the text is a line either way
      {"ab\n\ncd", false, true, 100, 60},              // an empty line is one of the font's size
      {"small <size=36>large</size>", false, true, 1000, 36},
      {"small <size=36>large</size>", false, false, 1000, 20},  // no markup read: one size
      {"<size=36>aaaa</size> bbbb", true, true, 40, 56},       // the large line and the plain one
      {"加载中加载中", true, true, 35, 40},
  };
  for (const auto& c : cases) {
    Text t;
    t.text = c.text;
    t.fontSize = 20;
    t.richText = c.rich;
    t.horizontalOverflow = c.wrap ? HorizontalWrapMode::Wrap : HorizontalWrapMode::Overflow;
    EXPECT_FLOAT_EQ(PreferredHeight(t, c.width), c.want) << c.text << " in " << c.width;
  }
  SetTextMeasure(nullptr);
}

TEST(TextHeight, WithoutAWindowTheWidthsAreEstimatedAndANewMeasureIsAnnounced) {
  SetTextMeasure(nullptr);
  const int before = TextMeasureGeneration();
  // Half the size a Latin character, the whole size a Chinese one.
  EXPECT_FLOAT_EQ(EstimateTextWidth(TextRun{"", {}, false, 20}, "abcd"), 40.f);
  EXPECT_FLOAT_EQ(EstimateTextWidth(TextRun{"", {}, false, 20}, "加载"), 40.f);
  EXPECT_FLOAT_EQ(EstimateTextWidth(TextRun{"", {}, false, 20}, "ğı"), 20.f);  // characters, not bytes
  Text t;
  t.text = "abcd efgh";  // 90 wide at size 20
  t.fontSize = 20;
  t.horizontalOverflow = HorizontalWrapMode::Wrap;
  EXPECT_FLOAT_EQ(PreferredHeight(t, 100), 20.f);
  EXPECT_FLOAT_EQ(PreferredHeight(t, 60), 40.f);
  SetTextMeasure(TenEach);
  EXPECT_NE(TextMeasureGeneration(), before);
  EXPECT_FLOAT_EQ(PreferredHeight(t, 60), 40.f);
  EXPECT_FLOAT_EQ(PreferredHeight(t, 100), 20.f);
  SetTextMeasure(nullptr);
}

}  // namespace
