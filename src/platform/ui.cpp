/*
 * Holds the logic of the UI components: layout, rich text, wrapping, pointer routing and the state
 * of the controls, without drawing anything. Rectangles are worked out from the root canvas down
 * in canvas units and scaled to the screen at the end. Text goes from markup to styled runs, then
 * through wrapping to a height, with widths from a replaceable measure. Touches go from
 * RoutePointers to a PointerTrigger, and from there, as with button clicks, through UiActions to a
 * named action on a target object. RegisterUiComponents ties component fields to the names the
 * registry knows them by.
 */
#include "platform/ui.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <optional>

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/render.h"  // the field codec of Color

namespace vn {

// Null when there is no parent or the parent has no RectTransform; the layout methods below then
// treat this rectangle as a root.
RectTransform* RectTransform::parentRect() const {
  const Transform* p = transform().parent();
  return p ? p->gameObject().GetComponent<RectTransform>() : nullptr;
}

// Climbs to the topmost RectTransform, whose size is its sizeDelta alone. With anchors 0 and 1
// across a parent 100 wide, a sizeDelta of -20 gives 80; with equal anchors the parent's size
// drops out and sizeDelta is the size.
Vec2 RectTransform::size() const {
  const RectTransform* p = parentRect();
  return p ? sizeDelta + (anchorMax - anchorMin) * p->size() : sizeDelta;
}

Vec2 RectTransform::AnchorReference() const {
  // The point between the anchors that the pivot fraction picks, measured from the parent's pivot.
  const RectTransform* p = parentRect();
  if (!p) return Vec2(0.f);
  // With both anchors at 1, a parent pivot of 0.5 and a parent 100 wide, the result is (1 - 0.5) *
  // 100 = 50 to the right of the parent's pivot.
  const Vec2 anchor = anchorMin + (anchorMax - anchorMin) * pivot;
  return (anchor - p->pivot) * p->size();
}

// The inverse of SetAnchoredPosition: nothing is stored, so the result shifts when the parent's
// size or the anchors change while the local position stays.
Vec2 RectTransform::anchoredPosition() const {
  const Vec3 l = localPosition();
  return Vec2(l.x, l.y) - AnchorReference();
}

void RectTransform::SetAnchoredPosition(Vec2 p) {
  // Depth is carried over from the present local position; only x and y are placed by the anchors.
  const Vec2 xy = AnchorReference() + p;
  SetLocalPosition(Vec3(xy.x, xy.y, localPosition().z));
}


namespace {

// Decodes one UTF-8 character at `i`; returns its length, or 0 for a malformed sequence.
size_t DecodeUtf8(std::string_view s, size_t i, char32_t& cp) {
  // Goes through unsigned char because a plain char may be signed, and the range tests below need
  // values from 0 to 255. The caller must pass an `i` inside the string.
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
  // A sequence cut off by the end of the string is malformed, and the check keeps the loop below
  // from reading past it.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and values past the last code point are not characters.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // kMin is indexed by length, so its first two entries are fillers. The bytes C0 AF, for
  // instance, decode to 0x2F, below the 0x80 a two-byte form must reach, and are refused.
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Start of the last character of `s` (0 for an empty string).
size_t LastCharStart(const std::string& s) {
  // Steps back over continuation bytes, those of the form 10xxxxxx. For C3 A9 it passes A9 and
  // stops at C3, so erasing from the result removes the whole character.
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

// Takes #RRGGBB, #RRGGBBAA or one of the names below, matched exactly and in lower case. "#ff8000"
// gives 1, 128/255 and 0, with alpha left at its initial 1.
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
  // Set by ParseRichText once the tag has found its partner; a tag without one is shown as literal
  // text.
  bool matched = false;
};

// Reads the tag starting at markup[i] == '<'; nullopt when it is not a known, well-formed tag.
std::optional<Tag> ReadTag(std::string_view m, size_t i) {
  const size_t close = m.find('>', i + 1);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view body = m.substr(i + 1, close - i - 1);
  // A second '<' before the '>' means this one starts no tag. In "a < b <b>" the first '<' is
  // refused here, and the scan goes on to find the real tag.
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
    // At most three digits, so the size lies between 1 and 999 and the sum below cannot overflow.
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
    // One pass that does not look again at what it wrote: "&amp;lt;" becomes "&lt;" and not "<".
    // The index moves by one less than the entity's length because the loop adds the last step.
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
  // Text in the same style as the last run joins it, so equal neighbours do not pile up as
  // separate runs.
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
  // Indexes into `tags` and not pointers, since `tags` grows while they are held. In
  // "<b>a<color=red>b</b></color>" the innermost open tag at </b> is the color, so </b> stays
  // literal; </color> then pairs, and <b> is left without a partner. The result is "<b>a" in the
  // base style and "b</b>" in red.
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
    // Continues after the tag; the loop's own increment makes up for the -1.
    i = t->end - 1;
  }
  // Second pass: the text between matched tags, in the style of the open ones.
  std::vector<TextRun> runs;
  // The first entry is the base style. It is never popped, because a matched closing tag comes
  // after its matched opening tag, which pushed an entry of its own.
  std::vector<TextRun> styles{TextRun{{}, base, false, baseSize}};
  size_t at = 0;
  for (const Tag& t : tags) {
    if (!t.matched) continue;
    AppendLiteral(runs, m.substr(at, t.begin - at), styles.back(), true);
    // `at` moves past matched tags only, so the bytes of an unmatched one fall into the next
    // stretch of literal text.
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

// The counterpart of the decoding in AppendLiteral: ParseRichText gives the plain text back
// unchanged. '>' needs no escape, since a tag can begin only at '<'.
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
  // Covers a reference or a screen without a size, where the logarithms below would have no usable
  // value.
  if (referenceResolution.x <= 0.f || referenceResolution.y <= 0.f || screen.x <= 0.f || screen.y <= 0.f) return 1.f;
  // Blended in log space, so that a screen twice as wide and half as high keeps the scale at 1
  // when matching both halfway.
  const float m = std::clamp(matchWidthOrHeight, 0.f, 1.f);
  const float lw = std::log2(screen.x / referenceResolution.x), lh = std::log2(screen.y / referenceResolution.y);
  // 0 follows the width alone and 1 the height alone. For a reference of 800 x 600 and a screen of
  // 1600 x 300 the logarithms are 1 and -1; halfway between them is 0, and the scale is 1.
  return std::exp2(lw + (lh - lw) * m);
}

// ------------------------------------------------------------------------------------------ button

std::map<std::string, UiActions::Action, std::less<>>& UiActions::Table() {
  // Created on first use, so an action can be registered from another file's static initializer,
  // whatever order those run in.
  static std::map<std::string, Action, std::less<>> t;
  return t;
}

bool UiActions::Has(std::string_view name) { return Table().find(name) != Table().end(); }

// True only when the action reports that it ran. The other ways out log the button's name and the
// call, so a wrong binding can be traced to its place in the scene.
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
  switch (it->second(*target, c.arg)) {
    case Outcome::Ran: return true;
    case Outcome::NoComponent:
      log::Error("button {}: {} has no component for '{}'", button, target->name, c.call);
      return false;
    case Outcome::BadArgument:
      log::Error("button {}: '{}' cannot take the argument '{}'", button, c.call, c.arg);
      return false;
  }
  return false;
}

// Takes the string only when all of it is a number: "1.5" passes, while "1.5x", " 1" and "+1" are
// refused, as is a value outside float's range. from_chars ignores the locale, so the decimal sign
// is a point everywhere.
std::optional<float> UiActions::ParseNumber(const std::string& s) {
  float v = 0.f;
  const char* end = s.data() + s.size();
  const auto [p, ec] = std::from_chars(s.data(), end, v);
  if (ec != std::errc() || p != end || s.empty()) return std::nullopt;
  return v;
}

// ----------------------------------------------------------------------------------------- pointer

void PointerTrigger::Awake() {
  // The routing lives with the engine's input, set once however many triggers wake.
  Input& in = Input::Current();
  if (!in.HasAfterAdvance("ui.pointers")) in.SetAfterAdvance("ui.pointers", RoutePointers);
}

// Runs the bindings for every finger that lands, not just the first. The bindings and the name are
// copied because an action may change this trigger; after the copies the loop uses nothing of the
// object.
void PointerTrigger::Press() {
  ++fingers_;
  const std::vector<ClickCall> bound = onPointerDown;
  const std::string name = gameObject().name;
  for (const ClickCall& c : bound) UiActions::Run(c, name);
}

void PointerTrigger::Release() {
  // Keeps the count from going below zero when a release comes without a press; the bindings run
  // in that case too.
  if (fingers_ > 0) --fingers_;
  const std::vector<ClickCall> bound = onPointerUp;
  const std::string name = gameObject().name;
  for (const ClickCall& c : bound) UiActions::Run(c, name);
}

UiRect PlaceInParent(const RectTransform* rt, const UiRect& parent) {
  // An object without a RectTransform passes its parent's rectangle on to its children unchanged.
  if (!rt) return parent;
  const Vec2 psize = parent.size();
  // The anchored position is what game code sets and keeps; it is measured from the point between
  // the anchors that the pivot picks, here in the parent's rectangle as laid out on this screen.
  const Vec2 anchorPoint = parent.min + (rt->anchorMin + (rt->anchorMax - rt->anchorMin) * rt->pivot) * psize;
  const Vec2 pivotPoint = anchorPoint + rt->anchoredPosition();
  const Vec2 size = rt->sizeDelta + (rt->anchorMax - rt->anchorMin) * psize;
  UiRect r;
  r.min = pivotPoint - rt->pivot * size;
  r.max = r.min + size;
  return r;
}

std::vector<UiRect> StackChildren(const VerticalLayoutGroup& g, const std::vector<const RectTransform*>& children,
                                  const UiRect& parent) {
  std::vector<UiRect> out(children.size());
  // Relies on childAlignment's values running left, center, right in rows of three; changing their
  // order would break the placing. The vertical part of the alignment is not used here.
  const int col = static_cast<int>(g.childAlignment) % 3;
  // y grows upward, so stacking goes down from the top edge. With the top at 100, no padding,
  // spacing 10 and heights 30 and 20, the children take 70 to 100 and 40 to 60.
  float top = parent.max.y - g.paddingTop;
  for (size_t k = 0; k < children.size(); ++k) {
    // Only the order of placing is reversed. Each rectangle is stored at its child's own index, so
    // `out` still lines up with `children`.
    const size_t i = g.reverseArrangement ? children.size() - 1 - k : k;
    // A null child gets the width inside the padding and no height, but it still adds the spacing.
    const Vec2 size = children[i] ? children[i]->sizeDelta : Vec2(parent.size().x - g.paddingLeft - g.paddingRight, 0.f);
    float x = parent.min.x + g.paddingLeft;
    if (col == 1) x = (parent.min.x + g.paddingLeft + parent.max.x - g.paddingRight - size.x) * 0.5f;
    if (col == 2) x = parent.max.x - g.paddingRight - size.x;
    out[i] = UiRect{Vec2(x, top - size.y), Vec2(x + size.x, top)};
    top -= size.y + g.spacing;
  }
  return out;
}

std::optional<UiRect> ScreenRectOf(const GameObject& go, Vec2 screen) {
  // The chain from the root canvas down to `go`.
  std::vector<const GameObject*> chain;
  const Canvas* root = nullptr;
  for (const GameObject* g = &go; g; g = g->transform().parent() ? &g->transform().parent()->gameObject() : nullptr) {
    // One inactive object on the way up hides everything below it, so there is no rectangle.
    if (!g->activeSelf()) return std::nullopt;
    chain.push_back(g);
    // Overwritten on the way up, so the outermost enabled canvas is the one that counts. Objects
    // above it are then dropped from the chain.
    if (const Canvas* c = g->GetComponent<Canvas>(); c && c->enabled()) root = c;
  }
  if (!root) return std::nullopt;
  while (chain.back() != &root->gameObject()) chain.pop_back();
  const float scale = root->ScaleFor(screen);
  // Layout runs in canvas units and is multiplied back at the end. On a 1600 x 900 screen at scale
  // 2 the root rectangle is 800 x 450.
  UiRect r{Vec2(0.f), screen / scale};
  chain.pop_back();  // the root canvas is the whole screen
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) r = PlaceInParent((*it)->GetComponent<RectTransform>(), r);
  return UiRect{r.min * scale, r.max * scale};
}

namespace {

// Ties a finger to the trigger it landed on until it lifts. The reference is tested before use,
// since the trigger may be destroyed meanwhile.
struct PointerHold {
  int finger;
  Ref<PointerTrigger> trigger;
};

std::vector<PointerHold>& Holds() {
  static std::vector<PointerHold> holds;
  return holds;
}

// Overwritten while climbing, so the outermost canvas decides, whether enabled or not; 0 when
// there is none.
int SortingOrderOf(const GameObject& go) {
  int order = 0;
  for (const Transform* t = &go.transform(); t; t = t->parent())
    if (const Canvas* c = t->gameObject().GetComponent<Canvas>()) order = c->sortingOrder;
  return order;
}

}  // namespace

// Gives each new touch to the topmost interactable trigger under it, if there is one, and the end
// of that touch to the same trigger, wherever the finger has gone. Movement in between changes
// nothing. Without a current engine or input it does nothing.
void RoutePointers() {
  Engine* engine = Engine::TryCurrent();
  Input* in = Input::TryCurrent();
  if (!engine || !in) return;
  auto& holds = Holds();
  // Fingers of an earlier engine (a test's) mean nothing here.
  std::erase_if(holds, [](const PointerHold& h) { return !h.trigger; });
  const Vec2 screen(static_cast<float>(in->screenWidth()), static_cast<float>(in->screenHeight()));
  std::vector<PointerTrigger*> triggers;
  for (const Touch& t : in->touches()) {
    if (t.phase == TouchPhase::Began) {
      // Looked up when a finger lands, so a frame without new touches costs no search.
      if (triggers.empty()) triggers = engine->FindObjectsOfType<PointerTrigger>();
      PointerTrigger* top = nullptr;
      int topOrder = 0;
      for (PointerTrigger* p : triggers) {
        if (!p->IsInteractable()) continue;
        const std::optional<UiRect> r = ScreenRectOf(p->gameObject(), screen);
        if (!r || !r->Contains(t.position)) continue;
        const int order = SortingOrderOf(p->gameObject());
        // On equal sorting orders the later trigger in the list wins: among orders 0, 5 and 5 it
        // is the third.
        if (!top || order >= topOrder) {
          top = p;
          topOrder = order;
        }
      }
      if (top) {
        holds.push_back(PointerHold{t.fingerId, Ref<PointerTrigger>(top)});
        top->Press();
      }
    } else if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
      for (auto it = holds.begin(); it != holds.end(); ++it) {
        if (it->finger != t.fingerId) continue;
        Ref<PointerTrigger> held = it->trigger;
        // The hold is removed before the actions run, and `held` keeps the reference past the
        // erase. The iterator is no longer valid afterwards, so the loop must end here.
        holds.erase(it);
        if (PointerTrigger* p = held.get()) p->Release();
        break;
      }
    }
  }
}

