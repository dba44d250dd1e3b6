// Widget rectangles: where a rectangle sits in its parent's, from anchors and pivots.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/ui.h"

using namespace vn;

namespace {

// An anchored position is counted from the anchor point, a local position from the parent's pivot.
// The parent is 800x600 with its pivot in the middle, so it spans -400 to 400 by -300 to 300.
// Bottom-left anchors with (50, 40) give (-400 + 50, -300 + 40) = (-350, -260). Where the anchors
// differ the size stretches: 800 wide with a sizeDelta of -40 is 760, and with the pivot at the
// left edge x is -400 + 20 = -380.
TEST(RectTransformLayout, AnchoredPositionIsMeasuredFromTheAnchorsInTheParent) {
  Engine engine;
  GameObject* canvas = engine.CreateObject("Canvas");
  auto* parent = canvas->AddComponent<RectTransform>();
  parent->sizeDelta = {800, 600};
  parent->pivot = {0.5f, 0.5f};
  GameObject* go = engine.CreateObject("Knob");
  go->transform().SetParent(&canvas->transform(), false);
  auto* rt = go->AddComponent<RectTransform>();

  const struct {
    const char* what;
    Vec2 anchorMin, anchorMax, pivot, sizeDelta;
    Vec2 anchored;
    Vec2 wantLocal, wantSize;
  } cases[] = {
      {"centre anchors", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}, {30, -20}, {30, -20}, {100, 100}},
      {"bottom-left corner", {0, 0}, {0, 0}, {0.5f, 0.5f}, {100, 100}, {50, 40}, {-350, -260}, {100, 100}},
      {"top-right corner", {1, 1}, {1, 1}, {0, 0}, {10, 10}, {-5, -5}, {395, 295}, {10, 10}},
      {"stretched across, pivot left", {0, 0.5f}, {1, 0.5f}, {0, 0.5f}, {-40, 50}, {20, 0}, {-380, 0}, {760, 50}},
  };
  // The same rectangle serves each case, so all four layout fields are set anew. The position
  // comes last because converting it to a local one depends on them.
  for (auto& c : cases) {
    rt->anchorMin = c.anchorMin;
    rt->anchorMax = c.anchorMax;
    rt->pivot = c.pivot;
    rt->sizeDelta = c.sizeDelta;
    rt->SetAnchoredPosition(c.anchored);
    EXPECT_EQ(Vec2(rt->localPosition()), c.wantLocal) << c.what;
    // Reading the anchored position back checks the reverse conversion, from local to anchored.
    EXPECT_EQ(rt->anchoredPosition(), c.anchored) << c.what;
    EXPECT_EQ(rt->size(), c.wantSize) << c.what;
  }
  // At the top of a canvas there is no parent rectangle: anchored and local positions agree.
  rt->SetLocalPosition({7, 8, 3});
  go->transform().SetParent(nullptr, false);
  EXPECT_EQ(rt->parentRect(), nullptr);
  EXPECT_EQ(rt->anchoredPosition(), Vec2(7, 8));
  // An anchored position has two coordinates, so z keeps the 3 set above.
  rt->SetAnchoredPosition({1, 2});
  EXPECT_EQ(rt->localPosition(), Vec3(1, 2, 3));
}

}  // namespace

