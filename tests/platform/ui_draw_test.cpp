// Drawing and input routing of the widgets, with an ImGui context and no window: the draw data is
// read back, the pointer and typing go in through ImGuiIO as the window's backend puts them there.
#include "platform/ui_draw.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <functional>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"

using namespace vn;

namespace {

// Each test gets a new ImGui context, an engine and one root canvas. A test builds widgets, sets
// fields of ImGuiIO, calls Frame, then reads LastRect, the widgets' state or the vertices. Pointer
// position and held buttons stay as set until the test changes them. The members are public
// because the setup lambdas of the click test reach them through a UiDrawTest reference.
class UiDrawTest : public ::testing::Test {
 public:
  void SetUp() override {
    ctx_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // No settings file is read or written, so window state cannot carry over from one run to the
    // next.
    io.IniFilename = nullptr;
    // At this size one canvas unit is one pixel, so sizes given to the widgets can be compared
    // directly with screen coordinates.
    io.DisplaySize = ImVec2(1920, 1080);
    // No backend measures time here, and ImGui needs a positive step for every frame after the
    // first.
    io.DeltaTime = 1.f / 60.f;
    // KeyMap holds indices into KeysDown, so PressKey must be given the same numbers for ImGui to
    // recognise the keys.
    io.KeyMap[ImGuiKey_Backspace] = kBackspace;
    io.KeyMap[ImGuiKey_Enter] = kEnter;
    // The drawing functions are free functions that remember things between frames, such as the
    // last rectangles. Resetting before and after each test keeps one test's widgets out of the
    // next.
    ui_draw::Reset();
    canvas = engine.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
  }
  // The reset comes while the context still exists. The engine and its widgets go later, with the
  // fixture's members.
  void TearDown() override {
    ui_draw::Reset();
    ImGui::DestroyContext(ctx_);
  }

  // The built-in font unless a test loaded another before its first frame.
  void BuildAtlas() {
    ImGuiIO& io = ImGui::GetIO();
    if (io.Fonts->Fonts.empty()) io.Fonts->AddFontDefault();
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    // Asking for the pixels builds the atlas, which ImGui requires before a frame starts. The
    // pixels themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    // Stands in for an uploaded texture. It differs from the 42 that the image test hands out, so
    // font and sprite draw commands can be told apart.
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(1)));
  }

  // NewFrame takes in the input set beforehand, DrawFrame lays out and draws the widgets, and
  // Render makes the draw data readable. A change to a widget or to ImGuiIO therefore shows only
  // after the next call.
  void Frame() {
    // Built at the first frame and not in SetUp, so that a test can still load its own font.
    if (!ImGui::GetIO().Fonts->IsBuilt()) BuildAtlas();
    ImGui::NewFrame();
    ui_draw::DrawFrame(engine);
    ImGui::Render();
  }

  // Pointer down at `p` for one frame, up the next: a click as the window's backend reports it.
  void ClickAt(Vec2 p) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(p.x, p.y);
    io.MouseDown[0] = true;
    // Press and release need a frame each: ImGui finds them by comparing the button with the
    // previous frame, and both changes within one frame would go unseen.
    Frame();
    io.MouseDown[0] = false;
    Frame();
  }

  void Type(const char* utf8) {
    // The characters wait in ImGui's queue and are offered to the widgets in the next frame only.
    ImGui::GetIO().AddInputCharactersUTF8(utf8);
    Frame();
  }

  void PressKey(int key) {
    ImGuiIO& io = ImGui::GetIO();
    // The key is let go again in a second frame, so pressing the same key later counts as a new
    // press.
    io.KeysDown[key] = true;
    Frame();
    io.KeysDown[key] = false;
    Frame();
  }

  // Anchors are fractions of the parent's rectangle with y pointing up, while screen rectangles
  // have y pointing down. A 200 x 100 widget anchored and pivoted at {0, 1} with offset {10, -20}
  // covers pixels 10..210 by 20..120.
  GameObject* Widget(const char* name, GameObject* parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 size,
                     Vec2 anchored) {
    GameObject* go = engine.CreateObject(name);
    go->transform().SetParent(&parent->transform(), false);
    auto* rt = go->AddComponent<RectTransform>();
    rt->anchorMin = anchorMin;
    rt->anchorMax = anchorMax;
    rt->pivot = pivot;
    // Added to the span between the anchors: with both on one point it is the size itself, while
    // -40 across a full width of 1920 leaves 1880.
    rt->sizeDelta = size;
    rt->SetAnchoredPosition(anchored);
    return go;
  }
  // With the default size and the starting screen this covers pixels 860..1060 by 490..590, which
  // the pointer positions in the tests rely on.
  GameObject* Centred(const char* name, Vec2 size = {200, 100}) {
    return Widget(name, canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, size, {0, 0});
  }

  // Every vertex of the last frame's draw data.
  static std::vector<ImDrawVert> Vertices() {
    std::vector<ImDrawVert> out;
    ImDrawData* d = ImGui::GetDrawData();
    // There is no draw data until a frame has been rendered.
    if (!d) return out;
    for (int i = 0; i < d->CmdListsCount; ++i)
      for (const ImDrawVert& v : d->CmdLists[i]->VtxBuffer) out.push_back(v);
    return out;
  }
  static size_t CountColour(ImU32 col) {
    size_t n = 0;
    // Counts exact matches of the packed colour, so a vertex with any other tint or alpha is left
    // out. A plain filled rectangle gives four.
    for (const ImDrawVert& v : Vertices()) n += v.col == col;
    return n;
  }

  static constexpr int kBackspace = 8, kEnter = 13;
  ImGuiContext* ctx_ = nullptr;
  Engine engine;
  // Belongs to the engine. A test that destroys the canvas must set this again before calling
  // Centred.
  GameObject* canvas = nullptr;
};

