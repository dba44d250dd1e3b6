#pragma once
// The level HUD's minimap: a top-down picture of the map around the player, rendered once shortly
// after the level starts (the map does not change under it, so a live camera would only cost
// frames), in a HUD panel the player can switch off. The choice is stored (Prefs::IsMinimapDisabled).
// Infinite maps are generated as the player runs, so a snapshot would be wrong there: the minimap
// is hidden for good.
//
// Scene document:
//   { "type": "MinimapManager", "go_Player": "Player", "go_MinimapPlane": "MinimapRig",
//     "cam_Minimap": "MinimapRig/Camera", "cam_MinimapHud": "HudCamera", "go_pnlMinimap": "Hud/Minimap",
//     "go_pnlMinimapHud": "Hud/MinimapHud", "go_btnToggleMinimap": "Hud/MinimapToggle" }
#include "platform/object.h"

namespace vn {

class Camera;

class MinimapManager : public Component {
 public:
  static inline Ref<MinimapManager> i;

  // How far above the player the snapshot rig stands. Measured from the player rather than from
  // the world's zero height, so a map built high up (the Surf courses start near 200) is pictured
  // from above like any other, not from underneath.
  static constexpr float kSnapshotHeight = 100.f;

  Ref<GameObject> go_Player;
  Ref<GameObject> go_MinimapPlane;
  Ref<Camera> cam_Minimap;
  Ref<Camera> cam_MinimapHud;
  Ref<GameObject> go_pnlMinimap;
  Ref<GameObject> go_pnlMinimapHud;
  Ref<GameObject> go_btnToggleMinimap;

  // The switch button: flips the HUD and stores the choice.
  void On_MinimapToggle_Click();
  // From the settings screen: HUD on when `s`, and the choice stored.
  void SetMinimapStatus(bool s);

  // Places the rig over the player, facing the way the player looks back, and renders once.
  void planeCek();

  void Start() override;
  void OnDestroy() override;

 private:
  void ShowHud(bool on);
};

}  // namespace vn
