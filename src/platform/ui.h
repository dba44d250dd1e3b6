#pragma once
// The retained UI model that game code reads and writes. Headless runs keep the state; the window
// build draws it. Widgets are components on scene objects, so hiding one is deactivating its object.
//
// Scene documents:
//   { "type": "Canvas", "referenceResolution": [1920, 1080], "matchWidthOrHeight": 0.5 }
//   { "type": "Text", "text": "<b>12</b> km/h", "fontSize": 32, "color": [1, 1, 1], "alignment": "MiddleCenter" }
//   { "type": "Button", "interactable": true, "disabledColor": [0.78, 0.78, 0.78, 0.5],
//     "onClick": [ { "target": "HUD", "call": "ButonManager.OnTryAgain" } ] }
//   { "type": "Slider", "minValue": 0, "maxValue": 10, "value": 3, "wholeNumbers": true }
//   { "type": "InputField", "text": "", "characterLimit": 16, "placeholder": "Nick" }
//   { "type": "Panel", "color": [0, 0, 0, 0.5] }
//   { "type": "ScrollRect", "content": "Menu/List/Content", "vertical": true }
// A widget draws inside its object's RectTransform; an object without one fills its parent's
// rectangle. Only widgets under an active Canvas are drawn.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"

namespace vn {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const Color&) const = default;
};

// Handlers that game code registers on a widget. A handler may add or remove handlers while it
// runs; the change counts from the next call.
template <class... Args>
class UiEvent {
 public:
  using Handler = std::function<void(Args...)>;
  // Returns an id for RemoveListener.
  int AddListener(Handler h) {
    handlers_.emplace_back(++nextId_, std::move(h));
    return nextId_;
  }
  bool RemoveListener(int id) {
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it)
      if (it->first == id) {
        handlers_.erase(it);
        return true;
      }
    return false;
  }
  void RemoveAllListeners() { handlers_.clear(); }
  size_t listenerCount() const { return handlers_.size(); }
  void Invoke(Args... args) const {
    const auto copy = handlers_;
    for (auto& [id, h] : copy)
      if (h) h(args...);
  }

 private:
  std::vector<std::pair<int, Handler>> handlers_;
  int nextId_ = 0;
};

// Where the lines of a Text sit in its rectangle.
enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
template <>
struct EnumNames<TextAnchor> {
  static constexpr std::array names{"UpperLeft",  "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
                                    "MiddleRight", "LowerLeft",  "LowerCenter", "LowerRight"};
};

// A text label. With `richText` on, `text` may hold the tags <color=#rrggbb> (or #rrggbbaa or a
// colour name), <b> and <size=N>, each closed by its </...>; a tag that is unknown or not closed in
// order is shown as written. Text that comes from outside (nicks, chat) goes in through
// EscapeRichText, or into a Text with `richText` off, so that it can never open a tag.
enum class HorizontalWrapMode { Overflow, Wrap };
template <>
struct EnumNames<HorizontalWrapMode> {
  static constexpr std::array names{"Overflow", "Wrap"};
};

class Text : public Component {
 public:
  std::string text;
  Color color;
  int fontSize = 14;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool richText = true;
  // Wrap: lines longer than the rectangle is wide break at spaces (inside a word only when the word
  // alone is wider; Chinese and Japanese text breaks between any two characters). Overflow: lines
  // run on past the edge.
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Overflow;
};

// One stretch of a Text drawn in one style.
struct TextRun {
  std::string text;  // UTF-8, may hold line breaks
  Color color;
  bool bold = false;
  int size = 14;
  bool operator==(const TextRun&) const = default;
};

// Splits rich text into runs of one style. Tags are matched like brackets: an opening tag without
// its closing tag, a closing tag without its opening tag, and anything unknown stay literal text.
// "&lt;" reads as "<" and "&amp;" as "&", which is how EscapeRichText keeps outside text literal.
std::vector<TextRun> ParseRichText(std::string_view markup, Color base, int baseSize);
// The runs of a text shown as written: one run, no tags read.
std::vector<TextRun> PlainTextRuns(std::string_view text, Color base, int baseSize);
// Markup that ParseRichText reads back as exactly `plain`, for outside text inside rich text.
std::string EscapeRichText(std::string_view plain);