void ExpectRect(const std::optional<ui_draw::ScreenRect>& r, Vec2 min, Vec2 max, const std::string& what) {
  // A widget that was not laid out has no rectangle. The assertion leaves only this helper, so the
  // calling test goes on with its next check.
  ASSERT_TRUE(r.has_value()) << what;
  EXPECT_NEAR(r->min.x, min.x, 0.01f) << what;
  EXPECT_NEAR(r->min.y, min.y, 0.01f) << what;
  EXPECT_NEAR(r->max.x, max.x, 0.01f) << what;
  EXPECT_NEAR(r->max.y, max.y, 0.01f) << what;
}

TEST_F(UiDrawTest, AnchoredAndStretchedRectanglesFollowTheScreenSize) {
  GameObject* centre = Centred("Centre");
  GameObject* topLeft = Widget("TopLeft", canvas, {0, 1}, {0, 1}, {0, 1}, {200, 100}, {10, -20});
  // Stretched across the bottom: 1920 - 40 = 1880 wide, so x runs 20..1900, and 80 high standing
  // 10 above the edge, so y runs 990..1070.
  GameObject* bottomBar = Widget("BottomBar", canvas, {0, 0}, {1, 0}, {0.5f, 0}, {-40, 80}, {0, 10});
  GameObject* inset = Widget("Inset", canvas, {0, 0}, {1, 1}, {0.5f, 0.5f}, {-100, -100}, {0, 0});
  GameObject* corner = Widget("Corner", inset, {1, 1}, {1, 1}, {1, 1}, {100, 50}, {0, 0});
  // A plain group object fills its parent; its children lay out in the parent's rectangle.
  GameObject* group = engine.CreateObject("Group");
  group->transform().SetParent(&inset->transform(), false);
  // Offset by 5 from the lower left corner of the inset, which is at pixel (50, 1030). That puts
  // it at x 55..85 and y 995..1025.
  GameObject* inGroup = Widget("InGroup", group, {0, 0}, {0, 0}, {0, 0}, {30, 30}, {5, 5});

  struct Want {
    GameObject* go;
    Vec2 min, max;
  };
  const struct {
    const char* what;
    Vec2 screen;
    // At 1 the height alone sets the scale: 1080 / 1080 = 1 on the wide screen, where the width
    // would have given 2560 / 1920.
    float match;
    std::vector<Want> want;
  } cases[] = {
      {"reference size", {1920, 1080}, 0.f,
       {{centre, {860, 490}, {1060, 590}},
        {topLeft, {10, 20}, {210, 120}},
        {bottomBar, {20, 990}, {1900, 1070}},
        {inset, {50, 50}, {1870, 1030}},
        {corner, {1770, 50}, {1870, 100}},
        {inGroup, {55, 995}, {85, 1025}}}},
      {"half size: everything scales by one half", {960, 540}, 0.f,
       {{centre, {430, 245}, {530, 295}},
        {topLeft, {5, 10}, {105, 60}},
        {bottomBar, {10, 495}, {950, 535}},
        {inset, {25, 25}, {935, 515}},
        {corner, {885, 25}, {935, 50}},
        {inGroup, {27.5f, 497.5f}, {42.5f, 512.5f}}}},
      {"wider screen matched on height: scale 1, stretched widgets widen", {2560, 1080}, 1.f,
       {{centre, {1180, 490}, {1380, 590}},
        {topLeft, {10, 20}, {210, 120}},
        {bottomBar, {20, 990}, {2540, 1070}},
        {corner, {2410, 50}, {2510, 100}}}},
  };
  // The same widgets serve all the cases, so the new screen size has to take effect in the very
  // next frame.
  for (auto& c : cases) {
    ImGui::GetIO().DisplaySize = ImVec2(c.screen.x, c.screen.y);
    canvas->GetComponent<Canvas>()->matchWidthOrHeight = c.match;
    Frame();
    for (auto& w : c.want) ExpectRect(ui_draw::LastRect(*w.go), w.min, w.max, std::string(c.what) + ": " + w.go->name);
  }
}

