#pragma once
// The render model that game code reads and writes: cameras, the scene's environment settings,
// materials, mesh renderers, animators and lights. Headless runs keep all of it as plain state (and
// count the explicit render and environment refresh requests) so the game logic around it can be
// tested; the window build draws it.
//
// Scene documents:
//   { "type": "Camera", "fieldOfView": 70, "farClipPlane": 3000 }
//   { "type": "MeshRenderer", "shape": "box", "size": [1, 1, 1], "color": [1, 0, 0],
//     "materials": ["Blade", { "name": "Cape", "color": [0.2, 0.2, 1, 1], "texture": "cape_blue" }] }
//   Animator: see platform/animation.h
//   { "type": "Light", "intensity": 1.2, "color": [1, 0.95, 0.9], "shadows": true }
// Colours are [r, g, b] or [r, g, b, a] in 0..1; a material is its name or an object.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace vn {

// --- cameras ---

class Camera : public Component {
 public:
  // Designer fields.
  float fieldOfView = 60.f;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.f;
  bool depthTexture = false;  // also render a depth texture (for depth-based effects)
  // Non-empty: the camera draws into a picture of this name instead of the screen, once per Render()
  // request, and UI Images show it by naming it as their sprite (the minimap).
  std::string targetTexture;

  // Asks for one extra render of this camera (item pictures, reflection captures). Headless counts.
  void Render() { ++renderRequests_; }
  int renderRequests() const { return renderRequests_; }

  // The first active and enabled camera tagged "MainCamera", or nullptr. The view turn asks every
  // frame, so live cameras keep themselves in a short list instead of a search of the scene.
  static Camera* main();

  void OnEnable() override;
  void OnDisable() override;

 private:
  int renderRequests_ = 0;
};

// --- environment ---

enum class ReflectionSource { Skybox, Custom };
template <>
struct EnumNames<ReflectionSource> {
  static constexpr std::array names{"Skybox", "Custom"};
};

enum class FogMode { Linear, Exponential, ExponentialSquared };
template <>
struct EnumNames<FogMode> {
  static constexpr std::array names{"Linear", "Exponential", "ExponentialSquared"};
};

// The scene's sky, ambient and fog settings. One set per process: levels overwrite what they need
// when they start; Reset() brings back the defaults (tests, a fresh start).
struct RenderSettings {
  static inline std::string skybox;  // sky material name; "" = plain clear colour
  static inline float ambientIntensity = 1.f;
  static inline float reflectionIntensity = 1.f;
  static inline ReflectionSource reflectionSource = ReflectionSource::Skybox;
  static inline std::string customReflection;  // cubemap name used when the source is Custom

  static inline bool fog = false;
  static inline Color fogColor{0.5f, 0.5f, 0.5f, 1.f};
  static inline FogMode fogMode = FogMode::ExponentialSquared;
  static inline float fogDensity = 0.01f;
  static inline float fogStartDistance = 0.f;
  static inline float fogEndDistance = 300.f;

  // Recomputes the ambient and reflection lighting from the current sky (after a sky change).
  static void UpdateEnvironment() { ++environmentUpdates_; }
  static int environmentUpdates() { return environmentUpdates_; }

  static void Reset();

 private:
  static inline int environmentUpdates_ = 0;
};

// --- surfaces ---

struct Material {
  std::string name;
  Color color;
  std::string texture;  // texture name; "" = untextured
};

// Draws a shape with its materials. `shape` is "box", "sphere", "capsule" or the name of a mesh;
// `size` is the shape's extent in local units (box edges, sphere/capsule diameter and height).
class MeshRenderer : public Component {
 public:
  std::vector<Material> materials;
  std::string shape = "box";
  Vec3 size{1.f};
  Color color;
  bool castShadows = true;

  // The first material, created on demand (a renderer always has somewhere to put a colour).
  Material& material();
};

// --- animation: platform/animation.h ---

// --- lights ---

class Light : public Component {
 public:
  float intensity = 1.f;
  Color color;
  bool shadows = true;
};

// --- map looks ---

