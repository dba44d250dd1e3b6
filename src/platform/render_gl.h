#pragma once
// Draws the loaded scenes with OpenGL 3.3 as the main camera sees them: every active MeshRenderer
// (box, sphere, capsule), and every solid collider of an object without one (boxes, spheres,
// capsules, convex ramps), so the maps built of colliders read as they play. Trigger volumes stay
// invisible unless they carry a MeshRenderer. A surface without a colour of its own takes the
// colour of its kind (scoring platform, surf ramp, death floor, finish, ...) in its map's theme
// (MapTheme), or the default colour of that kind; the map the camera is in gives the sky and fog.
//
// One directional light (the scene's Light) with a shadow map, ambient light, fog, a gradient sky
// picked by the sky's name, a world-space grid so speed shows, frustum culling, one instanced draw
// per shape. No GL type appears here; it needs a current OpenGL 3.3 core context.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/object.h"
#include "platform/render.h"

namespace vn {

class Engine;

// What a surface is for, when it has no colour of its own.
enum class SurfaceKind { Plain, Scoring, SurfRamp, DeathFloor, Finish, JumpPad, Teleporter, Portal, Trap };

struct RenderStats {
  int drawn = 0;      // shapes drawn in the main pass
  int culled = 0;     // shapes outside the view
  int drawCalls = 0;  // main pass and shadow pass
};

class GlRenderer {
 public:
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Makes the shaders, meshes and textures; nullptr and a reason when the context cannot.
  static std::unique_ptr<GlRenderer> Create(std::string& error);

  // Which kind a surface is, asked of objects without a colour. Game code knows its components
  // (finish, jump pad...); without a classifier only the tags count ("zemin", "surfslide").
  void SetClassifier(std::function<SurfaceKind(const GameObject&)> classify) { classify_ = std::move(classify); }

  // Draws one frame into the current framebuffer of `width` by `height` pixels, after the pictures
  // that cameras with a target texture were asked to render.
  void Draw(Engine& engine, int width, int height);
  // The GL texture of a camera's target picture, 0 when no camera has drawn one of that name.
  std::uint64_t TargetTexture(std::string_view name) const;
  // Side of the square target pictures, in pixels.
  static constexpr int kTargetSize = 512;
  const RenderStats& stats() const { return stats_; }

 private:
  struct Impl;
  GlRenderer();
  void DrawView(Engine& engine, const Camera* cam, int width, int height, unsigned framebuffer);
  std::unique_ptr<Impl> impl_;
  std::function<SurfaceKind(const GameObject&)> classify_;
  RenderStats stats_;
};

// The colour a surface of `kind` gets (linear 0..1 RGB).
Vec3 SurfaceColor(SurfaceKind kind);
// The kind the tags alone say: "zemin" is a death floor, "surfslide" a surf ramp.
SurfaceKind SurfaceKindOfTag(const std::string& tag);

// The sky gradient a sky name stands for: zenith, horizon and below-horizon colours and how much
// sunlight it lets through. Names are matched by what they contain ("Dawn", "Noon", "Overcast",
// "Dusk", "Night"); an empty or unknown name is a clear day.
struct SkyPreset {
  Vec3 zenith, horizon, ground;
  float sun = 1.f;
};
SkyPreset SkyFor(const std::string& skyName);

// What a map's theme makes of these: its colour for the kind when it sets one (a scoring platform
// without a colour of its own takes the theme's platform colour), else SurfaceColor(kind); and its
// sky, from its own preset name (else `skyName`) with its own colours over it.
Vec3 ThemedSurfaceColor(const MapTheme* theme, SurfaceKind kind);
SkyPreset ThemedSky(const MapTheme* theme, const std::string& skyName);

}  // namespace vn
