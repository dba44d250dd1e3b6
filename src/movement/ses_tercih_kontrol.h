#pragma once
// Applies the stored sound switches each time it is enabled: the scene's music source (the one on
// this object) is on at full volume with music on and off and silent otherwise; the player's sound
// source is on exactly when effects are on. Both read an unset switch as on (anything but "False").
#include "platform/audio.h"
#include "platform/object.h"

namespace vn {

class SesTercihKontrol : public Component {
 public:
  Ref<GameObject> Player;  // the player object whose sound source is switched

  void OnEnable() override;
};

}  // namespace vn
