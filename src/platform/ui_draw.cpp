#include "platform/ui_draw.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <chrono>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace vn::ui_draw {

// The Chinese the game's own texts show (the loading line of the scoreboard's menu button).
const char* const kGameCjkCharacters = "加载中";

namespace {

// A rectangle in canvas units, y up.
struct CanvasRect {
  Vec2 min{0.f}, max{0.f};
  Vec2 size() const { return max - min; }
};

enum class HitKind { Button, Slider, Field, Blocker };

struct Hit {
  HitKind kind;
  ScreenRect rect;
  ScreenRect clip;
  Component* widget;
};

struct ScrollArea {
  ScrollRect* scroll;
  ScreenRect rect;
  ScreenRect clip;
  CanvasRect view;
};

struct State {
  SpriteLookup sprites;
  std::unordered_map<const GameObject*, ScreenRect> rects;
  std::unordered_map<const GameObject*, CanvasRect> canvasRects;
  Ref<Button> pressed, hovered;
  Ref<Slider> dragging;
  Ref<InputField> focused;
  std::vector<std::pair<ScreenRect, ScreenRect>> hitRects;  // last frame's click targets and their clips
  bool wantsMouse = false, wantsKeyboard = false;
  bool missingFontLogged = false, missingLatinLogged = false;
};

State& S() {
  static State s;
  return s;
}

// One frame's drawing: the canvas in hand, its scale, and what input can reach.
struct Frame {
  ImDrawList* dl = nullptr;
  ImFont* font = nullptr;
  float scale = 1.f;
  // Where canvas unit (0, 0) lies on the screen: the lower-left corner for a screen canvas, the
  // projected pivot for a canvas in the world.
  Vec2 origin{0.f};
  ScreenRect clip;
  std::vector<Hit> hits;
  std::vector<ScrollArea> scrolls;
  std::unordered_map<const Slider*, ScreenRect> sliders;
};

ImU32 ToU32(Color c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)); }
Color Mul(Color a, Color b) { return Color{a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
ImVec2 V(Vec2 v) { return ImVec2(v.x, v.y); }

ScreenRect ToScreen(const CanvasRect& r, const Frame& f) {
  return ScreenRect{Vec2(f.origin.x + r.min.x * f.scale, f.origin.y - r.max.y * f.scale),
                    Vec2(f.origin.x + r.max.x * f.scale, f.origin.y - r.min.y * f.scale)};
}

ScreenRect Intersect(ScreenRect a, ScreenRect b) {
  ScreenRect r{glm::max(a.min, b.min), glm::min(a.max, b.max)};
  r.max = glm::max(r.max, r.min);
  return r;
}

// The rectangle of `go` inside its parent's rectangle.
CanvasRect Place(const GameObject& go, const CanvasRect& parent) {
  const UiRect r = PlaceInParent(go.GetComponent<RectTransform>(), UiRect{parent.min, parent.max});
  return CanvasRect{r.min, r.max};
}

// --- text ---

struct Segment {
  const char* begin;
  const char* end;
  const TextRun* run;
};

void DrawRuns(Frame& f, const std::vector<TextRun>& given, ScreenRect r, TextAnchor anchor, int baseSize, bool wrap = false) {
  if (given.empty()) return;
  const std::vector<TextRun> runs =
      wrap ? WrapRuns(given, r.size().x,
                      [&f](const TextRun& run, std::string_view t) {
                        const float px = static_cast<float>(run.size) * f.scale;
                        return f.font->CalcTextSizeA(px, FLT_MAX, 0.f, t.data(), t.data() + t.size()).x;
                      })
           : given;
  std::vector<std::vector<Segment>> lines(1);
  for (const TextRun& run : runs) {
    const char* p = run.text.data();
    const char* end = p + run.text.size();
    while (p <= end) {
      const char* nl = std::find(p, end, '\n');
      if (nl > p) lines.back().push_back(Segment{p, nl, &run});
      if (nl == end) break;
      lines.emplace_back();
      p = nl + 1;
    }
  }
  struct Measured {
    float width = 0, height = 0;
  };
  std::vector<Measured> m(lines.size());
  float total = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    float h = static_cast<float>(baseSize) * f.scale;
    if (!lines[i].empty()) h = 0;
    for (const Segment& s : lines[i]) {
      const float px = static_cast<float>(s.run->size) * f.scale;
      m[i].width += f.font->CalcTextSizeA(px, FLT_MAX, 0.f, s.begin, s.end).x + (s.run->bold ? std::max(1.f, px / 24.f) : 0.f);
      h = std::max(h, px);
    }
    m[i].height = h;
    total += h;
  }
  const int col = static_cast<int>(anchor) % 3, row = static_cast<int>(anchor) / 3;
  float y = row == 0 ? r.min.y : row == 1 ? (r.min.y + r.max.y - total) * 0.5f : r.max.y - total;
  for (size_t i = 0; i < lines.size(); ++i) {
    float x = col == 0 ? r.min.x : col == 1 ? (r.min.x + r.max.x - m[i].width) * 0.5f : r.max.x - m[i].width;
    for (const Segment& s : lines[i]) {
      const float px = static_cast<float>(s.run->size) * f.scale;
      const ImVec2 at(x, y + m[i].height - px);
      const ImU32 c = ToU32(s.run->color);
      f.dl->AddText(f.font, px, at, c, s.begin, s.end);
      float w = f.font->CalcTextSizeA(px, FLT_MAX, 0.f, s.begin, s.end).x;
      if (s.run->bold) {
        // The atlas holds one weight: bold is the text drawn again a little to the right.
        const float off = std::max(1.f, px / 24.f);
        f.dl->AddText(f.font, px, ImVec2(at.x + off, at.y), c, s.begin, s.end);
        w += off;
      }
      x += w;
    }
    y += m[i].height;
  }
}

// --- widgets ---

void DrawSlider(Frame& f, const Slider& s, ScreenRect r) {
  f.dl->AddRectFilled(V(r.min), V(r.max), ToU32(s.backgroundColor));
  const float t = s.normalizedValue();
  ScreenRect fill = r;
  Vec2 end;
  const Vec2 sz = r.size();
  switch (s.direction) {
    case SliderDirection::LeftToRight: fill.max.x = r.min.x + sz.x * t; end = Vec2(fill.max.x, r.center().y); break;
    case SliderDirection::RightToLeft: fill.min.x = r.max.x - sz.x * t; end = Vec2(fill.min.x, r.center().y); break;
    case SliderDirection::BottomToTop: fill.min.y = r.max.y - sz.y * t; end = Vec2(r.center().x, fill.min.y); break;
    case SliderDirection::TopToBottom: fill.max.y = r.min.y + sz.y * t; end = Vec2(r.center().x, fill.max.y); break;
  }
  const Color dim{1.f, 1.f, 1.f, s.IsInteractable() ? 1.f : 0.5f};
  if (t > 0.f) f.dl->AddRectFilled(V(fill.min), V(fill.max), ToU32(Mul(s.fillColor, dim)));
  const float side = std::min(sz.x, sz.y);
  f.dl->AddRectFilled(V(end - Vec2(side * 0.5f)), V(end + Vec2(side * 0.5f)), ToU32(Mul(s.handleColor, dim)));
}

void DrawField(Frame& f, const InputField& in, ScreenRect r) {
  // A field that takes no typing is drawn faded, as a disabled slider is.
  const Color dim{1.f, 1.f, 1.f, in.IsInteractable() ? 1.f : 0.5f};
  f.dl->AddRectFilled(V(r.min), V(r.max), ToU32(Mul(in.backgroundColor, dim)));
  const bool empty = in.text.empty();
  const std::string shown = empty ? in.placeholder : in.DisplayText();
  const float pad = 6.f * f.scale;
  const ScreenRect inner{r.min + Vec2(pad, 0.f), r.max - Vec2(pad, 0.f)};
  // What was typed is never read as markup.
  DrawRuns(f, PlainTextRuns(shown, empty ? in.placeholderColor : in.textColor, in.fontSize), inner,
           TextAnchor::MiddleLeft, in.fontSize);
  if (in.isFocused()) {
    const float px = static_cast<float>(in.fontSize) * f.scale;
    const float w = empty ? 0.f : f.font->CalcTextSizeA(px, FLT_MAX, 0.f, shown.data(), shown.data() + shown.size()).x;
    const float x = inner.min.x + w + 1.f, cy = r.center().y;
    f.dl->AddLine(ImVec2(x, cy - px * 0.5f), ImVec2(x, cy + px * 0.5f), ToU32(in.textColor), std::max(1.f, f.scale * 2.f));
  }
}

void DrawObject(Frame& f, GameObject& go, const CanvasRect& parent, bool isRoot) {
  if (!go.activeSelf()) return;
  State& st = S();
  const CanvasRect cr = isRoot ? parent : Place(go, parent);
  const ScreenRect r = ToScreen(cr, f);
  st.rects[&go] = r;
  st.canvasRects[&go] = cr;
  const ScreenRect clip = f.clip;
  const auto enabled = [](const Component* c) { return c && c->enabled(); };

  if (auto* p = go.GetComponent<Panel>(); enabled(p)) {
    f.dl->AddRectFilled(V(r.min), V(r.max), ToU32(p->color));
    if (p->blocksClicks) f.hits.push_back(Hit{HitKind::Blocker, r, clip, p});
  }
  auto* button = go.GetComponent<Button>();
  if (!enabled(button)) button = nullptr;
  Color tint = button ? button->tint() : Color{};
  // An on-screen control darkens while a finger holds it.
  if (const auto* trigger = go.GetComponent<PointerTrigger>(); enabled(trigger) && trigger->pressed())
    tint = Mul(tint, trigger->pressedColor);
  auto* image = go.GetComponent<Image>();
  if (enabled(image) && !image->sprite.empty()) {
    const std::uint64_t tex = st.sprites ? st.sprites(image->sprite) : 0;
    const ImU32 c = ToU32(Mul(image->color, tint));
    if (tex)
      f.dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(tex)), V(r.min), V(r.max),
                     ImVec2(0, 0), ImVec2(1, 1), c);
    else
      f.dl->AddRectFilled(V(r.min), V(r.max), c);
  }
  // A held control without a picture of its own (an arm of the direction pad over the pad's
  // picture) shows its hold as a rectangle of its pressed colour.
  if (const auto* trigger = go.GetComponent<PointerTrigger>();
      enabled(trigger) && trigger->pressed() && !(enabled(image) && !image->sprite.empty()))
    f.dl->AddRectFilled(V(r.min), V(r.max), ToU32(trigger->pressedColor));
  if (button) {
    if (!enabled(image)) f.dl->AddRectFilled(V(r.min), V(r.max), ToU32(tint));
    f.hits.push_back(Hit{HitKind::Button, r, clip, button});
  }
  if (auto* s = go.GetComponent<Slider>(); enabled(s)) {
    DrawSlider(f, *s, r);
    f.hits.push_back(Hit{HitKind::Slider, r, clip, s});
    f.sliders[s] = r;
  }
  if (auto* in = go.GetComponent<InputField>(); enabled(in)) {
    DrawField(f, *in, r);
    f.hits.push_back(Hit{HitKind::Field, r, clip, in});
  }
  if (auto* t = go.GetComponent<Text>(); enabled(t) && !t->text.empty()) {
    DrawRuns(f, t->richText ? ParseRichText(t->text, t->color, t->fontSize) : PlainTextRuns(t->text, t->color, t->fontSize),
             r, t->alignment, t->fontSize, t->horizontalOverflow == HorizontalWrapMode::Wrap);
  }

  auto* scroll = go.GetComponent<ScrollRect>();
  if (!enabled(scroll)) scroll = nullptr;
  if (scroll) {
    f.scrolls.push_back(ScrollArea{scroll, r, clip, cr});
    f.clip = Intersect(clip, r);
    f.dl->PushClipRect(V(f.clip.min), V(f.clip.max), false);
  }
  // No game code runs during the walk (handlers run after it), so the hierarchy holds still.
  if (const auto* stack = go.GetComponent<VerticalLayoutGroup>(); enabled(stack)) {
    std::vector<GameObject*> shown;
    std::vector<const RectTransform*> rts;
    for (Transform* ch : go.transform().children())
      if (ch->gameObject().activeSelf()) {
        shown.push_back(&ch->gameObject());
        rts.push_back(ch->gameObject().GetComponent<RectTransform>());
      }
    const std::vector<UiRect> rows = StackChildren(*stack, rts, UiRect{cr.min, cr.max});
    for (size_t k = 0; k < shown.size(); ++k) DrawObject(f, *shown[k], CanvasRect{rows[k].min, rows[k].max}, true);
  } else {
    for (Transform* ch : go.transform().children()) DrawObject(f, ch->gameObject(), cr, false);
  }
  if (scroll) {
    f.dl->PopClipRect();
    f.clip = clip;
  }
}