// Rich text: tags pair like brackets; what does not pair, or is not a tag the game knows, is text.
namespace {

// Expected runs list text, colour, bold and size. In "<b><color=#ff0000>x</b></color>" the "</b>"
// meets an open colour tag, so it is text; "</color>" then closes the colour, and "<b>" is left
// without a partner and is text too. Entities are decoded once: "&amp;lt;" becomes "&lt;", not
// "<", and a lone "&" stays.
TEST(RichText, TagsPairLikeBracketsAndEverythingElseStaysText) {
  const Color w{1, 1, 1, 1}, red{1, 0, 0, 1};
  // The last two digits of "#00ff0080" are the alpha: 80 in hex is 128 of 255.
  const Color half{0, 1, 0, 128.f / 255.f};
  const struct {
    const char* markup;
    std::vector<TextRun> want;
  } cases[] = {
      {"plain", {{"plain", w, false, 14}}},
      {"<color=#ff0000>red</color>", {{"red", red, false, 14}}},
      {"a<color=red>b</color>c", {{"a", w, false, 14}, {"b", red, false, 14}, {"c", w, false, 14}}},
      {"<color=#00ff0080>g</color>", {{"g", half, false, 14}}},
      {"<b>x</b><size=30>y</size>", {{"x", w, true, 14}, {"y", w, false, 30}}},
      {"<b><color=#ff0000>x</color></b>", {{"x", red, true, 14}}},
      {"<color=#ff0000>x", {{"<color=#ff0000>x", w, false, 14}}},
      {"x</color>", {{"x</color>", w, false, 14}}},
      {"<script>alert</script>", {{"<script>alert</script>", w, false, 14}}},
      {"<color=#ff0000>x</b>", {{"<color=#ff0000>x</b>", w, false, 14}}},
      {"<b><color=#ff0000>x</b></color>", {{"<b>", w, false, 14}, {"x</b>", red, false, 14}}},
      {"<color=#ff00>x</color>", {{"<color=#ff00>x</color>", w, false, 14}}},
      {"<size=abc>x</size>", {{"<size=abc>x</size>", w, false, 14}}},
      {"a < b > c", {{"a < b > c", w, false, 14}}},
      {"&lt;b>x&lt;/b> &amp;lt; &", {{"<b>x</b> &lt; &", w, false, 14}}},
      {"", {}},
  };
  // Whole lists are compared, so the division into runs counts as well: an unpaired tag joins the
  // text after it in one run, and empty markup gives no run, not an empty one.
  for (auto& c : cases) EXPECT_EQ(ParseRichText(c.markup, w, 14), c.want) << c.markup;
}

// Text from outside is placed inside a bold tag and must come back as one bold run. Unescaped,
// "</b>" would close the tag early and "&lt;" would be read as "<", so the ampersand needs
// escaping as well as the bracket.
TEST(RichText, EscapedOutsideTextReadsBackAsWritten) {
  const Color w{1, 1, 1, 1};
  for (const char* outside : {"<color=#ff0000>me</color>", "</b>", "&lt;", "a & b", "<b", "ğüş 你好"}) {
    const auto runs = ParseRichText("<b>" + EscapeRichText(outside) + "</b>", w, 14);
    // Stops the test here if the count is wrong, because the lines below index the first run.
    ASSERT_EQ(runs.size(), 1u) << outside;
    EXPECT_EQ(runs[0].text, outside);
    EXPECT_TRUE(runs[0].bold);
  }
}

// Typed text is filtered character by character. After "a", the byte ff is dropped, c3 is dropped
// because the "(" behind it cannot continue it, and the "(" itself stays; the line break and 7f go
// as controls, leaving "a(bc". An integer takes a minus at the start alone, a decimal a single
// point. A limit of 0 means no limit.
TEST(InputFieldModel, TypingKeepsTheLimitTheContentTypeAndWholeCharacters) {
  Engine engine;
  auto* f = engine.CreateObject("Field")->AddComponent<InputField>();
  std::vector<std::string> changes;
  f->onValueChanged.AddListener([&](const std::string& t) { changes.push_back(t); });
  EXPECT_EQ(f->Type("a"), 0);  // no focus
  f->ActivateInputField();
  const struct {
    const char* what;
    InputContentType type;
    int limit;
    const char* typed;
    const char* want;
  } cases[] = {
      {"Turkish", InputContentType::Standard, 0, "ğüşiöçĞÜŞİÖÇı", "ğüşiöçĞÜŞİÖÇı"},
      {"limit in characters", InputContentType::Standard, 3, "你好世界", "你好世"},
      {"malformed bytes and controls dropped", InputContentType::Standard, 0, "a\xff\xc3\x28" "b\n\x7f" "c", "a(bc"},
      {"a cut sequence at the end", InputContentType::Standard, 0, "x\xe4\xbd", "x"},
      {"integer", InputContentType::IntegerNumber, 0, "-12a3-", "-123"},
      {"decimal", InputContentType::DecimalNumber, 0, "1.5.2", "1.52"},
  };
  // The field keeps its focus through the cases; text is emptied directly so that each starts from
  // nothing.
  for (auto& c : cases) {
    f->text.clear();
    f->contentType = c.type;
    f->characterLimit = c.limit;
    f->Type(c.typed);
    EXPECT_EQ(f->text, c.want) << c.what;
  }
  f->contentType = InputContentType::Password;
  f->text = "ğüş";
  // One star for each character: "ğüş" is six bytes but three stars.
  EXPECT_EQ(f->DisplayText(), "***");
  // Drops the reports of the typing above, so that what follows is the Backspace alone.
  changes.clear();
  f->Backspace();
  // Both bytes of the last character go together; removing one would leave malformed text.
  EXPECT_EQ(f->text, "ğü");
  EXPECT_EQ(changes, std::vector<std::string>{"ğü"});
  // Hiding the field ends the edit.
  std::string ended = "none";
  // "none" stands until the handler runs, which tells a missing call from a call with some text.
  f->onEndEdit.AddListener([&](const std::string& t) { ended = t; });
  f->gameObject().SetActive(false);
  EXPECT_FALSE(f->isFocused());
  EXPECT_EQ(ended, "ğü");
}

TEST(SliderModel, ValuesAreClampedRoundedAndReportedOnChange) {
  Engine engine;
  auto* s = engine.CreateObject("Slider")->AddComponent<Slider>();
  s->minValue = 2;
  s->maxValue = 6;
  std::vector<float> seen;
  s->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
  s->SetValue(10);
  s->SetValue(10);  // no change, no report
  s->SetNormalizedValue(0.5f);
  s->wholeNumbers = true;
  s->SetValue(3.4f);
  s->SetValueWithoutNotify(5);
  EXPECT_EQ(seen, (std::vector<float>{6, 4, 3}));
  EXPECT_FLOAT_EQ(s->value(), 5);
  EXPECT_FLOAT_EQ(s->normalizedValue(), 0.75f);
}

// The canvas keeps its default reference resolution, and the wanted scales rest on that being
// 1920x1080: 2560 / 1920 is 4/3 by width, 1080 / 1080 is 1 by height. The blend is geometric:
// ratios of 2 and 0.5 matched halfway give 1, where a plain average would give 1.25.
TEST(CanvasScale, FollowsWidthHeightOrABlend) {
  Engine engine;
  auto* c = engine.CreateObject("Canvas")->AddComponent<Canvas>();
  const struct {
    float match;
    Vec2 screen;
    float want;
  } cases[] = {
      {0.f, {1920, 1080}, 1.f}, {0.f, {960, 540}, 0.5f}, {1.f, {2560, 1080}, 1.f},
      {0.f, {2560, 1080}, 4.f / 3.f}, {0.5f, {3840, 540}, 1.f},  // twice as wide, half as high
  };
  for (auto& k : cases) {
    c->matchWidthOrHeight = k.match;
    EXPECT_NEAR(c->ScaleFor(k.screen), k.want, 1e-5f) << k.match << " " << k.screen.x << "x" << k.screen.y;
  }
}

// Of four clicks two run handlers: the first runs both, the third the remaining one after the
// removal. The clicks while disabled and while hidden return false and run nothing, hence 1 and 2
// at the end.
TEST(ButtonModel, HandlersRunOnlyWhileInteractableAndCanBeRemoved) {
  Engine engine;
  auto* b = engine.CreateObject("Btn")->AddComponent<Button>();
  int a = 0, c = 0;
  // The id is kept because a listener is removed by it.
  const int ida = b->onClick.AddListener([&] { ++a; });
  b->onClick.AddListener([&] { ++c; });
  EXPECT_TRUE(b->Click());
  b->interactable = false;
  EXPECT_FALSE(b->Click());
  EXPECT_EQ(b->tint().a, b->disabledColor.a);
  b->interactable = true;
  EXPECT_TRUE(b->onClick.RemoveListener(ida));
  b->Click();
  b->gameObject().SetActive(false);
  EXPECT_FALSE(b->Click());
  EXPECT_EQ(a, 1);
  EXPECT_EQ(c, 2);
}

TEST(UiSceneDocument, WidgetsCarryTheirFields) {
  Engine engine;
  // Starts before the load so that, if the document is refused, the assertion below can print the
  // last logged message as the reason.
  log::Capture cap;
  Scene* s = engine.scenes().LoadSceneFromJson("menu", R"({ "objects": [ { "name": "UI", "components": [
      { "type": "Canvas", "referenceResolution": [1280, 720], "matchWidthOrHeight": 1 } ], "children": [
      { "name": "Play", "components": [ { "type": "RectTransform", "sizeDelta": [300, 80] },
          { "type": "Button", "interactable": false }, { "type": "Image", "sprite": "btn", "color": [0, 1, 0] } ],
        "children": [ { "name": "Label", "components": [ { "type": "Text", "text": "<b>Play</b>",
          "alignment": "MiddleCenter", "color": [1, 0, 0, 1], "richText": false } ] } ] },
      { "name": "Volume", "components": [ { "type": "Slider", "maxValue": 10, "value": 4, "wholeNumbers": true,
          "direction": "BottomToTop" } ] },
      { "name": "Nick", "components": [ { "type": "InputField", "characterLimit": 16, "placeholder": "Nick",
          "contentType": "Password" } ] },
      { "name": "List", "components": [ { "type": "ScrollRect", "content": "UI/List/Content", "horizontal": true } ],
        "children": [ { "name": "Content", "components": [ { "type": "RectTransform" } ] } ] },
      { "name": "Shade", "components": [ { "type": "Panel", "color": [0, 0, 0, 0.5], "blocksClicks": false } ] }
      ] } ] })",
                                               LoadSceneMode::Single);
  ASSERT_NE(s, nullptr) << (cap.Entries().empty() ? "" : cap.Entries().back().text);
  auto* canvas = engine.Find("UI")->GetComponent<Canvas>();
  EXPECT_EQ(canvas->referenceResolution, Vec2(1280, 720));
  EXPECT_EQ(canvas->matchWidthOrHeight, 1.f);
  EXPECT_FALSE(engine.Find("UI/Play")->GetComponent<Button>()->interactable);
  EXPECT_EQ(engine.Find("UI/Play")->GetComponent<Image>()->color.r, 0.f);
  auto* label = engine.Find("UI/Play/Label")->GetComponent<Text>();
  EXPECT_EQ(label->alignment, TextAnchor::MiddleCenter);
  EXPECT_FALSE(label->richText);
  EXPECT_EQ(label->color.g, 0.f);
  auto* slider = engine.Find("UI/Volume")->GetComponent<Slider>();
  // 4 is whole and within the maximum of 10, so neither rounding nor clamping alters it.
  EXPECT_FLOAT_EQ(slider->value(), 4);
  EXPECT_EQ(slider->direction, SliderDirection::BottomToTop);
  auto* field = engine.Find("UI/Nick")->GetComponent<InputField>();
  EXPECT_EQ(field->characterLimit, 16);
  EXPECT_EQ(field->contentType, InputContentType::Password);
  auto* list = engine.Find("UI/List")->GetComponent<ScrollRect>();
  // The document gives the content as a path to an object listed further on, among the children,
  // so the reference has to resolve once those exist. It ends at the RectTransform of that object,
  // not at the object.
  EXPECT_EQ(list->content.get(), engine.Find("UI/List/Content")->GetComponent<RectTransform>());
  EXPECT_TRUE(list->horizontal);
  EXPECT_FALSE(engine.Find("UI/Shade")->GetComponent<Panel>()->blocksClicks);
}

}  // namespace

