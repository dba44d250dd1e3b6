#include "session/minimap_manager.h"

#include "persistence/prefs.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "state/game_state.h"

namespace vn {

void MinimapManager::Start() {
  i = this;
  // The minimap camera renders only on request; left live it would redraw the picture every frame.
  if (cam_Minimap) cam_Minimap->gameObject().SetActive(false);
  // One frame later the player has been placed at the map's start.
  Invoke("planeCek", Time::deltaTime(), [this] { planeCek(); });

  if (GameState::OyunMode == OyunMode::Infinite) {
    if (go_pnlMinimap) go_pnlMinimap->SetActive(false);
    if (go_pnlMinimapHud) go_pnlMinimapHud->SetActive(false);
    if (go_btnToggleMinimap) go_btnToggleMinimap->SetActive(false);
    return;
  }
  if (go_pnlMinimapHud) go_pnlMinimapHud->SetActive(!Prefs::IsMinimapDisabled());
}

void MinimapManager::OnDestroy() {
  if (i.get() == this) i = nullptr;
}

void MinimapManager::planeCek() {
  if (!go_Player || !go_MinimapPlane) return;
  const Transform& player = go_Player->transform();
  const Vec3 p = player.position();
  // The player's own rotation plus half a turn about the vertical: the HUD shows the picture
  // through its own camera, and this is the heading it is laid out for.
  go_MinimapPlane->transform().SetPositionAndRotation(Vec3(p.x, p.y + kSnapshotHeight, p.z),
                                                      AngleAxis(180.f, Vec3(0, 1, 0)) * player.rotation());
  if (cam_Minimap) cam_Minimap->Render();
}

void MinimapManager::ShowHud(bool on) {
  if (go_pnlMinimapHud) go_pnlMinimapHud->SetActive(on);
  Prefs::SetIsMinimapDisabled(!on);
}

void MinimapManager::On_MinimapToggle_Click() {
  const bool shown = go_pnlMinimapHud && go_pnlMinimapHud->activeSelf();
  ShowHud(!shown);
}

void MinimapManager::SetMinimapStatus(bool s) { ShowHud(s); }

}  // namespace vn