// The width of `text` drawn in the style of `run`, in whatever unit the caller lays out in.
using TextMeasure = std::function<float(const TextRun& run, std::string_view text)>;
// The runs with line breaks put in so that no line is wider than `width`: a space where the line
// breaks becomes the break, a word wider than a whole line breaks where it must, and after a
// Chinese or Japanese character a line may always break. Existing line breaks stay.
std::vector<TextRun> WrapRuns(const std::vector<TextRun>& runs, float width, const TextMeasure& measure);

// The widths that layout outside the drawing measures text with (a chat line made as tall as its
// wrapped text). The window's drawing puts in its font's; without it, an estimate: half the size for
// a Latin character, the whole size for a Chinese or Japanese one. An empty measure puts the estimate
// back.
void SetTextMeasure(TextMeasure measure);
float EstimateTextWidth(const TextRun& run, std::string_view text);
// Changes each time SetTextMeasure is called, so that a height worked out before can be kept until
// the measure changes.
int TextMeasureGeneration();

class Text;
// The height the lines of `t` take when laid out in a rectangle `width` wide, with the measure
// above: broken as the window breaks them when the Text wraps, each line as tall as its largest
// run, an empty line as tall as its font size. 0 for no text.
float PreferredHeight(const Text& t, float width);

// A picture. `sprite` names the picture in the game's art; an empty name draws nothing; a name the
// renderer has no picture for draws a rectangle of `color`. A disabled Image keeps its sprite and
// draws nothing, so a widget can be hidden without losing what it shows.
class Image : public Component {
 public:
  std::string sprite;
  Color color;
};

// The rectangle of a widget inside its parent's rectangle, in pixels. The object's transform holds
// the position (localPosition is the transform's local position, relative to the parent
// rectangle's pivot); anchors and pivot are fractions of the parent and of this rectangle.
class RectTransform : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 sizeDelta{100.f, 100.f};  // the size, less what the anchors stretch over in the parent

  Vec3 localPosition() const { return transform().localPosition(); }
  void SetLocalPosition(Vec3 p) { transform().SetLocalPosition(p); }
  // Where the pivot sits relative to the anchors' reference point.
  Vec2 anchoredPosition() const;
  void SetAnchoredPosition(Vec2 p);
  // The rectangle's width and height.
  Vec2 size() const;
  // The parent object's rectangle, or nullptr at the top of a canvas.
  RectTransform* parentRect() const;

 private:
  Vec2 AnchorReference() const;
};

// Where a canvas draws: over the whole screen, or as a sign in the world.
enum class CanvasRenderMode { ScreenSpaceOverlay, WorldSpace };
template <>
struct EnumNames<CanvasRenderMode> {
  static constexpr std::array names{"ScreenSpaceOverlay", "WorldSpace"};
};

// The root of a screen of widgets. Its rectangle is the whole screen, measured in units of the
// reference resolution: the scale that maps units to pixels follows the screen's width
// (matchWidthOrHeight 0), its height (1), or a blend of the two in between.
//
// A WorldSpace canvas is a sign in the world instead (a name tag over an avatar): its rectangle is
// its own RectTransform's, in units that its object's world scale turns into metres, centred on
// its pivot at its object's world position. It is drawn facing the main camera, as large as the
// distance makes it, under the screen canvases; behind the camera, beyond its far plane or behind a
// solid collider it is not drawn, and it takes no clicks.
class Canvas : public Component {
 public:
  CanvasRenderMode renderMode = CanvasRenderMode::ScreenSpaceOverlay;
  Vec2 referenceResolution{1920.f, 1080.f};
  float matchWidthOrHeight = 0.f;
  int sortingOrder = 0;  // canvases draw in rising order, then in scene order

  // Pixels per unit on a screen of the given size in pixels.
  float ScaleFor(Vec2 screen) const;
};

