/*
 * Keeps a feed of recent falls as copies of a hidden template under the panel. AddDeath passes a
 * nick to the panel that last ran Start, and Add copies the template and sets a timer to remove
 * the copy.
 */
#include "session/death_control_panel.h"

#include <vector>

#include "platform/engine.h"
#include "platform/instantiate.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace vn {

void DeathControlPanel::Start() {
  i = this;
  last_DeathTimes.clear();
  // Entries left in the document from the designer's layout go; the template stays, hidden.
  std::vector<GameObject*> children;
  for (Transform* ch : transform().children()) children.push_back(&ch->gameObject());
  for (GameObject* go : children) {
    if (panelItem.get() == go) {
      go->SetActive(false);
      continue;
    }
    engine().Destroy(go);
  }
}

void DeathControlPanel::AddDeath(std::string_view nick) {
  if (!i) return;
  i->Add(std::string(nick));
}

void DeathControlPanel::Add(const std::string& nick) {
  const float now = engine().time();
  // Only accepted falls renew the time: with falls at 10.0, 10.6 and 11.1 the second is dropped
  // and the third shown, 1.1 seconds after the first.
  if (auto it = last_DeathTimes.find(nick); it != last_DeathTimes.end() && now - it->second < 1.f) {
    log::Info("last_DeathTimes koruma -- {}", nick);
    return;
  }
  last_DeathTimes[nick] = now;
  if (!panelItem) {
    log::Warning("DeathControlPanel: panelItem not set");
    return;
  }
  GameObject* entry = Instantiate(*panelItem, transform().position());
  if (!entry) return;
  entry->transform().SetParent(&transform(), true);
  entry->SetActive(true);
  if (auto* item = entry->GetComponent<DeathControlPanelItem>())
    if (item->txt_namedeath) item->txt_namedeath->text = nick;
  Ref<GameObject> ref(entry);
  // The counter gives each entry a timer name of its own.
  Invoke("entry" + std::to_string(++entries_), DestroyTime, [this, ref] {
    if (ref) engine().Destroy(ref.get());
  });
}

}  // namespace vn