namespace {

// Y grows upwards, and ScrollBy returns the move it made after limiting the one asked for. Content
// from -200 to 100 hangs 200 below the viewport, so it may rise by 0 to 200: 500 becomes 200 and
// -20 becomes 0. Content from 20 to 60 is shorter than the viewport, so its top goes to 100
// whatever was asked: a move of 40.
TEST(ScrollRectModel, ContentStaysOverTheViewport) {
  Engine engine;
  GameObject* view = engine.CreateObject("View");
  auto* scroll = view->AddComponent<ScrollRect>();
  GameObject* content = engine.CreateObject("Content");
  content->transform().SetParent(&view->transform(), false);
  scroll->content = content->AddComponent<RectTransform>();
  // Viewport from y 0 to 100; content rectangles given as they lie before the move.
  const struct {
    const char* what;
    float contentMin, contentMax, delta, want;
  } cases[] = {
      {"taller content scrolls", -200, 100, 50, 50},
      {"stops at the content's end", -200, 100, 500, 200},
      {"cannot pull the top into view", -200, 100, -20, 0},
      {"shorter content is pinned to the top", 20, 60, 15, 40},
  };
  for (auto& c : cases) {
    // ScrollBy moves the content itself, so it returns to the origin before each case; otherwise
    // the position checked below would add up over the cases.
    content->transform().SetLocalPosition(Vec3(0.f));
    const Vec2 moved = scroll->ScrollBy({7, c.delta}, {0, 0}, {100, 100}, {0, c.contentMin}, {100, c.contentMax});
    EXPECT_FLOAT_EQ(moved.y, c.want) << c.what;
    EXPECT_FLOAT_EQ(moved.x, 0.f) << c.what << ": not scrolled sideways";
    EXPECT_FLOAT_EQ(content->transform().localPosition().y, c.want) << c.what;
  }
}

}  // namespace