// A plain background rectangle. A panel that blocks clicks keeps them from the widgets it covers.
class Panel : public Component {
 public:
  Color color{1.f, 1.f, 1.f, 0.39f};
  bool blocksClicks = true;
};

// A call a scene document binds to a button: a method, by its registered name, of a component on
// an object. In a document: { "target": "HUD", "call": "ButonManager.OnTryAgain" }.
// A call may carry one argument for methods that take one: { "target": "Player", "call":
// "InputManager.PointerDown", "arg": "jump" }.
struct ClickCall {
  Ref<GameObject> target;
  std::string call;
  std::string arg;
};

// The methods scene documents can bind to buttons, by name ("Type.Method"). Game layers register
// theirs with the rest of their components.
class UiActions {
 public:
  // Binds `name` to `method` of the target object's component of type T.
  template <class T>
  static void Register(std::string name, void (T::*method)()) {
    Table()[std::move(name)] = [method](GameObject& go, const std::string&) {
      T* c = go.GetComponent<T>();
      if (!c) return Outcome::NoComponent;
      (c->*method)();
      return Outcome::Ran;
    };
  }
  // Methods that take the call's argument: as written, "true"/"false", or a number.
  template <class T>
  static void Register(std::string name, void (T::*method)(std::string_view)) {
    Table()[std::move(name)] = [method](GameObject& go, const std::string& arg) {
      T* c = go.GetComponent<T>();
      if (!c) return Outcome::NoComponent;
      (c->*method)(arg);
      return Outcome::Ran;
    };
  }
  template <class T>
  static void Register(std::string name, void (T::*method)(bool)) {
    Table()[std::move(name)] = [method](GameObject& go, const std::string& arg) {
      T* c = go.GetComponent<T>();
      if (!c) return Outcome::NoComponent;
      if (arg != "true" && arg != "false") return Outcome::BadArgument;
      (c->*method)(arg == "true");
      return Outcome::Ran;
    };
  }
  template <class T>
  static void Register(std::string name, void (T::*method)(float)) {
    Table()[std::move(name)] = [method](GameObject& go, const std::string& arg) {
      T* c = go.GetComponent<T>();
      if (!c) return Outcome::NoComponent;
      const std::optional<float> v = ParseNumber(arg);
      if (!v) return Outcome::BadArgument;
      (c->*method)(*v);
      return Outcome::Ran;
    };
  }
  static bool Has(std::string_view name);
  // Runs one bound call. An unknown name, a missing target or a target without the component is
  // logged and skipped; returns whether the method ran.
  static bool Run(const ClickCall& c, std::string_view button);

 private:
  enum class Outcome { Ran, NoComponent, BadArgument };
  using Action = std::function<Outcome(GameObject&, const std::string& arg)>;
  static std::optional<float> ParseNumber(const std::string& s);
  static std::map<std::string, Action, std::less<>>& Table();
};

// A pressable widget. Its look is the Image on its object tinted by its state (a rectangle of the
// tint when there is none); a Text below it is its label. A click runs the calls the scene document
// bound (`calls`, field "onClick"), then the handlers game code added to `onClick`.
class Button : public Component {
 public:
  enum class State { Normal, Highlighted, Pressed, Disabled };

  std::vector<ClickCall> calls;
  bool interactable = true;
  Color normalColor{1.f, 1.f, 1.f, 1.f};
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1.f};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1.f};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  UiEvent<> onClick;

  // Interactable, enabled and on an active object.
  bool IsInteractable() const { return interactable && isActiveAndEnabled(); }
  // What a click does: the handlers run when the button is interactable. Returns whether they ran.
  bool Click();
  State state() const;
  Color tint() const;
  // Set by the drawing each frame from the pointer.
  void SetPointer(bool hovered, bool pressed) {
    hovered_ = hovered;
    pressed_ = pressed;
  }

 private:
  bool hovered_ = false, pressed_ = false;
};