// -------------------------------------------------------------------------------------------- wrap

namespace {

// Chinese, Japanese and Korean scripts, and their punctuation: a line may break after any of them.
bool BreaksAfter(char32_t cp) { return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFFEF); }

}  // namespace

// Splits the runs into characters, decides the breaks over all of them as one sequence, then puts
// the runs together again. A word may therefore span several styles and still wrap as a whole. The
// line width is the sum of single character widths, so kerning plays no part.
std::vector<TextRun> WrapRuns(const std::vector<TextRun>& runs, float width, const TextMeasure& measure) {
  struct Glyph {
    std::string text;  // one character (a malformed byte stands alone)
    size_t run;
    float width;
    bool cjk = false;
    bool breakBefore = false;  // a line break goes in front of it
  };
  std::vector<Glyph> glyphs;
  for (size_t ri = 0; ri < runs.size(); ++ri) {
    const std::string& t = runs[ri].text;
    for (size_t i = 0; i < t.size();) {
      char32_t cp = 0;
      size_t n = DecodeUtf8(t, i, cp);
      if (n == 0) n = 1;
      std::string ch = t.substr(i, n);
      const float w = ch == "\n" ? 0.f : measure(runs[ri], ch);
      // The test for n > 1 keeps out a malformed byte, for which `cp` may hold leftover bits of a
      // failed decode.
      glyphs.push_back(Glyph{std::move(ch), ri, w, n > 1 && BreaksAfter(cp)});
      i += n;
    }
  }
  // Greedy: fill each line, breaking at the last chance to break before it overflows.
  float lineWidth = 0.f;
  std::optional<size_t> chance;  // a space that can become the break, or a glyph a break may follow
  bool chanceIsSpace = false;
  size_t lineStart = 0;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    Glyph& g = glyphs[i];
    if (g.text == "\n") {
      lineWidth = 0.f;
      chance.reset();
      lineStart = i + 1;
      continue;
    }
    const bool space = g.text == " ";
    // The first character of a line stays even when it alone is too wide; without that test a
    // narrow width would put a break before it and leave an empty line.
    if (lineWidth + g.width > width && i > lineStart) {
      if (space) {
        // With characters 1 wide and a width of 5, "aa bb cc" fills the line with "aa bb"; the
        // next space does not fit and turns into the newline.
        g.text = "\n";  // the space where the line ends is the break
        lineWidth = 0.f;
        chance.reset();
        lineStart = i + 1;
        continue;
      }
      size_t next;
      if (chance) {
        // With a width of 4 the same text overflows at the second 'b'. The last chance is the
        // space after "aa", which becomes the newline, and the line restarts at the first 'b'.
        if (chanceIsSpace) {
          glyphs[*chance].text = "\n";
          next = *chance + 1;
        } else {
          // After a CJK character no space can be given up, so a newline is added in front of the
          // next glyph. That glyph exists, as the chance lies before `i`.
          glyphs[*chance + 1].breakBefore = true;
          next = *chance + 1;
        }
      } else {
        g.breakBefore = true;  // one word wider than the line: it breaks here
        next = i;
      }
      lineStart = next;
      lineWidth = 0.f;
      // What was already placed after the break now belongs to the new line, so its width is
      // counted again. `chance` was the latest one, so none is lost by the reset below.
      for (size_t k = next; k < i; ++k) lineWidth += glyphs[k].width;
      chance.reset();
    }
    lineWidth += g.width;
    if (space) {
      chance = i;
      chanceIsSpace = true;
    } else if (g.cjk) {
      chance = i;
      chanceIsSpace = false;
    }
  }
  // Back into the runs they came from, in order.
  std::vector<TextRun> out;
  // An index no glyph can have, so the first glyph opens a run. Runs without text produce no glyph
  // and disappear from the result.
  size_t current = runs.size();
  for (const Glyph& g : glyphs) {
    if (g.run != current) {
      TextRun r = runs[g.run];
      r.text.clear();
      out.push_back(std::move(r));
      current = g.run;
    }
    if (g.breakBefore) out.back().text += '\n';
    out.back().text += g.text;
  }
  return out;
}

