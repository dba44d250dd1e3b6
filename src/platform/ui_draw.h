#pragma once
// Lays out and draws the widgets of every active Canvas with the current Dear ImGui context, and
// routes the pointer and typing to them. It needs no window: whoever owns the ImGui context (the
// window, or a test) sets the display size, feeds input and renders the draw data.
//
// Each frame, between ImGui::NewFrame() and ImGui::Render():
//   vn::ui_draw::DrawFrame(engine);
// and once after ImGui::CreateContext(), before the renderer builds the font texture:
//   vn::ui_draw::LoadFonts();
//
// Layout: a root Canvas fills the screen; its units are pixels of its reference resolution, scaled
// by Canvas::ScaleFor. A RectTransform places its object inside the parent's rectangle from its
// anchors, pivot, sizeDelta and anchored position (y up, as the model keeps it), so a widget set
// with SetAnchoredPosition keeps its place at its anchors on any screen; an object without one
// fills its parent's rectangle. Objects draw in hierarchy order, parents before children, so later
// siblings lie on top. An inactive object, and everything below it, is neither drawn nor clicked.
//
// No ImGui type appears here: texture ids are plain integers the renderer hands out.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/math.h"

namespace vn {

class Engine;
class GameObject;

namespace ui_draw {

// The game's font: Noto Sans CJK (its simplified Chinese face) from the system's font folder.
inline constexpr const char* kFontPath = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
inline constexpr int kFontFace = 2;            // face index in the collection: Noto Sans CJK SC
// The CJK font lacks Latin Extended-A (Turkish ğ ı İ ş); those letters are merged in from this one.
inline constexpr const char* kLatinFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr float kFontPixelSize = 32.f;  // the atlas size; texts are scaled from it

// Characters the atlas holds besides Latin, Latin-1, Latin Extended-A (Turkish) and punctuation:
// the Chinese texts of the game. Texts with other characters are added with `extraCharacters`.
extern const char* const kGameCjkCharacters;

struct FontInfo {
  bool gameFont = false;  // false: ImGui's own font (the file was missing or unreadable)
  double buildMilliseconds = 0;
  int atlasWidth = 0, atlasHeight = 0;
  int glyphs = 0;
};

// Adds the game's font to the current context's atlas as its default font. When the file is missing
// or unreadable, logs one error and falls back to ImGui's own font. `extraCharacters` (UTF-8) are
// added to the glyph set; `commonChinese` adds the 2500 common simplified Chinese characters and
// kana, so that names and chat typed by players show (at 32 px: a 1024x2048 atlas instead of
// 512x512, about 120 ms to build instead of 40). Returns whether the game's font went in. From then
// on the UI model measures text (SetTextMeasure) with the current context's font, as it is drawn.
bool LoadFonts(const std::string& path = kFontPath, float pixelSize = kFontPixelSize,
               std::string_view extraCharacters = {}, bool commonChinese = true);
// Builds the current context's atlas now (otherwise the renderer does when it first asks for the
// texture) and reports what was built and how long it took.
FontInfo BuildFontAtlas();

// The renderer's texture for a sprite name, 0 when it has none (the Image then draws a rectangle
// of its colour).
using SpriteLookup = std::function<std::uint64_t(std::string_view sprite)>;
void SetSpriteLookup(SpriteLookup lookup);

// Draws one frame of every active root Canvas of the engine onto ImGui's background draw list at
// io.DisplaySize, and hands the frame's clicks, drags, wheel and typed characters to the widgets.
void DrawFrame(Engine& engine);

// After DrawFrame: the pointer is over a widget that takes clicks (or drags a slider), so the game
// should not read this click as its own; a text field has the focus, so keys are typing.
bool WantsMouse();
bool WantsKeyboard();
// Whether a press at `p` (screen pixels, y down) lands on a widget that takes clicks, as the last
// DrawFrame laid them out: for a press that comes with the pointer's arrival, which WantsMouse,
// measured where the pointer was a frame ago, would miss.
bool WantsMouseAt(Vec2 p);

// A rectangle on the screen in pixels, y down.
struct ScreenRect {
  Vec2 min{0.f}, max{0.f};
  Vec2 size() const { return max - min; }
  Vec2 center() const { return (min + max) * 0.5f; }
  bool Contains(Vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y; }
};

// Where `go` was laid out in the last DrawFrame; nullopt when it was not drawn (inactive, not
// under a canvas, or not yet laid out).
std::optional<ScreenRect> LastRect(const GameObject& go);

// Where a point of the world shows on the screen, for signs in the world (name tags).
struct WorldView {
  Vec3 eye{0.f, 2.f, -10.f};
  Quat rotation = QuatIdentity();
  float fieldOfView = 60.f;  // vertical, degrees
  float nearClip = 0.3f, farClip = 1000.f;
  Vec2 screen{0.f};  // pixels
};
struct WorldSign {
  Vec2 at{0.f};               // pixels, y down
  float pixelsPerMetre = 0.f; // how large a metre facing the camera is there
  float depth = 0.f;          // metres along the view
};
// nullopt when the point is behind the camera, nearer than its near plane or beyond its far plane.
std::optional<WorldSign> PlaceWorldSign(Vec3 at, const WorldView& view);
// The view of Camera::main() (the renderer's fallback view without one) on a screen of `screen`.
WorldView MainCameraView(Vec2 screen);

// Forgets the pointer and layout state (a new scene, a new ImGui context in tests).
void Reset();

}  // namespace ui_draw
}  // namespace vn
