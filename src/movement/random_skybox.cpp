/*
 * Takes a sky index, drawn or given, checks it against three parallel lists, and writes that sky's
 * material, ambient intensity and reflection into the global render settings.
 */
#include "movement/random_skybox.h"

#include "platform/log.h"
#include "platform/random.h"
#include "platform/render.h"
#include "state/game_state.h"

namespace vn {

void RandomSkybox::SkyboxDegistirRandom() {
  if (HaritaSkybox.empty()) {
    log::Error("RandomSkybox '{}' has no skies, please report to Quennel", gameObject().name);
    return;
  }
  const int idx = Random::Range(0, static_cast<int>(HaritaSkybox.size()));
  // Stored before SkyboxDegistir checks the index, so it is remembered even when that call rejects
  // it.
  GameState::downRandomSky = idx;
  SkyboxDegistir(idx);
}

void RandomSkybox::SkyboxDegistir(int idx) {
  // Each list is tested by itself because their lengths may differ: with 3 skies and 2 cubemaps,
  // index 2 is refused.
  const auto in = [idx](const auto& list) { return idx >= 0 && static_cast<size_t>(idx) < list.size(); };
  if (!in(HaritaSkybox) || !in(HaritaSkyboxCubemap) || !in(SkyboxAmbientIntensity)) {
    log::Error("RandomSkybox '{}': no sky {} ({} skies, {} cubemaps, {} intensities), please report to Quennel",
               gameObject().name, idx, HaritaSkybox.size(), HaritaSkyboxCubemap.size(),
               SkyboxAmbientIntensity.size());
    return;
  }
  RenderSettings::skybox = HaritaSkybox[idx];
  RenderSettings::ambientIntensity = SkyboxAmbientIntensity[idx];
  RenderSettings::reflectionSource = ReflectionSource::Custom;
  RenderSettings::customReflection = HaritaSkyboxCubemap[idx];
  RenderSettings::UpdateEnvironment();
}

}  // namespace vn