TEST_F(UiDrawTest, AClickReachesOnlyAVisibleInteractableButtonUnderThePointer) {
  const struct {
    const char* what;
    // Runs after the listener is attached and before the first frame, so each case changes one
    // thing about an otherwise clickable button.
    std::function<void(GameObject& button, UiDrawTest& t)> setup;
    // The button is 200 wide, so 101 to the right of its centre is one pixel past its edge.
    Vec2 offset;  // from the button's centre, in pixels
    int wantClicks;
  } cases[] = {
      {"at its centre", [](GameObject&, UiDrawTest&) {}, {0, 0}, 1},
      {"just outside its rectangle", [](GameObject&, UiDrawTest&) {}, {101, 0}, 0},
      {"hidden", [](GameObject& b, UiDrawTest&) { b.SetActive(false); }, {0, 0}, 0},
      {"its parent hidden", [](GameObject& b, UiDrawTest&) { b.transform().parent()->gameObject().SetActive(false); },
       {0, 0}, 0},
      {"disabled", [](GameObject& b, UiDrawTest&) { b.GetComponent<Button>()->interactable = false; }, {0, 0}, 0},
      {"component turned off", [](GameObject& b, UiDrawTest&) { b.GetComponent<Button>()->SetEnabled(false); },
       {0, 0}, 0},
      {"covered by a panel drawn after it",
       [](GameObject&, UiDrawTest& t) { t.Centred("Cover", {400, 400})->AddComponent<Panel>(); }, {0, 0}, 0},
      {"under a panel that lets clicks through",
       [](GameObject&, UiDrawTest& t) { t.Centred("Glass", {400, 400})->AddComponent<Panel>()->blocksClicks = false; },
       {0, 0}, 1},
  };
  for (auto& c : cases) {
    engine.Destroy(canvas);
    // Without this frame the old canvas would still be in the scene, and its button or cover could
    // take the next case's click.
    engine.Run(1, 0.02f);  // destruction lands at the end of a frame
    canvas = engine.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    // A parent between canvas and button, so that one case can hide the parent without touching
    // the canvas.
    GameObject* holder = Centred("Holder", {600, 600});
    GameObject* go = Widget("Retry", holder, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 100}, {0, 0});
    auto* button = go->AddComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    c.setup(*go, *this);
    // Lays the widgets out once before the pointer arrives.
    Frame();
    ClickAt(Vec2(960, 540) + c.offset);
    EXPECT_EQ(clicks, c.wantClicks) << c.what;
  }
}

TEST_F(UiDrawTest, APressThatIsReleasedOffTheButtonIsNoClick) {
  auto* button = Centred("Retry")->AddComponent<Button>();
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(960, 540);
  io.MouseDown[0] = true;
  Frame();
  EXPECT_TRUE(ui_draw::WantsMouse());
  // The press shows in the button's state at once, but the click waits for the release.
  EXPECT_EQ(button->state(), Button::State::Pressed);
  io.MousePos = ImVec2(10, 10);
  // The pointer leaves while the button is still held, so the release that follows lands on empty
  // screen.
  Frame();
  io.MouseDown[0] = false;
  Frame();
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(ui_draw::WantsMouse());
}

