#pragma once
// The endless column map of the Infinite mode: segments are laid one after another along +z ahead
// of the player, so the track never ends. Segments stay once laid.
#include "platform/object.h"

namespace vn {

class LevelManagerColumns : public Component {
 public:
  // The segment that gets copied (usually a hidden object of the map).
  Ref<GameObject> segmentTemplate;
  Ref<GameObject> player;
  // Where the last segment went.
  Vec3 lastAdded{0.f, 0.f, 50.f};
  // Step from one segment to the next.
  Vec3 bosluk{0.f, 0.f, 18.f};
  // How far the last segment lies ahead of the player.
  float fark = 0.f;

  // A new segment is laid when the last one is less than this far ahead.
  static constexpr float kOndeMesafe = 40.f;

  void Start() override;
  void Update() override;
};

// The advanced map's generator; it lays its segments the same way.
class LevelManagerColumnsAdvanced : public LevelManagerColumns {};

}  // namespace vn
