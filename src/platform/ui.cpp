#include "platform/ui.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/log.h"
#include "platform/render.h"  // the field codec of Color

namespace vn {

RectTransform* RectTransform::parentRect() const {
  const Transform* p = transform().parent();
  return p ? p->gameObject().GetComponent<RectTransform>() : nullptr;
}

Vec2 RectTransform::size() const {
  const RectTransform* p = parentRect();
  return p ? sizeDelta + (anchorMax - anchorMin) * p->size() : sizeDelta;
}

Vec2 RectTransform::AnchorReference() const {
  // The point between the anchors that the pivot fraction picks, measured from the parent's pivot.
  const RectTransform* p = parentRect();
  if (!p) return Vec2(0.f);
  const Vec2 anchor = anchorMin + (anchorMax - anchorMin) * pivot;
  return (anchor - p->pivot) * p->size();
}

Vec2 RectTransform::anchoredPosition() const {
  const Vec3 l = localPosition();
  return Vec2(l.x, l.y) - AnchorReference();
}

void RectTransform::SetAnchoredPosition(Vec2 p) {
  const Vec2 xy = AnchorReference() + p;
  SetLocalPosition(Vec3(xy.x, xy.y, localPosition().z));
}


namespace {

// Decodes one UTF-8 character at `i`; returns its length, or 0 for a malformed sequence.
size_t DecodeUtf8(std::string_view s, size_t i, char32_t& cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  size_t n = 0;
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  if ((c & 0xE0) == 0xC0) {
    n = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and values past the last code point are not characters.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Start of the last character of `s` (0 for an empty string).
size_t LastCharStart(const std::string& s) {
  size_t i = s.size();
  while (i > 0) {
    --i;
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) break;
  }
  return i;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<Color> ParseColorValue(std::string_view v) {
  if (!v.empty() && v[0] == '#') {
    v.remove_prefix(1);
    if (v.size() != 6 && v.size() != 8) return std::nullopt;
    float ch[4] = {1, 1, 1, 1};
    for (size_t k = 0; k < v.size(); k += 2) {
      const int hi = HexDigit(v[k]), lo = HexDigit(v[k + 1]);
      if (hi < 0 || lo < 0) return std::nullopt;
      ch[k / 2] = static_cast<float>(hi * 16 + lo) / 255.f;
    }
    return Color{ch[0], ch[1], ch[2], ch[3]};
  }
  static constexpr struct {
    const char* name;
    Color c;
  } kNamed[] = {{"red", {1, 0, 0, 1}},      {"green", {0, 0.5f, 0, 1}}, {"blue", {0, 0, 1, 1}},
                {"white", {1, 1, 1, 1}},    {"black", {0, 0, 0, 1}},    {"yellow", {1, 0.92f, 0.016f, 1}},
                {"orange", {1, 0.65f, 0, 1}}, {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"cyan", {0, 1, 1, 1}}};
  for (auto& n : kNamed)
    if (v == n.name) return n.c;
  return std::nullopt;
}

enum class TagKind { Color, Bold, Size };

struct Tag {
  size_t begin = 0, end = 0;  // the bytes of the tag in the markup, '<' to '>' inclusive
  TagKind kind = TagKind::Bold;
  bool closing = false;
  Color color;
  int size = 0;
  bool matched = false;
};

// Reads the tag starting at markup[i] == '<'; nullopt when it is not a known, well-formed tag.
std::optional<Tag> ReadTag(std::string_view m, size_t i) {
  const size_t close = m.find('>', i + 1);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view body = m.substr(i + 1, close - i - 1);
  if (body.find('<') != std::string_view::npos) return std::nullopt;
  Tag t;
  t.begin = i;
  t.end = close + 1;
  if (!body.empty() && body[0] == '/') {
    t.closing = true;
    body.remove_prefix(1);
    if (body == "color") t.kind = TagKind::Color;
    else if (body == "b") t.kind = TagKind::Bold;
    else if (body == "size") t.kind = TagKind::Size;
    else return std::nullopt;
    return t;
  }
  if (body == "b") {
    t.kind = TagKind::Bold;
    return t;
  }
  if (body.starts_with("color=")) {
    std::string_view v = body.substr(6);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    auto c = ParseColorValue(v);
    if (!c) return std::nullopt;
    t.kind = TagKind::Color;
    t.color = *c;
    return t;
  }
  if (body.starts_with("size=")) {
    std::string_view v = body.substr(5);
    if (v.empty() || v.size() > 3) return std::nullopt;
    int n = 0;
    for (char c : v) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (n < 1) return std::nullopt;
    t.kind = TagKind::Size;
    t.size = n;
    return t;
  }
  return std::nullopt;
}

// Appends literal text to the runs, decoding &lt; and &amp; when asked.
void AppendLiteral(std::vector<TextRun>& runs, std::string_view s, const TextRun& style, bool decode) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (decode && s[i] == '&') {
      if (s.substr(i, 4) == "&lt;") {
        out += '<';
        i += 3;
        continue;
      }
      if (s.substr(i, 5) == "&amp;") {
        out += '&';
        i += 4;
        continue;
      }
    }
    out += s[i];
  }
  if (out.empty()) return;
  if (!runs.empty() && runs.back().color == style.color && runs.back().bold == style.bold &&
      runs.back().size == style.size) {
    runs.back().text += out;
    return;
  }
  TextRun r = style;
  r.text = std::move(out);
  runs.push_back(std::move(r));
}

}  // namespace

std::vector<TextRun> ParseRichText(std::string_view m, Color base, int baseSize) {
  // First pass: find the known tags and pair them like brackets. A closing tag pairs with the
  // innermost open tag only when it is of the same kind; otherwise it stays literal.
  std::vector<Tag> tags;
  std::vector<size_t> open;
  for (size_t i = 0; i < m.size(); ++i) {
    if (m[i] != '<') continue;
    auto t = ReadTag(m, i);
    if (!t) continue;
    tags.push_back(*t);
    const size_t k = tags.size() - 1;
    if (!t->closing) {
      open.push_back(k);
    } else if (!open.empty() && tags[open.back()].kind == t->kind) {
      tags[open.back()].matched = true;
      tags[k].matched = true;
      open.pop_back();
    }
    i = t->end - 1;
  }
  // Second pass: the text between matched tags, in the style of the open ones.
  std::vector<TextRun> runs;
  std::vector<TextRun> styles{TextRun{{}, base, false, baseSize}};
  size_t at = 0;
  for (const Tag& t : tags) {
    if (!t.matched) continue;
    AppendLiteral(runs, m.substr(at, t.begin - at), styles.back(), true);
    at = t.end;
    if (t.closing) {
      styles.pop_back();
      continue;
    }
    TextRun s = styles.back();
    if (t.kind == TagKind::Color) s.color = t.color;
    if (t.kind == TagKind::Bold) s.bold = true;
    if (t.kind == TagKind::Size) s.size = t.size;
    styles.push_back(s);
  }
  AppendLiteral(runs, m.substr(at), styles.back(), true);
  return runs;
}

std::vector<TextRun> PlainTextRuns(std::string_view text, Color base, int baseSize) {
  std::vector<TextRun> runs;
  if (!text.empty()) runs.push_back(TextRun{std::string(text), base, false, baseSize});
  return runs;
}

std::string EscapeRichText(std::string_view plain) {
  std::string out;
  out.reserve(plain.size());
  for (char c : plain) {
    if (c == '<')
      out += "&lt;";
    else if (c == '&')
      out += "&amp;";
    else
      out += c;
  }
  return out;
}

// ------------------------------------------------------------------------------------------ canvas

float Canvas::ScaleFor(Vec2 screen) const {
  if (referenceResolution.x <= 0.f || referenceResolution.y <= 0.f || screen.x <= 0.f || screen.y <= 0.f) return 1.f;
  // Blended in log space, so that a screen twice as wide and half as high keeps the scale at 1
  // when matching both halfway.
  const float m = std::clamp(matchWidthOrHeight, 0.f, 1.f);
  const float lw = std::log2(screen.x / referenceResolution.x), lh = std::log2(screen.y / referenceResolution.y);
  return std::exp2(lw + (lh - lw) * m);
}

// ------------------------------------------------------------------------------------------ button

std::map<std::string, UiActions::Action, std::less<>>& UiActions::Table() {
  static std::map<std::string, Action, std::less<>> t;
  return t;
}

bool UiActions::Has(std::string_view name) { return Table().find(name) != Table().end(); }

bool UiActions::Run(const ClickCall& c, std::string_view button) {
  auto it = Table().find(c.call);
  if (it == Table().end()) {
    log::Error("button {}: no action named '{}'", button, c.call);
    return false;
  }
  GameObject* target = c.target.get();
  if (!target) {
    log::Error("button {}: the target of '{}' is gone", button, c.call);
    return false;
  }
  if (!it->second(*target)) {
    log::Error("button {}: {} has no component for '{}'", button, target->name, c.call);
    return false;
  }
  return true;
}

bool Button::Click() {
  if (!IsInteractable()) return false;
  // Copies: a call may load a scene or change this button's bindings.
  const std::vector<ClickCall> bound = calls;
  const std::string name = gameObject().name;
  for (const ClickCall& c : bound) UiActions::Run(c, name);
  onClick.Invoke();
  return true;
}

Button::State Button::state() const {
  if (!IsInteractable()) return State::Disabled;
  if (pressed_) return State::Pressed;
  if (hovered_) return State::Highlighted;
  return State::Normal;
}

Color Button::tint() const {
  switch (state()) {
    case State::Disabled: return disabledColor;
    case State::Pressed: return pressedColor;
    case State::Highlighted: return highlightedColor;
    case State::Normal: break;
  }
  return normalColor;
}

// ------------------------------------------------------------------------------------------ slider

float Slider::Clamped(float v) const {
  const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  if (!std::isfinite(v)) v = lo;
  v = std::clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  return v;
}

void Slider::SetValue(float v) {
  const float before = value();
  value_ = Clamped(v);
  if (value_ != before) onValueChanged.Invoke(value_);
}

float Slider::normalizedValue() const {
  if (maxValue == minValue) return 0.f;
  return std::clamp((value() - minValue) / (maxValue - minValue), 0.f, 1.f);
}

void Slider::SetNormalizedValue(float t) { SetValue(minValue + (maxValue - minValue) * std::clamp(t, 0.f, 1.f)); }

// ------------------------------------------------------------------------------------- input field

void InputField::ActivateInputField() {
  if (IsInteractable()) focused_ = true;
}

void InputField::DeactivateInputField() {
  if (!focused_) return;
  focused_ = false;
  onEndEdit.Invoke(text);
}

int InputField::length() const {
  int n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

int InputField::Type(std::string_view utf8) {
  if (!focused_ || !IsInteractable()) return 0;
  int accepted = 0, count = length();
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    const size_t n = DecodeUtf8(utf8, i, cp);
    if (n == 0) {
      ++i;
      continue;
    }
    const std::string_view ch = utf8.substr(i, n);
    i += n;
    if (cp < 0x20 || cp == 0x7F) continue;
    if (characterLimit > 0 && count >= characterLimit) break;
    if (contentType == InputContentType::IntegerNumber &&
        !((cp >= '0' && cp <= '9') || (cp == '-' && text.empty())))
      continue;
    if (contentType == InputContentType::DecimalNumber &&
        !((cp >= '0' && cp <= '9') || (cp == '-' && text.empty()) || (cp == '.' && text.find('.') == std::string::npos)))
      continue;
    text += ch;
    ++count;
    ++accepted;
  }
  if (accepted) onValueChanged.Invoke(text);
  return accepted;
}

void InputField::Backspace() {
  if (!focused_ || text.empty()) return;
  text.erase(LastCharStart(text));
  onValueChanged.Invoke(text);
}

std::string InputField::DisplayText() const {
  if (contentType != InputContentType::Password) return text;
  std::string out;
  for (int k = length(); k > 0; --k) out += "*";
  return out;
}

// ------------------------------------------------------------------------------------- scroll view

Vec2 ScrollRect::ScrollBy(Vec2 delta, Vec2 viewMin, Vec2 viewMax, Vec2 contentMin, Vec2 contentMax) {
  RectTransform* c = content.get();
  if (!c) return Vec2(0.f);
  Vec2 d(0.f);
  const bool axes[2] = {horizontal, vertical};
  for (int a = 0; a < 2; ++a) {
    if (!axes[a]) continue;
    const float view = viewMax[a] - viewMin[a], size = contentMax[a] - contentMin[a];
    if (size <= view) {
      // Smaller than the viewport: pinned to its left (x) or top (y) edge.
      d[a] = a == 0 ? viewMin[a] - contentMin[a] : viewMax[a] - contentMax[a];
    } else {
      // The content's low edge stays at or below the viewport's, its high edge at or above.
      d[a] = std::clamp(delta[a], viewMax[a] - contentMax[a], viewMin[a] - contentMin[a]);
    }
  }
  const Vec3 p = c->localPosition();
  c->SetLocalPosition(Vec3(p.x + d.x, p.y + d.y, p.z));
  return d;
}

// ------------------------------------------------------------------------------------ registration

void RegisterUiComponents(ComponentRegistry& r) {
  r.Register<Text>("Text")
      .Field("text", &Text::text)
      .Field("fontSize", &Text::fontSize)
      .Field("color", &Text::color)
      .Field("alignment", &Text::alignment)
      .Field("richText", &Text::richText);
  r.Register<Image>("Image").Field("sprite", &Image::sprite).Field("color", &Image::color);
  r.Register<RectTransform>("RectTransform")
      .Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("pivot", &RectTransform::pivot)
      .Field("sizeDelta", &RectTransform::sizeDelta);
  r.Register<Canvas>("Canvas")
      .Field("renderMode", &Canvas::renderMode)
      .Field("referenceResolution", &Canvas::referenceResolution)
      .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
      .Field("sortingOrder", &Canvas::sortingOrder);
  r.Register<Panel>("Panel").Field("color", &Panel::color).Field("blocksClicks", &Panel::blocksClicks);
  r.Register<Button>("Button")
      .Field("onClick", &Button::calls)
      .Field("interactable", &Button::interactable)
      .Field("normalColor", &Button::normalColor)
      .Field("highlightedColor", &Button::highlightedColor)
      .Field("pressedColor", &Button::pressedColor)
      .Field("disabledColor", &Button::disabledColor);
  r.Register<Slider>("Slider")
      .Field("minValue", &Slider::minValue)
      .Field("maxValue", &Slider::maxValue)
      .Field("value", [](Slider& s) -> float& { return s.storedValue(); })
      .Field("wholeNumbers", &Slider::wholeNumbers)
      .Field("direction", &Slider::direction)
      .Field("interactable", &Slider::interactable)
      .Field("backgroundColor", &Slider::backgroundColor)
      .Field("fillColor", &Slider::fillColor)
      .Field("handleColor", &Slider::handleColor);
  r.Register<InputField>("InputField")
      .Field("text", &InputField::text)
      .Field("characterLimit", &InputField::characterLimit)
      .Field("placeholder", &InputField::placeholder)
      .Field("contentType", &InputField::contentType)
      .Field("interactable", &InputField::interactable)
      .Field("fontSize", &InputField::fontSize)
      .Field("textColor", &InputField::textColor)
      .Field("placeholderColor", &InputField::placeholderColor)
      .Field("backgroundColor", &InputField::backgroundColor);
  r.Register<ScrollRect>("ScrollRect")
      .Field("content", &ScrollRect::content)
      .Field("horizontal", &ScrollRect::horizontal)
      .Field("vertical", &ScrollRect::vertical)
      .Field("scrollSensitivity", &ScrollRect::scrollSensitivity);
}

}  // namespace vn