// The window asks, as a press comes in, whether the UI takes it: measured where the press is, so a
// press that comes with the pointer's arrival over a button is the button's (and its release too),
// though the pointer was elsewhere at the last frame.
TEST_F(UiDrawTest, APressIsTheUisWhereItLandsEvenAsThePointerArrives) {
  GameObject* retry = Centred("Retry", {200, 100});
  retry->AddComponent<Button>();
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(10, 10);
  // Gives the button its rectangle while the pointer is far from it.
  Frame();
  EXPECT_FALSE(ui_draw::WantsMouse());
  const struct {
    Vec2 at;
    // The second point is 5 pixels inside the right and bottom edges, at 1060 and 590; the third
    // is 5 pixels beyond the right edge.
    bool want;
  } cases[] = {{{960, 540}, true}, {{1055, 585}, true}, {{1065, 540}, false}, {{10, 10}, false}};
  // No frame runs in between: the answers come from the rectangles of the last one and from the
  // given point, not from the pointer in ImGuiIO.
  for (const auto& c : cases) EXPECT_EQ(ui_draw::WantsMouseAt(c.at), c.want) << c.at.x << ", " << c.at.y;
  // Hidden, it takes nothing from the next frame on.
  retry->SetActive(false);
  Frame();
  EXPECT_FALSE(ui_draw::WantsMouseAt({960, 540}));
}

TEST_F(UiDrawTest, TypedTurkishAndChineseReachTheFocusedField) {
  auto* field = Centred("Nick", {400, 60})->AddComponent<InputField>();
  std::vector<std::string> ended;
  field->onEndEdit.AddListener([&](const std::string& t) { ended.push_back(t); });

  // Text typed without a focus is dropped, not held back for the field that gets the focus next.
  Type("ignored");  // nothing has the focus yet
  EXPECT_EQ(field->text, "");
  ClickAt({960, 540});
  ASSERT_TRUE(field->isFocused());
  EXPECT_TRUE(ui_draw::WantsKeyboard());
  Type("ğüşiöç");
  EXPECT_EQ(field->text, "ğüşiöç");
  Type("你好");
  EXPECT_EQ(field->text, "ğüşiöç你好");
  // One backspace takes off a whole character, here three bytes of UTF-8. Removing a single byte
  // would leave broken text.
  PressKey(kBackspace);
  EXPECT_EQ(field->text, "ğüşiöç你");
  PressKey(kEnter);
  EXPECT_FALSE(field->isFocused());
  EXPECT_FALSE(ui_draw::WantsKeyboard());
  // The edit ends once, with the final text, and no event is sent for the keystrokes before.
  EXPECT_EQ(ended, std::vector<std::string>{"ğüşiöç你"});
  Type("x");
  EXPECT_EQ(field->text, "ğüşiöç你");

  // A click elsewhere also ends the edit; the limit counts characters, not bytes.
  field->text.clear();
  // The four letters that get through take seven bytes, so a limit counted in bytes would cut the
  // text sooner.
  field->characterLimit = 4;
  ClickAt({960, 540});
  Type("ğüşiöç");
  EXPECT_EQ(field->text, "ğüşi");
  ClickAt({10, 10});
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(ended.back(), "ğüşi");
}

TEST_F(UiDrawTest, ASliderFollowsTheDraggedPointer) {
  auto* slider = Centred("Volume", {200, 20})->AddComponent<Slider>();
  slider->maxValue = 10;
  slider->wholeNumbers = true;
  std::vector<float> seen;
  slider->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
  ImGuiIO& io = ImGui::GetIO();
  // The slider spans x 860..1060, so this is 150 / 200 of the way, and 0.75 of 10 is 7.5.
  io.MousePos = ImVec2(860 + 150, 540);  // three quarters along
  io.MouseDown[0] = true;
  Frame();
  EXPECT_FLOAT_EQ(slider->value(), 8);  // 7.5 rounds to 8
  io.MousePos = ImVec2(2000, 900);       // dragged past its end, and off it
  // While held, the slider keeps following a pointer that has left it, and the value stops at the
  // maximum.
  Frame();
  EXPECT_FLOAT_EQ(slider->value(), 10);
  io.MouseDown[0] = false;
  Frame();
  io.MousePos = ImVec2(860, 540);  // not held: no change
  Frame();
  // Two events in all: neither the release nor the later move without a button reports anything.
  EXPECT_EQ(seen, (std::vector<float>{8, 10}));
}