void AppendUtf8(std::string& out, unsigned int cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool KeyPressed(ImGuiKey key) {
  const int k = ImGui::GetKeyIndex(key);
  return k >= 0 && ImGui::IsKeyPressed(k, true);
}

float SliderFraction(const Slider& s, ScreenRect r, Vec2 mouse) {
  const Vec2 sz = glm::max(r.size(), Vec2(1e-6f));
  switch (s.direction) {
    case SliderDirection::LeftToRight: return (mouse.x - r.min.x) / sz.x;
    case SliderDirection::RightToLeft: return (r.max.x - mouse.x) / sz.x;
    case SliderDirection::BottomToTop: return (r.max.y - mouse.y) / sz.y;
    case SliderDirection::TopToBottom: return (mouse.y - r.min.y) / sz.y;
  }
  return 0.f;
}

void RouteInput(Frame& f) {
  State& st = S();
  st.hitRects.clear();
  for (const Hit& h : f.hits) st.hitRects.emplace_back(h.rect, h.clip);
  ImGuiIO& io = ImGui::GetIO();
  const bool valid = ImGui::IsMousePosValid(&io.MousePos);
  const Vec2 mouse(io.MousePos.x, io.MousePos.y);

  // The topmost thing under the pointer: later in the walk lies on top.
  const Hit* top = nullptr;
  if (valid)
    for (auto it = f.hits.rbegin(); it != f.hits.rend(); ++it)
      if (it->rect.Contains(mouse) && it->clip.Contains(mouse)) {
        top = &*it;
        break;
      }
  st.wantsMouse = top != nullptr || st.dragging.get() != nullptr;
  Button* overButton = top && top->kind == HitKind::Button ? static_cast<Button*>(top->widget) : nullptr;
  Slider* overSlider = top && top->kind == HitKind::Slider ? static_cast<Slider*>(top->widget) : nullptr;
  InputField* overField = top && top->kind == HitKind::Field ? static_cast<InputField*>(top->widget) : nullptr;

  if (ImGui::IsMouseClicked(0)) {
    st.pressed.Reset(overButton && overButton->IsInteractable() ? overButton : nullptr);
    st.dragging.Reset(overSlider && overSlider->IsInteractable() ? overSlider : nullptr);
    InputField* was = st.focused.get();
    if (overField && overField->IsInteractable()) {
      if (was && was != overField) was->DeactivateInputField();
      overField->ActivateInputField();
      st.focused.Reset(overField);
    } else {
      st.focused.Reset();
      if (was) was->DeactivateInputField();
    }
  }

  if (Slider* s = st.dragging.get()) {
    auto it = f.sliders.find(s);
    if (it == f.sliders.end() || !s->IsInteractable() || !io.MouseDown[0])
      st.dragging.Reset();
    else
      s->SetNormalizedValue(SliderFraction(*s, it->second, mouse));
  }

  // Pointer looks: the hovered button lights up, the pressed one darkens while held over it.
  if (Button* h = st.hovered.get(); h && h != overButton) h->SetPointer(false, false);
  if (overButton) overButton->SetPointer(true, io.MouseDown[0] && st.pressed.get() == overButton);
  st.hovered.Reset(overButton);

  if (ImGui::IsMouseReleased(0)) {
    Button* p = st.pressed.get();
    st.pressed.Reset();
    st.dragging.Reset();
    // Released over the button it went down on: a click. The handlers may change anything, so
    // nothing of this frame's walk is used after them.
    if (p && p == overButton) {
      p->SetPointer(true, false);
      p->Click();
    }
  }

  if (io.MouseWheel != 0.f && valid) {
    for (auto it = f.scrolls.rbegin(); it != f.scrolls.rend(); ++it) {
      if (!it->rect.Contains(mouse) || !it->clip.Contains(mouse)) continue;
      ScrollRect* sr = it->scroll;
      RectTransform* content = sr->content.get();
      if (!content) break;
      auto cr = st.canvasRects.find(&content->gameObject());
      if (cr == st.canvasRects.end()) break;
      // Wheel up shows what lies above: the content moves down.
      const Vec2 delta(-io.MouseWheelH * sr->scrollSensitivity, -io.MouseWheel * sr->scrollSensitivity);
      sr->ScrollBy(delta, it->view.min, it->view.max, cr->second.min, cr->second.max);
      st.wantsMouse = true;
      break;
    }
  }

  InputField* field = st.focused.get();
  if (field && !field->isFocused()) {
    st.focused.Reset();
    field = nullptr;
  }
  if (field) {
    std::string typed;
    for (ImWchar c : io.InputQueueCharacters) AppendUtf8(typed, c);
    if (!typed.empty()) field->Type(typed);
    if (KeyPressed(ImGuiKey_Backspace)) field->Backspace();
    if (KeyPressed(ImGuiKey_Enter) || KeyPressed(ImGuiKey_KeyPadEnter) || KeyPressed(ImGuiKey_Escape)) {
      st.focused.Reset();
      field->DeactivateInputField();
      field = nullptr;
    }
  }
  st.wantsKeyboard = field != nullptr;
}

// The glyph ranges of the atlas: they must outlive the atlas build, so they are kept here.
ImVector<ImWchar>& GlyphRanges(std::string_view extra, bool commonChinese) {
  static ImVector<ImWchar> ranges;
  static std::string built;
  static bool builtCommon = false;
  static bool done = false;
  if (done && built == extra && builtCommon == commonChinese) return ranges;
  ImFontGlyphRangesBuilder b;
  static const ImWchar kBase[] = {
      0x0020, 0x00FF,  // Basic Latin and Latin-1
      0x0100, 0x017F,  // Latin Extended-A: ğ Ğ ı İ ş Ş
      0x2000, 0x206F,  // general punctuation: dashes, quotes, the ellipsis
      0x20A0, 0x20CF,  // currency signs
      0x3000, 0x303F,  // CJK punctuation
      0xFF00, 0xFFEF,  // full-width forms
      0,
  };
  b.AddRanges(kBase);
  b.AddText(kGameCjkCharacters);
  // Names and chat typed by players: the 2500 common simplified characters (with kana), which
  // ImGui lists.
  if (commonChinese) b.AddRanges(ImGui::GetIO().Fonts->GetGlyphRangesChineseSimplifiedCommon());
  if (!extra.empty()) b.AddText(extra.data(), extra.data() + extra.size());
  ranges.clear();
  b.BuildRanges(&ranges);
  built = std::string(extra);
  builtCommon = commonChinese;
  done = true;
  return ranges;
}

// Widths in canvas units with the font the current context draws with, for layout done outside
// the drawing (a chat line as tall as its wrapped text): the same widths the drawing wraps by. The
// atlas is built when it is not yet (the renderer would build it for its first frame anyway); with
// no context (the window went) the model's estimate.
float FontWidth(const TextRun& run, std::string_view t) {
  if (!ImGui::GetCurrentContext()) return EstimateTextWidth(run, t);
  ImGuiIO& io = ImGui::GetIO();
  if (!io.Fonts || io.Fonts->Fonts.empty()) return EstimateTextWidth(run, t);
  if (!io.Fonts->IsBuilt()) io.Fonts->Build();
  ImFont* font = io.FontDefault ? io.FontDefault : io.Fonts->Fonts[0];
  return font->CalcTextSizeA(static_cast<float>(run.size), FLT_MAX, 0.f, t.data(), t.data() + t.size()).x;
}

}  // namespace