// Stands in for a real font: a full em for CJK characters, half an em for others. At size 20 one
// Latin letter and one Chinese character give 1.5 * 20 = 30.
float EstimateTextWidth(const TextRun& run, std::string_view text) {
  float units = 0.f;
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    size_t n = DecodeUtf8(text, i, cp);
    if (n == 0) n = 1;
    units += n > 1 && BreaksAfter(cp) ? 1.f : 0.5f;
    i += n;
  }
  return units * static_cast<float>(run.size);
}

namespace {

struct MeasureSlot {
  TextMeasure measure;
  // Goes up with each SetTextMeasure, so code that keeps measured results can tell that they came
  // from an earlier measure.
  int generation = 0;
};
MeasureSlot& Measure() {
  static MeasureSlot slot;
  return slot;
}

}  // namespace

void SetTextMeasure(TextMeasure measure) {
  Measure().measure = std::move(measure);
  ++Measure().generation;
}

int TextMeasureGeneration() { return Measure().generation; }

float PreferredHeight(const Text& t, float width) {
  if (t.text.empty()) return 0.f;
  std::vector<TextRun> runs =
      t.richText ? ParseRichText(t.text, t.color, t.fontSize) : PlainTextRuns(t.text, t.color, t.fontSize);
  if (t.horizontalOverflow == HorizontalWrapMode::Wrap) {
    // With no measure set, or after an empty one was set, the estimate is used.
    const TextMeasure& m = Measure().measure;
    runs = WrapRuns(runs, width, m ? m : TextMeasure(EstimateTextWidth));
  }
  // Lines as the drawing stacks them.
  float total = 0.f, line = 0.f;
  bool filled = false;
  const auto endLine = [&] {
    // A line without text takes the base font size. With fontSize 20, "a<size=40>b</size>", an
    // empty line and "c" give 40 + 20 + 20 = 80.
    total += filled ? line : static_cast<float>(t.fontSize);
    line = 0.f;
    filled = false;
  };
  for (const TextRun& run : runs)
    for (size_t p = 0; p <= run.text.size();) {
      // A line may continue into the next run, so reaching the end of a run does not close it;
      // only a newline does. The loop allows p to equal the size, so a text ending in a newline
      // goes on to count the empty line after it.
      const size_t nl = std::min(run.text.find('\n', p), run.text.size());
      if (nl > p) {
        line = std::max(line, static_cast<float>(run.size));
        filled = true;
      }
      if (nl == run.text.size()) break;
      endLine();
      p = nl + 1;
    }
  endLine();
  return total;
}

