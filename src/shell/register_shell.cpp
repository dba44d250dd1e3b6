/*
 * Ties two components to the text names by which they can be looked up, and binds the update
 * panel's three fields and two button actions.
 */
#include "platform/registry.h"
#include "platform/ui.h"
#include "shell/registration.h"
#include "shell/update_control_manager.h"
#include "shell/web_reklam_id.h"

namespace vn {

void RegisterShellComponents(ComponentRegistry& r) {
  // WebReklamId stands for the whole set: once its name is found, a repeated call returns before
  // anything is registered twice.
  if (r.Find("WebReklamId")) return;
  r.Register<WebReklamId>("WebReklamId");
  r.Register<UpdateControlManager>("UpdateControlManager")
      .Field("PanelUpdateKontrol", &UpdateControlManager::PanelUpdateKontrol)
      .Field("txt_updateMessage", &UpdateControlManager::txt_updateMessage)
      .Field("txt_updateVersion", &UpdateControlManager::txt_updateVersion);
  UiActions::Register("UpdateControlManager.UpdateVelonaut", &UpdateControlManager::UpdateVelonaut);
  UiActions::Register("UpdateControlManager.ClosePanel", &UpdateControlManager::ClosePanel);
}

}  // namespace vn