// How one map looks, on its root object: the sky and fog it is seen in and the colour of each kind
// of surface under it that has no colour of its own. The map generator writes it from the theme
// table (data/map_themes.json); headless runs keep it as plain state. A colour with alpha 0 (the
// default) is not set and leaves the renderer's own choice. `music` names the clip the level's
// music plays while the player is in this map (movement/ambient_audio_manager.h).
//   { "type": "MapTheme", "palette": "ice", "sky": "Noon", "skyZenith": [0.2, 0.4, 0.8], "music": "frost",
//     "fogColor": [0.8, 0.9, 1], "fogDensity": 0.004, "platform": [0.7, 0.9, 1], "deathFloor": [0, 0.2, 0.5] }
class MapTheme : public Component {
 public:
  static constexpr Color kUnset{0.f, 0.f, 0.f, 0.f};
  static bool IsSet(const Color& c) { return c.a > 0.f; }

  std::string palette;  // the theme's name in the table, for people reading the document
  std::string sky;      // a sky preset by name; the colours below override it
  Color skyZenith = kUnset, skyHorizon = kUnset, skyGround = kUnset;
  float sun = -1.f;     // sunlight the sky lets through, 0..1; below 0 the preset's
  Color fogColor = kUnset;
  float fogDensity = 0.f;  // exponential-squared fog per metre; 0 = no fog of its own
  // Surface kinds.
  Color platform = kUnset, scoring = kUnset, surfRamp = kUnset, deathFloor = kUnset, finish = kUnset;
  Color jumpPad = kUnset, trap = kUnset;
  std::string music;  // a clip of the clip library; empty: the level's own music
};

// The theme of the map an object belongs to: the nearest one on it or above it; nullptr if none.
const MapTheme* ThemeOf(const GameObject& go);

// The theme of the map a point lies in: of the active and enabled `themes`, the one whose object
// (the map's root) lies nearest across the ground, as maps that share a scene lie hundreds of
// metres apart; nullptr if none is.
const MapTheme* NearestMapTheme(const std::vector<MapTheme*>& themes, Vec3 at);

// Registers Camera, MeshRenderer, Animator Light and MapTheme with their designer fields.
void RegisterRenderComponents(ComponentRegistry& r);

namespace detail {

template <>
struct FieldCodec<Color> {
  static constexpr const char* kind = "[r, g, b] or [r, g, b, a]";
  static std::string Set(Color& m, const json& j, RefResolver*, const std::string&) {
    if (!j.is_array() || (j.size() != 3 && j.size() != 4)) return "expected [r, g, b] or [r, g, b, a]";
    for (auto& e : j)
      if (!e.is_number()) return "expected [r, g, b] or [r, g, b, a]";
    m = Color{j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j.size() == 4 ? j[3].get<float>() : 1.f};
    return {};
  }
  static json Get(const Color& m) { return json::array({m.r, m.g, m.b, m.a}); }
};

template <>
struct FieldCodec<Material> {
  static constexpr const char* kind = "a material name or { name, color, texture }";
  static std::string Set(Material& m, const json& j, RefResolver* r, const std::string& where) {
    if (j.is_string()) {
      m = Material{j.get<std::string>(), {}, {}};
      return {};
    }
    if (!j.is_object()) return "expected a material name or an object";
    Material out;
    for (auto& [k, v] : j.items()) {
      std::string e;
      if (k == "name")
        e = FieldCodec<std::string>::Set(out.name, v, r, where);
      else if (k == "color")
        e = FieldCodec<Color>::Set(out.color, v, r, where);
      else if (k == "texture")
        e = FieldCodec<std::string>::Set(out.texture, v, r, where);
      else
        e = "unknown material key '" + k + "'";
      if (!e.empty()) return k + ": " + e;
    }
    m = std::move(out);
    return {};
  }
  static json Get(const Material& m) {
    return json{{"name", m.name}, {"color", FieldCodec<Color>::Get(m.color)}, {"texture", m.texture}};
  }
};

}  // namespace detail

}  // namespace vn