TEST_F(UiDrawTest, TheWheelScrollsTheContentUnderThePointer) {
  GameObject* view = Centred("List", {400, 200});
  auto* scroll = view->AddComponent<ScrollRect>();
  // As wide as the view, pinned to its top and 500 high in a view of 200, which leaves 300 to
  // scroll.
  GameObject* content = Widget("Content", view, {0, 1}, {1, 1}, {0.5f, 1}, {0, 500}, {0, 0});
  scroll->content = content->GetComponent<RectTransform>();
  GameObject* row = Widget("Row", content, {0, 1}, {1, 1}, {0.5f, 1}, {0, 50}, {0, 0});
  Frame();
  ExpectRect(ui_draw::LastRect(*row), {760, 440}, {1160, 490}, "before scrolling");
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(960, 540);
  io.MouseWheel = -2;  // down two steps: the content moves up 60
  Frame();
  io.MouseWheel = 0;
  // A further frame with the wheel at rest, so the rectangles read below are laid out with the new
  // scroll position.
  Frame();
  ExpectRect(ui_draw::LastRect(*row), {760, 380}, {1160, 430}, "after two steps");
  // Scrolling stops at 300, so the content's top goes from 440 to 440 - 300 = 140 and its bottom
  // rests at 640.
  io.MouseWheel = -100;  // far past the end: the content's bottom stops at the view's bottom
  Frame();
  io.MouseWheel = 0;
  Frame();
  ExpectRect(ui_draw::LastRect(*content), {760, 140}, {1160, 640}, "at the end");
}

TEST_F(UiDrawTest, RichTextColoursAndMalformedTagsDrawAsWritten) {
  GameObject* go = Centred("Label", {800, 100});
  auto* text = go->AddComponent<Text>();
  text->color = Color{1, 1, 1, 1};
  const ImU32 red = IM_COL32(255, 0, 0, 255), white = IM_COL32(255, 255, 255, 255);

  // Draws one frame with the given text and returns its vertex count. Colour counts refer to the
  // latest call, so they have to be read before the next one.
  const auto drawn = [&](const std::string& s, bool rich) {
    text->text = s;
    text->richText = rich;
    Frame();
    return Vertices().size();
  };

  drawn("<color=#ff0000>red</color>", true);
  EXPECT_GT(CountColour(red), 0u);
  EXPECT_EQ(CountColour(white), 0u);
  // Only the three letters are drawn: as many vertices as the plain word.
  EXPECT_EQ(drawn("<color=#ff0000>red</color>", true), drawn("red", false));

  // A tag left open, an unknown name, a close without an open, a bad colour, a zero size and a
  // mismatched close: each must stay visible as typed.
  for (const char* literal : {"<color=#ff0000>x", "<script>", "x</color>", "<b>bold", "<color=#zzzzzz>x</color>",
                              "<size=0>x</size>", "<color=#ff0000>x</b>"}) {
    const size_t rich = drawn(literal, true);
    EXPECT_EQ(CountColour(red), 0u) << literal;
    EXPECT_GT(rich, 0u) << literal;
    // An equal vertex count means no character of the tag was swallowed. This call replaces the
    // draw data, which is why the red count comes first.
    EXPECT_EQ(rich, drawn(literal, false)) << literal;
  }
  // Outside text in rich text: escaped, its tags are letters.
  const std::string nick = "<color=#ff0000>me</color>";
  // The outer tag still works as a tag; only the inserted name is taken literally, so a player
  // cannot colour it.
  drawn("<b>" + EscapeRichText(nick) + "</b>", true);
  EXPECT_EQ(CountColour(red), 0u);
  // With rich text off, nothing is read as a tag.
  drawn("<color=#ff0000>red</color>", false);
  EXPECT_EQ(CountColour(red), 0u);
}

// The box around every vertex of the last frame.
ui_draw::ScreenRect VertexBounds() {
  // Starts inside out so that the first vertex sets both corners. If nothing was drawn it stays
  // inside out. A frame must have been rendered before the call.
  ui_draw::ScreenRect r{Vec2(1e9f), Vec2(-1e9f)};
  ImDrawData* d = ImGui::GetDrawData();
  for (int i = 0; i < d->CmdListsCount; ++i)
    for (const ImDrawVert& v : d->CmdLists[i]->VtxBuffer) {
      r.min = glm::min(r.min, Vec2(v.pos.x, v.pos.y));
      r.max = glm::max(r.max, Vec2(v.pos.x, v.pos.y));
    }
  return r;
}