// A widget that reacts to touches as they go down and lift, not to clicks: the on-screen controls
// (jump button, direction pad, tap buttons) hold while a finger is on them. `onPointerDown` runs
// when a finger touches down on it, `onPointerUp` when that finger lifts (also when the widget
// was hidden meanwhile, so nothing stays held). It reads the game's own touches, so a recorded
// session presses it the same with or without a window. Its Image is tinted with `pressedColor`
// while held; without a picture of its own, a rectangle of `pressedColor` shows the hold.
class PointerTrigger : public Component {
 public:
  std::vector<ClickCall> onPointerDown, onPointerUp;
  bool interactable = true;
  Color pressedColor{0.65f, 0.65f, 0.65f, 1.f};

  bool IsInteractable() const { return interactable && isActiveAndEnabled(); }
  bool pressed() const { return fingers_ > 0; }
  // What the touches do (RoutePointers calls them).
  void Press();
  void Release();

  void Awake() override;

 private:
  int fingers_ = 0;
};

// Stacks the active children of its object in a column from its top edge down (the newest entry of
// a feed first with `reverseArrangement`), each as high as its own sizeDelta says, `spacing` apart,
// whatever their own positions: entries added by code line up without being placed. Each keeps its
// own width, at the left or right edge (childAlignment's column; the middle centres it).
class VerticalLayoutGroup : public Component {
 public:
  float paddingLeft = 0.f, paddingRight = 0.f, paddingTop = 0.f;
  float spacing = 0.f;
  TextAnchor childAlignment = TextAnchor::UpperLeft;
  bool reverseArrangement = false;
};

// A rectangle on the screen in pixels, with the origin at the bottom-left corner and y up, as the
// input model measures touches.
struct UiRect {
  Vec2 min{0.f}, max{0.f};
  Vec2 size() const { return max - min; }
  bool Contains(Vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y; }
};

// The rectangle a RectTransform gives its object inside `parent` (same units); an object without
// one fills its parent.
UiRect PlaceInParent(const RectTransform* rt, const UiRect& parent);
// The rectangles a VerticalLayoutGroup gives `children` (in drawing order) inside `parent`.
std::vector<UiRect> StackChildren(const VerticalLayoutGroup& group, const std::vector<const RectTransform*>& children,
                                  const UiRect& parent);
// Where `go` lies on a screen of `screen` pixels: its canvas's units scaled by Canvas::ScaleFor;
// nullopt when it is not under a canvas or it or one above it is inactive. Rows of a
// VerticalLayoutGroup are taken where their own rectangles put them: the group moves them only
// in the drawing, so pointer triggers do not belong in one.
std::optional<UiRect> ScreenRectOf(const GameObject& go, Vec2 screen);
// Hands the frame's touches to the pointer triggers of the engine: a touch that begins presses the
// topmost interactable trigger under it (a canvas of higher sorting order, then the later one in
// the scene), its end releases what it pressed. PointerTrigger installs it on the current input.
void RoutePointers();

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
template <>
struct EnumNames<SliderDirection> {
  static constexpr std::array names{"LeftToRight", "RightToLeft", "BottomToTop", "TopToBottom"};
};

// A value between minValue and maxValue, dragged along the widget's rectangle.
class Slider : public Component {
 public:
  float minValue = 0.f, maxValue = 1.f;
  bool wholeNumbers = false;
  SliderDirection direction = SliderDirection::LeftToRight;
  bool interactable = true;
  Color backgroundColor{0.2f, 0.2f, 0.2f, 1.f};
  Color fillColor{0.9f, 0.9f, 0.9f, 1.f};
  Color handleColor{1.f, 1.f, 1.f, 1.f};
  UiEvent<float> onValueChanged;

  float value() const { return Clamped(value_); }
  // Clamps (and rounds, with wholeNumbers) the value; the handlers run when it changed.
  void SetValue(float v);
  void SetValueWithoutNotify(float v) { value_ = Clamped(v); }
  // 0 at minValue, 1 at maxValue.
  float normalizedValue() const;
  void SetNormalizedValue(float t);
  bool IsInteractable() const { return interactable && isActiveAndEnabled(); }

  float& storedValue() { return value_; }  // the designer field, read as written

