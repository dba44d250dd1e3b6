#pragma once
// The on-screen feed of players who fell: one short-lived entry per fall, newest last.
#include <map>
#include <string>
#include <string_view>

#include "platform/object.h"

namespace vn {

class Text;

class DeathControlPanelItem : public Component {
 public:
  Ref<Text> txt_namedeath;
};

class DeathControlPanel : public Component {
 public:
  static inline Ref<DeathControlPanel> i;

  // Seconds an entry stays.
  float DestroyTime = 3.f;
  // The template of an entry (kept hidden; may sit under the panel).
  Ref<GameObject> panelItem;

  // Engine time of each nick's last entry.
  static inline std::map<std::string, float> last_DeathTimes;

  void Start() override;

  // Adds an entry for `nick`; a second one for the same nick within a second is dropped (a fall
  // can be reported by the player and by the room at almost the same time).
  static void AddDeath(std::string_view nick);

 private:
  void Add(const std::string& nick);
  int entries_ = 0;
};

}  // namespace vn