TEST_F(UiDrawTest, TextSitsInItsRectangleByItsAlignmentAndTagsChangeItsSizeAndWeight) {
  GameObject* go = Centred("Label", {600, 200});  // pixels 660..1260 by 440..640
  auto* text = go->AddComponent<Text>();
  text->text = "12 km/h";
  text->fontSize = 26;  // twice the built-in font's size: its glyphs stay whole
  const struct {
    TextAnchor anchor;
    // Which edges or centre lines the text has to lie against; the flags left false are not
    // checked.
    bool left, right, top, bottom, centreX, centreY;
  } cases[] = {
      {TextAnchor::UpperLeft, true, false, true, false, false, false},
      {TextAnchor::MiddleCenter, false, false, false, false, true, true},
      {TextAnchor::LowerRight, false, true, false, true, false, false},
  };
  const float tol = 6.f;  // the glyphs' side bearings and the line's leading
  for (auto& c : cases) {
    text->alignment = c.anchor;
    Frame();
    const ui_draw::ScreenRect b = VertexBounds();
    const std::string what(EnumName(c.anchor));
    // Whatever the alignment, the text may not leave the label's rectangle.
    EXPECT_GE(b.min.x, 660 - 0.01f) << what;
    EXPECT_LE(b.max.x, 1260 + 0.01f) << what;
    EXPECT_GE(b.min.y, 440 - 0.01f) << what;
    EXPECT_LE(b.max.y, 640 + 0.01f) << what;
    if (c.left) EXPECT_NEAR(b.min.x, 660, tol) << what;
    if (c.right) EXPECT_NEAR(b.max.x, 1260, tol) << what;
    if (c.top) EXPECT_NEAR(b.min.y, 440, tol) << what;
    if (c.bottom) EXPECT_NEAR(b.max.y, 640, tol) << what;
    if (c.centreX) EXPECT_NEAR(b.center().x, 960, tol) << what;
    if (c.centreY) EXPECT_NEAR(b.center().y, 540, tol) << what;
  }
  text->alignment = TextAnchor::UpperLeft;
  // A single letter, so that the height and vertex count measured here belong to one glyph and can
  // be compared with its tagged forms.
  text->text = "H";
  Frame();
  const float plainHeight = VertexBounds().size().y;
  const size_t plainVertices = Vertices().size();
  // Twice the font size of 26 set above, so the letter must come out twice as high.
  text->text = "<size=52>H</size>";
  Frame();
  EXPECT_NEAR(VertexBounds().size().y, 2 * plainHeight, 2.f);
  text->text = "<b>H</b>";
  Frame();
  EXPECT_EQ(Vertices().size(), 2 * plainVertices);  // bold: drawn twice, a little apart
}

TEST_F(UiDrawTest, ACanvasWithAHigherSortingOrderLiesOnTop) {
  canvas->GetComponent<Canvas>()->sortingOrder = 1;
  auto* upper = Centred("Upper", {1920, 1080})->AddComponent<Button>();
  GameObject* other = engine.CreateObject("Other");  // later in the scene, but sorted below
  other->AddComponent<Canvas>();
  GameObject* lowerGo = engine.CreateObject("Lower");
  lowerGo->transform().SetParent(&other->transform(), false);
  lowerGo->AddComponent<RectTransform>()->sizeDelta = {1920, 1080};
  auto* lower = lowerGo->AddComponent<Button>();
  int up = 0, low = 0;
  upper->onClick.AddListener([&] { ++up; });
  lower->onClick.AddListener([&] { ++low; });
  // Both buttons cover this point, and only the one on the canvas with the higher order may take
  // the click.
  ClickAt({100, 100});
  EXPECT_EQ(up, 1);
  EXPECT_EQ(low, 0);
}