// The bound calls run first, then the onClick listeners. True means the click was taken, even when
// one of the calls failed and logged an error.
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
  // The order sets the priority: a disabled button shows as disabled even while held down, and a
  // press hides the hover.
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
  // The bounds may be given in either order. NaN and infinity become the lower bound, because
  // clamp would let NaN through.
  const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  if (!std::isfinite(v)) v = lo;
  v = std::clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  return v;
}

void Slider::SetValue(float v) {
  // Compared after clamping, so pushing against an end that is already reached does not notify the
  // listeners again.
  const float before = value();
  value_ = Clamped(v);
  if (value_ != before) onValueChanged.Invoke(value_);
}

float Slider::normalizedValue() const {
  // Equal bounds would divide by zero. Reversed bounds work: from 10 to 0, a value of 2.5 gives
  // -7.5 / -10 = 0.75.
  if (maxValue == minValue) return 0.f;
  return std::clamp((value() - minValue) / (maxValue - minValue), 0.f, 1.f);
}

// With whole numbers the result may not read back the same: from 0 to 10, 0.26 becomes 2.6, is
// rounded to 3 and reads back as 0.3.
void Slider::SetNormalizedValue(float t) { SetValue(minValue + (maxValue - minValue) * std::clamp(t, 0.f, 1.f)); }