namespace {

// Counts its calls, so the test can tell how many of a button's bindings reached it.
class Door : public Component {
 public:
  int opened = 0;
  void Open() { ++opened; }
};

// A scene document binds a button to a method by name; a click runs it, then the code's handlers.
TEST(ButtonBindings, ADocumentsClickCallsRunTheNamedMethodOnTheTarget) {
  // The action and the component type are registered separately: the first lets a binding name the
  // method, the second lets the document create a Door. The type has to be known before the load.
  UiActions::Register("Door.Open", &Door::Open);
  ComponentRegistry::Global().Register<Door>("Door");
  Engine engine;
  Scene* s = engine.scenes().LoadSceneFromJson("lvl", R"({ "objects": [
      { "name": "Gate", "components": [ { "type": "Door" } ] },
      { "name": "Open", "components": [ { "type": "Button", "onClick": [
          { "target": "Gate", "call": "Door.Open" }, { "target": "Gate", "call": "Door.Close" },
          { "target": "Open", "call": "Door.Open" }, { "target": "Gate", "call": "Door.Open" } ] } ] } ] })",
                                               LoadSceneMode::Single);
  ASSERT_NE(s, nullptr);
  auto* door = engine.Find("Gate")->GetComponent<Door>();
  auto* button = engine.Find("Open")->GetComponent<Button>();
  std::vector<int> seenByHandler;
  // Records the door's count at the moment the handler runs. Seeing 2 there proves that the
  // document's calls had all finished first.
  button->onClick.AddListener([&] { seenByHandler.push_back(door->opened); });
  // Opened after the load, so the errors it catches come from the click: a binding with an unknown
  // action or an unsuitable target loads and is reported when it is run.
  log::Capture cap;
  EXPECT_TRUE(button->Click());
  // The first and fourth calls succeed. The two failing ones between them are logged and skipped
  // without stopping the rest.
  EXPECT_EQ(door->opened, 2);
  EXPECT_EQ(seenByHandler, std::vector<int>{2});
  EXPECT_TRUE(cap.Contains("no action named 'Door.Close'", log::Level::Error));
  EXPECT_TRUE(cap.Contains("Open has no component for 'Door.Open'", log::Level::Error));
  button->interactable = false;
  EXPECT_FALSE(button->Click());
  EXPECT_EQ(door->opened, 2);

  // Malformed bindings refuse the document, naming the field.
  for (const char* bad : {R"([ { "target": "Gate" } ])", R"([ { "target": "Gate", "call": 3 } ])",
                          R"([ { "target": "Gate", "call": "Door.Open", "extra": 1 } ])", R"("Door.Open")"}) {
    // Each bad value is spliced in as the whole onClick field: an entry without a call, a call
    // that is a number, an unknown key, and a string in place of the list.
    const std::string doc = std::string(R"({ "objects": [ { "name": "Gate" }, { "name": "B", "components": [
        { "type": "Button", "onClick": )") + bad + "} ] } ] }";
    // A new capture for each document, so an earlier refusal's message cannot satisfy the check
    // for this one.
    log::Capture refused;
    EXPECT_EQ(engine.scenes().LoadSceneFromJson("bad", doc, LoadSceneMode::Additive), nullptr) << bad;
    EXPECT_TRUE(refused.Contains("onClick", log::Level::Error)) << bad;
  }
}

}  // namespace