// Name tags: canvases standing in the world, seen by the main camera (60 degrees high, on this
// 1920 x 1080 screen 540 * sqrt(3) / d pixels a metre at d metres).
TEST_F(UiDrawTest, ASignInTheWorldFacesTheCameraShrinksWithDistanceAndHidesBehindIt) {
  // Leaves the signs as the only canvases in this scene.
  canvas->SetActive(false);
  GameObject* cam = engine.CreateObject("Eye");
  cam->tag = "MainCamera";
  cam->AddComponent<Camera>()->fieldOfView = 60.f;
  // A 100 x 50 unit sign at 1 cm a unit, tilted: it still faces the camera.
  auto sign = [&](const char* name, Vec3 at) {
    GameObject* go = engine.CreateObject(name);
    go->transform().SetPosition(at);
    // Turns the 100 x 50 units into 1 x 0.5 metres.
    go->transform().SetLocalScale(Vec3(0.01f));
    // If the sign followed this rotation it would look narrower and slanted, and the sizes checked
    // below would not come out.
    go->transform().SetRotation(Euler(Vec3(0.f, 70.f, 20.f)));
    go->AddComponent<RectTransform>()->sizeDelta = {100, 50};
    go->AddComponent<Canvas>()->renderMode = CanvasRenderMode::WorldSpace;
    GameObject* label = engine.CreateObject(std::string(name) + "Label");
    label->transform().SetParent(&go->transform(), false);
    label->AddComponent<Button>();
    return go;
  };
  GameObject* near = sign("Near", {0, 0, 5});
  GameObject* far = sign("Far", {2, 0, 10});
  GameObject* behind = sign("Behind", {0, 0, -3});
  GameObject* beyond = sign("Beyond", {0, 0, 2000});  // past the far plane (1000)
  Frame();
  // Half the screen height over the tangent of half the view angle is 540 * sqrt(3), about 935. At
  // 5 metres that leaves about 187 pixels a metre, so the near sign is about 187 x 94.
  const float ppm5 = 540.f * std::sqrt(3.f) / 5.f;
  ASSERT_TRUE(ui_draw::LastRect(*near));
  EXPECT_NEAR(ui_draw::LastRect(*near)->center().x, 960.f, 0.01f);
  EXPECT_NEAR(ui_draw::LastRect(*near)->center().y, 540.f, 0.01f);
  EXPECT_NEAR(ui_draw::LastRect(*near)->size().x, 1.f * ppm5, 0.05f);
  EXPECT_NEAR(ui_draw::LastRect(*near)->size().y, 0.5f * ppm5, 0.05f);
  ASSERT_TRUE(ui_draw::LastRect(*far));
  EXPECT_NEAR(ui_draw::LastRect(*far)->size().x, 0.5f * ppm5, 0.05f) << "twice as far, half as large";
  // At 10 metres a metre is about 93.5 pixels, so 2 metres to the right puts the centre near x
  // 1147.
  EXPECT_NEAR(ui_draw::LastRect(*far)->center().x, 960.f + 2.f * ppm5 * 0.5f, 0.05f) << "2 m to the right";
  const auto label = ui_draw::LastRect(near->transform().children()[0]->gameObject());
  ASSERT_TRUE(label) << "what the sign holds is laid out in it";
  // The label has no RectTransform of its own and so fills the sign exactly.
  EXPECT_EQ(label->min, ui_draw::LastRect(*near)->min);
  EXPECT_EQ(label->max, ui_draw::LastRect(*near)->max);
  EXPECT_FALSE(ui_draw::LastRect(*behind));
  EXPECT_FALSE(ui_draw::LastRect(*beyond));

  // A sign takes no clicks: the pointer goes to the game.
  int clicks = 0;
  near->transform().children()[0]->gameObject().GetComponent<Button>()->onClick.AddListener([&] { ++clicks; });
  ClickAt({960, 540});
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(ui_draw::WantsMouse());

  // A wall between the eye and a sign hides it; the camera's own body does not.
  GameObject* body = engine.CreateObject("Body");
  body->AddComponent<Rigidbody>()->isKinematic = true;
  // The camera sits inside this capsule, so the line to every sign starts within it and must pass
  // through.
  body->AddComponent<CapsuleCollider>();
  cam->transform().SetParent(&body->transform(), true);
  GameObject* wall = engine.CreateObject("Wall");
  // The line to the far sign at (2, 0, 10) passes x = 1.6 when z is 8, within the wall's 1.5..2.5.
  // The near sign lies straight ahead at z 5 and stays in the open.
  wall->transform().SetPosition({2, 0, 8});
  auto* brick = wall->AddComponent<BoxCollider>();
  brick->size = {1, 1, 0.2f};
  brick->ShapeChanged();
  Frame();
  EXPECT_TRUE(ui_draw::LastRect(*near)) << "in the open";
  EXPECT_FALSE(ui_draw::LastRect(*far)) << "behind the wall";
  brick->isTrigger = true;
  brick->ShapeChanged();
  Frame();
  EXPECT_TRUE(ui_draw::LastRect(*far)) << "a trigger is no wall";

  // Turned round, the camera sees what was behind it.
  cam->transform().SetRotation(Euler(Vec3(0.f, 180.f, 0.f)));
  Frame();
  EXPECT_FALSE(ui_draw::LastRect(*near));
  ASSERT_TRUE(ui_draw::LastRect(*behind));
  EXPECT_NEAR(ui_draw::LastRect(*behind)->center().x, 960.f, 0.05f);
}

