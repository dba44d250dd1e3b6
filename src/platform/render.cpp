#include "platform/render.h"

#include "platform/engine.h"

namespace vn {

namespace {
// Enabled cameras in the order they were enabled; a camera leaves it in OnDisable, which the engine
// always delivers before a camera is destroyed.
std::vector<Camera*>& LiveCameras() {
  static std::vector<Camera*> cams;
  return cams;
}
}  // namespace

void Camera::OnEnable() { LiveCameras().push_back(this); }

void Camera::OnDisable() { std::erase(LiveCameras(), this); }

Camera* Camera::main() {
  for (Camera* c : LiveCameras())
    if (c->isActiveAndEnabled() && c->CompareTag("MainCamera")) return c;
  return nullptr;
}

void RenderSettings::Reset() {
  skybox.clear();
  ambientIntensity = 1.f;
  reflectionIntensity = 1.f;
  reflectionSource = ReflectionSource::Skybox;
  customReflection.clear();
  fog = false;
  fogColor = Color{0.5f, 0.5f, 0.5f, 1.f};
  fogMode = FogMode::ExponentialSquared;
  fogDensity = 0.01f;
  fogStartDistance = 0.f;
  fogEndDistance = 300.f;
  environmentUpdates_ = 0;
}

Material& MeshRenderer::material() {
  if (materials.empty()) materials.push_back(Material{});
  return materials.front();
}

void RegisterRenderComponents(ComponentRegistry& r) {
  if (r.Find("Camera")) return;
  r.Register<Camera>("Camera")
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("depthTexture", &Camera::depthTexture)
      .Field("targetTexture", &Camera::targetTexture);
  r.Register<MeshRenderer>("MeshRenderer")
      .Field("materials", &MeshRenderer::materials)
      .Field("shape", &MeshRenderer::shape)
      .Field("size", &MeshRenderer::size)
      .Field("color", &MeshRenderer::color)
      .Field("castShadows", &MeshRenderer::castShadows);
  RegisterAnimationComponents(r);
  r.Register<Light>("Light")
      .Field("intensity", &Light::intensity)
      .Field("color", &Light::color)
      .Field("shadows", &Light::shadows);
  r.Register<MapTheme>("MapTheme")
      .Field("palette", &MapTheme::palette)
      .Field("sky", &MapTheme::sky)
      .Field("skyZenith", &MapTheme::skyZenith)
      .Field("skyHorizon", &MapTheme::skyHorizon)
      .Field("skyGround", &MapTheme::skyGround)
      .Field("sun", &MapTheme::sun)
      .Field("fogColor", &MapTheme::fogColor)
      .Field("fogDensity", &MapTheme::fogDensity)
      .Field("platform", &MapTheme::platform)
      .Field("scoring", &MapTheme::scoring)
      .Field("surfRamp", &MapTheme::surfRamp)
      .Field("deathFloor", &MapTheme::deathFloor)
      .Field("finish", &MapTheme::finish)
      .Field("jumpPad", &MapTheme::jumpPad)
      .Field("trap", &MapTheme::trap)
      .Field("music", &MapTheme::music);
}

const MapTheme* ThemeOf(const GameObject& go) {
  for (const Transform* t = &go.transform(); t; t = t->parent())
    if (const MapTheme* theme = t->gameObject().GetComponent<MapTheme>(); theme && !theme->destroyed()) return theme;
  return nullptr;
}

const MapTheme* NearestMapTheme(const std::vector<MapTheme*>& themes, Vec3 at) {
  const MapTheme* here = nullptr;
  float hereDist = 0.f;
  for (const MapTheme* t : themes) {
    if (!t || !t->isActiveAndEnabled()) continue;
    const Vec3 d = t->transform().position() - at;
    const float dist = d.x * d.x + d.z * d.z;
    if (!here || dist < hereDist) here = t, hereDist = dist;
  }
  return here;
}

}  // namespace vn