// ------------------------------------------------------------------------------------- input field

void InputField::ActivateInputField() {
  if (IsInteractable()) focused_ = true;
}

void InputField::DeactivateInputField() {
  if (!focused_) return;
  // Cleared before the listeners run, so one that calls this method again does not raise the event
  // twice.
  focused_ = false;
  onEndEdit.Invoke(text);
}

// Counts characters and not bytes, by skipping continuation bytes; characterLimit is compared with
// this number.
int InputField::length() const {
  int n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Adds what the field accepts and returns how many characters that was. Refused characters are
// skipped one by one: "1-2a" typed into an empty integer field leaves "12". The listeners hear of
// the whole input once, at the end, and not at all when nothing was accepted.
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
    // Control characters, newline and tab among them, are dropped without using up the limit.
    if (cp < 0x20 || cp == 0x7F) continue;
    // Ends the input rather than skipping: with a limit of 3 and "ab" in the field, typing "cd"
    // adds the "c" and returns 1. A limit of 0 or less means none.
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
  // One star per character, so a two-byte letter does not show as two.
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
    // Also ensures below that the lower limit of the clamp does not exceed the upper one. A
    // viewport from 0 to 100 over content from 0 to 300 allows -200 to 0, so a delta of 50 gives
    // 0.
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
      .Field("richText", &Text::richText)
      .Field("horizontalOverflow", &Text::horizontalOverflow);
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
  // The field "onClick" is the list of bound calls, not the event of the same name that code
  // listens to.
  r.Register<Button>("Button")
      .Field("onClick", &Button::calls)
      .Field("interactable", &Button::interactable)
      .Field("normalColor", &Button::normalColor)
      .Field("highlightedColor", &Button::highlightedColor)
      .Field("pressedColor", &Button::pressedColor)
      .Field("disabledColor", &Button::disabledColor);
  r.Register<VerticalLayoutGroup>("VerticalLayoutGroup")
      .Field("paddingLeft", &VerticalLayoutGroup::paddingLeft)
      .Field("paddingRight", &VerticalLayoutGroup::paddingRight)
      .Field("paddingTop", &VerticalLayoutGroup::paddingTop)
      .Field("spacing", &VerticalLayoutGroup::spacing)
      .Field("childAlignment", &VerticalLayoutGroup::childAlignment)
      .Field("reverseArrangement", &VerticalLayoutGroup::reverseArrangement);
  r.Register<PointerTrigger>("PointerTrigger")
      .Field("onPointerDown", &PointerTrigger::onPointerDown)
      .Field("onPointerUp", &PointerTrigger::onPointerUp)
      .Field("interactable", &PointerTrigger::interactable)
      .Field("pressedColor", &PointerTrigger::pressedColor);
  // "value" goes through an accessor to the stored number. Writing it this way does not pass
  // through SetValue, so onValueChanged is not raised.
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