bool LoadFonts(const std::string& path, float pixelSize, std::string_view extraCharacters, bool commonChinese) {
  // From now on text is laid out with the widths it is drawn with, from the first frame on.
  SetTextMeasure(FontWidth);
  ImGuiIO& io = ImGui::GetIO();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    if (!S().missingFontLogged) log::Error("ui font {} is missing; drawing with the built-in font", path);
    S().missingFontLogged = true;
    io.Fonts->AddFontDefault();
    return false;
  }
  ImFontConfig cfg;
  cfg.FontNo = kFontFace;
  cfg.OversampleH = 1;  // the atlas is large already; horizontal oversampling would double it
  cfg.OversampleV = 1;
  cfg.PixelSnapH = true;
  ImFont* font = io.Fonts->AddFontFromFileTTF(path.c_str(), pixelSize, &cfg, GlyphRanges(extraCharacters, commonChinese).Data);
  if (!font) {
    if (!S().missingFontLogged) log::Error("ui font {} could not be read; drawing with the built-in font", path);
    S().missingFontLogged = true;
    io.Fonts->AddFontDefault();
    return false;
  }
  // The CJK font has no Latin Extended-A (ğ, ı, İ, ş): those letters come from a Latin font merged
  // into the same atlas font. Glyphs the first font has are kept.
  if (std::filesystem::is_regular_file(kLatinFontPath, ec)) {
    static const ImWchar kLatinExtra[] = {0x0100, 0x017F, 0x2000, 0x206F, 0x20A0, 0x20CF, 0};
    ImFontConfig merge;
    merge.MergeMode = true;
    merge.OversampleH = 1;
    merge.OversampleV = 1;
    merge.PixelSnapH = true;
    io.Fonts->AddFontFromFileTTF(kLatinFontPath, pixelSize, &merge, kLatinExtra);
  } else if (!S().missingLatinLogged) {
    S().missingLatinLogged = true;
    log::Warning("ui font {} is missing; Turkish letters will not show", kLatinFontPath);
  }
  io.FontDefault = font;
  return true;
}

