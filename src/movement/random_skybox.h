#pragma once
// A map's set of skies, each with its ambient intensity and reflection cubemap; the mode managers
// pick one at random or show a chosen one again.
#include <string>
#include <vector>

#include "platform/object.h"

namespace vn {

class RandomSkybox : public Component {
 public:
  // Parallel lists, one entry per sky: sky material, reflection cubemap, ambient intensity.
  std::vector<std::string> HaritaSkybox;
  std::vector<std::string> HaritaSkyboxCubemap;
  std::vector<float> SkyboxAmbientIntensity;

  // Draws a sky, remembers it in GameState::downRandomSky (the next run may show it again) and shows it.
  void SkyboxDegistirRandom();
  // Shows sky `idx`. An index outside any of the lists is reported and changes nothing.
  void SkyboxDegistir(int idx);
};

}  // namespace vn