 private:
  float Clamped(float v) const;
  float value_ = 0.f;
};

enum class InputContentType { Standard, IntegerNumber, DecimalNumber, Password };
template <>
struct EnumNames<InputContentType> {
  static constexpr std::array names{"Standard", "IntegerNumber", "DecimalNumber", "Password"};
};

// A one-line text entry. Typing reaches it while it has the focus (a click on it gives the focus,
// a click elsewhere, Enter or DeactivateInputField end the edit and run onEndEdit).
class InputField : public Component {
 public:
  std::string text;            // UTF-8
  int characterLimit = 0;      // in characters (code points); 0 = no limit
  std::string placeholder;     // shown while the text is empty
  InputContentType contentType = InputContentType::Standard;
  bool interactable = true;
  int fontSize = 14;
  Color textColor{0.2f, 0.2f, 0.2f, 1.f};
  Color placeholderColor{0.2f, 0.2f, 0.2f, 0.5f};
  Color backgroundColor{1.f, 1.f, 1.f, 1.f};
  UiEvent<const std::string&> onValueChanged;
  UiEvent<const std::string&> onEndEdit;

  bool isFocused() const { return focused_; }
  bool IsInteractable() const { return interactable && isActiveAndEnabled(); }
  void ActivateInputField();
  // Ends the edit: onEndEdit runs with the text when the field had the focus.
  void DeactivateInputField();
  // Adds typed UTF-8 text at the end, character by character, while the limit allows and the
  // content type accepts it; malformed bytes and control characters are dropped. Returns how many
  // characters went in. Nothing goes in without the focus.
  int Type(std::string_view utf8);
  // Deletes the last character.
  void Backspace();
  // Number of characters (code points) in the text.
  int length() const;
  // What the field shows: the text, or dots for a password.
  std::string DisplayText() const;

  void OnDisable() override { DeactivateInputField(); }

 private:
  bool focused_ = false;
};

// A viewport that shows part of a larger content rectangle and moves it by the mouse wheel. The
// content is a RectTransform below it; widgets outside the viewport are clipped.
class ScrollRect : public Component {
 public:
  Ref<RectTransform> content;
  bool horizontal = false;
  bool vertical = true;
  float scrollSensitivity = 30.f;  // units per wheel step

  // Moves the content by `delta` units (y up), given the viewport's and the content's rectangles
  // (lower-left and upper-right corners, in the same units). On a scrolled axis the content's edges
  // never come inside the viewport's; content smaller than the viewport stays at its top or left
  // edge. Returns how far the content moved.
  Vec2 ScrollBy(Vec2 delta, Vec2 viewMin, Vec2 viewMax, Vec2 contentMin, Vec2 contentMax);
};

// Registers Text, Image, RectTransform, Canvas, Panel, Button, Slider, InputField and ScrollRect
// with their designer fields.
void RegisterUiComponents(ComponentRegistry& r);

namespace detail {

template <>
struct FieldCodec<ClickCall> {
  static constexpr const char* kind = "{ target, call }";
  static std::string Set(ClickCall& m, const json& j, RefResolver* r, const std::string& where) {
    if (!j.is_object() || !j.contains("target") || !j.contains("call")) return "expected { target, call }";
    for (auto& [k, v] : j.items())
      if (k != "target" && k != "call" && k != "arg") return "unknown key '" + k + "'";
    // Straight into `m`: the object reference is filled in once the document's objects exist.
    std::string e = FieldCodec<std::string>::Set(m.call, j["call"], r, where);
    if (e.empty() && j.contains("arg")) e = FieldCodec<std::string>::Set(m.arg, j["arg"], r, where + ".arg");
    if (e.empty()) e = FieldCodec<Ref<GameObject>>::Set(m.target, j["target"], r, where + ".target");
    return e;
  }
  static json Get(const ClickCall& m) {
    json out{{"target", FieldCodec<Ref<GameObject>>::Get(m.target)}, {"call", m.call}};
    if (!m.arg.empty()) out["arg"] = m.arg;
    return out;
  }
};

}  // namespace detail

}  // namespace vn