FontInfo BuildFontAtlas() {
  ImGuiIO& io = ImGui::GetIO();
  FontInfo info;
  const auto t0 = std::chrono::steady_clock::now();
  unsigned char* pixels = nullptr;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &info.atlasWidth, &info.atlasHeight);
  info.buildMilliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  for (ImFont* f : io.Fonts->Fonts) info.glyphs += f->Glyphs.Size;
  info.gameFont = io.FontDefault != nullptr;
  return info;
}

void SetSpriteLookup(SpriteLookup lookup) { S().sprites = std::move(lookup); }

std::optional<WorldSign> PlaceWorldSign(Vec3 at, const WorldView& view) {
  if (view.screen.x <= 0.f || view.screen.y <= 0.f) return std::nullopt;
  const Vec3 d = at - view.eye;
  const Vec3 fwd = view.rotation * Vec3(0, 0, 1), right = view.rotation * Vec3(1, 0, 0), up = view.rotation * Vec3(0, 1, 0);
  const float z = glm::dot(d, fwd);
  if (!(z >= std::max(view.nearClip, 1e-3f)) || z > view.farClip) return std::nullopt;
  const float focal = 1.f / std::tan(glm::radians(std::clamp(view.fieldOfView, 1.f, 179.f)) * 0.5f);
  const float aspect = view.screen.x / view.screen.y;
  const float nx = glm::dot(d, right) * focal / (aspect * z), ny = glm::dot(d, up) * focal / z;
  WorldSign s;
  s.at = Vec2((nx * 0.5f + 0.5f) * view.screen.x, (0.5f - ny * 0.5f) * view.screen.y);
  s.pixelsPerMetre = view.screen.y * 0.5f * focal / z;
  s.depth = z;
  return s;
}