TEST_F(UiDrawTest, HiddenWidgetsEmitNoVertices) {
  GameObject* go = Centred("Label");
  go->AddComponent<Text>()->text = "12 km/h";
  Frame();
  // Without something drawn first, the zeros below would prove nothing.
  ASSERT_GT(Vertices().size(), 0u);
  go->SetActive(false);
  Frame();
  EXPECT_EQ(Vertices().size(), 0u);
  go->SetActive(true);
  // The object, the component and the canvas are switched off in turn, and each is switched on
  // again before the next, so each must hide the text by itself.
  go->GetComponent<Text>()->SetEnabled(false);
  Frame();
  EXPECT_EQ(Vertices().size(), 0u);
  go->GetComponent<Text>()->SetEnabled(true);
  canvas->GetComponent<Canvas>()->SetEnabled(false);
  Frame();
  EXPECT_EQ(Vertices().size(), 0u);
}

TEST_F(UiDrawTest, ImagesDrawTheRenderersTextureOrTheirColour) {
  GameObject* go = Centred("Icon");
  auto* image = go->AddComponent<Image>();
  image->sprite = "silver1";
  image->color = Color{0, 0, 1, 1};
  // The number returned is used as the texture, and 0 means there is no picture by that name.
  ui_draw::SetSpriteLookup([](std::string_view name) -> std::uint64_t { return name == "silver1" ? 42 : 0; });
  Frame();
  ImDrawData* d = ImGui::GetDrawData();
  bool textured = false;
  for (int i = 0; i < d->CmdListsCount; ++i)
    for (const ImDrawCmd& cmd : d->CmdLists[i]->CmdBuffer)
      textured |= cmd.TextureId == reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(42));
  EXPECT_TRUE(textured);
  // One quad carries the image's own colour, so the picture is tinted by it.
  EXPECT_EQ(CountColour(IM_COL32(0, 0, 255, 255)), 4u);
  // No picture by that name: a rectangle of the colour, tinted grey by a disabled button.
  image->sprite = "unknown";
  go->AddComponent<Button>()->interactable = false;
  Frame();
  const Color grey = go->GetComponent<Button>()->disabledColor;
  // The image's blue multiplied by the disabled colour: red and green stay 0, and blue and alpha
  // take the disabled colour's values.
  EXPECT_EQ(CountColour(ImGui::ColorConvertFloat4ToU32(ImVec4(0, 0, grey.b, grey.a))), 4u);
  // Takes the lookup out again, so later tests do not get texture 42 for this sprite.
  ui_draw::SetSpriteLookup(nullptr);
}

TEST(UiFont, TheGameFontHoldsTurkishAndTheGamesChineseAndFallsBackWhenMissing) {
  ImGuiContext* ctx = ImGui::CreateContext();
  if (std::filesystem::exists(ui_draw::kFontPath)) {
    // The last argument names extra characters to load. The glyphs are checked only after
    // BuildFontAtlas has made them.
    EXPECT_TRUE(ui_draw::LoadFonts(ui_draw::kFontPath, ui_draw::kFontPixelSize, "你好"));
    const ui_draw::FontInfo info = ui_draw::BuildFontAtlas();
    EXPECT_TRUE(info.gameFont);
    ImFont* font = ImGui::GetIO().FontDefault;
    ASSERT_NE(font, nullptr);
    // This lookup returns null for a missing character, where the ordinary one would return a
    // substitute glyph and hide the gap.
    for (ImWchar c : {u'ğ', u'Ş', u'ı', u'İ', u'加', u'载', u'中', u'你', u'好', u'…'})
      EXPECT_NE(font->FindGlyphNoFallback(c), nullptr) << static_cast<int>(c);
  } else {
    ADD_FAILURE() << ui_draw::kFontPath << " is missing: scripts/setup installs it";
  }
  ImGui::DestroyContext(ctx);

  // A new context has an empty atlas, so the font loaded above cannot stand in for the missing
  // one.
  ctx = ImGui::CreateContext();
  {
    log::Capture cap;
    EXPECT_FALSE(ui_draw::LoadFonts("/nonexistent/font.ttc"));
    EXPECT_FALSE(ui_draw::LoadFonts("/nonexistent/font.ttc"));
    // Two failed loads of the same path leave one log entry.
    EXPECT_EQ(cap.Count("/nonexistent/font.ttc"), 1u);
    const ui_draw::FontInfo info = ui_draw::BuildFontAtlas();
    EXPECT_FALSE(info.gameFont);
    // With no game font the atlas must still hold glyphs, so text can be drawn.
    EXPECT_GT(info.glyphs, 0);
  }
  ImGui::DestroyContext(ctx);
}

}  // namespace