WorldView MainCameraView(Vec2 screen) {
  WorldView v;
  v.screen = screen;
  if (Camera* cam = Camera::main()) {
    v.eye = cam->transform().position();
    v.rotation = cam->transform().rotation();
    v.fieldOfView = cam->fieldOfView;
    v.nearClip = cam->nearClipPlane;
    v.farClip = cam->farClipPlane;
  }
  return v;
}

void DrawFrame(Engine& engine) {
  State& st = S();
  st.rects.clear();
  st.canvasRects.clear();
  ImGuiIO& io = ImGui::GetIO();
  Frame f;
  f.dl = ImGui::GetBackgroundDrawList();
  f.font = ImGui::GetFont();
  const Vec2 screen(io.DisplaySize.x, io.DisplaySize.y);

  // Root canvases: active ones with no canvas above them, in sorting order, then scene order.
  std::vector<Canvas*> roots, signs;
  for (Canvas* c : engine.FindObjectsOfType<Canvas>()) {
    const Transform* p = c->transform().parent();
    if (p && p->gameObject().GetComponentInParent<Canvas>()) continue;
    (c->renderMode == CanvasRenderMode::WorldSpace ? signs : roots).push_back(c);
  }
  std::stable_sort(roots.begin(), roots.end(), [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });

  // Signs in the world first, under the screen's widgets, the farthest first so nearer ones lie on
  // top. They take no input: what they laid down for it is dropped before the screen canvases.
  const WorldView view = MainCameraView(screen);
  struct Placed {
    Canvas* canvas;
    WorldSign sign;
  };
  std::vector<Placed> placed;
  // A sign behind a wall is hidden as the wall would hide it: the line from the eye to it must be
  // clear of solid colliders (the camera's own body aside). Only signs in view are asked.
  Camera* eyeCam = Camera::main();
  const Rigidbody* own = eyeCam ? eyeCam->gameObject().GetComponentInParent<Rigidbody>() : nullptr;
  for (Canvas* c : signs) {
    const Vec3 at = c->transform().position();
    auto s = PlaceWorldSign(at, view);
    if (!s || s->at.x < -screen.x || s->at.x > 2.f * screen.x || s->at.y < -screen.y || s->at.y > 2.f * screen.y) continue;
    const Vec3 to = at - view.eye;
    const float dist = glm::length(to);
    RaycastHit hit;
    if (dist > 1e-3f && engine.physics().Raycast(view.eye, to, hit, dist, QueryTriggers::Ignore, own) &&
        hit.distance < dist - 0.05f)
      continue;
    placed.push_back({c, *s});
  }
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.sign.depth > b.sign.depth; });
  for (const Placed& p : placed) {
    const RectTransform* rt = p.canvas->GetComponent<RectTransform>();
    const Vec2 size = rt ? rt->sizeDelta : p.canvas->referenceResolution;
    const Vec2 pivot = rt ? rt->pivot : Vec2(0.5f);
    f.scale = std::fabs(p.canvas->transform().lossyScale().x) * p.sign.pixelsPerMetre;
    if (!(f.scale * std::max(size.x, size.y) >= 2.f) || !std::isfinite(f.scale)) continue;  // a speck, or nothing
    f.origin = p.sign.at;
    f.clip = ScreenRect{Vec2(0.f), screen};
    CanvasRect r;
    r.min = -pivot * size;
    r.max = r.min + size;
    DrawObject(f, p.canvas->gameObject(), r, true);
  }
  f.hits.clear();
  f.scrolls.clear();
  f.sliders.clear();

  f.origin = Vec2(0.f, screen.y);
  for (Canvas* c : roots) {
    f.scale = c->ScaleFor(screen);
    f.clip = ScreenRect{Vec2(0.f), screen};
    CanvasRect full;
    full.max = screen / f.scale;
    DrawObject(f, c->gameObject(), full, true);
  }
  RouteInput(f);
}

bool WantsMouse() { return S().wantsMouse; }
bool WantsKeyboard() { return S().wantsKeyboard; }

bool WantsMouseAt(Vec2 p) {
  const State& st = S();
  if (st.dragging.get()) return true;
  for (const auto& [rect, clip] : st.hitRects)
    if (rect.Contains(p) && clip.Contains(p)) return true;
  return false;
}

std::optional<ScreenRect> LastRect(const GameObject& go) {
  auto it = S().rects.find(&go);
  if (it == S().rects.end()) return std::nullopt;
  return it->second;
}

void Reset() {
  State& st = S();
  State fresh;
  fresh.sprites = std::move(st.sprites);
  fresh.missingFontLogged = st.missingFontLogged;  // the missing file is reported once a process
  fresh.missingLatinLogged = st.missingLatinLogged;
  st = std::move(fresh);
}

}  // namespace vn::ui_draw
