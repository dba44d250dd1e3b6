/*
 * Trigger entry makes the player a child of this platform's transform, and exit detaches it again.
 * Start also fills the name table that Platform reads, taking in the platforms of its own scene.
 */
#include "movement/platform_catcher.h"

#include "platform/engine.h"
#include "platform/physics.h"

namespace vn {

Transform* PlatformCatcher::Platform(const std::string& name) const {
  auto it = platforms.find(name);
  if (it == platforms.end() || !it->second) return nullptr;
  return &it->second->transform();
}

void PlatformCatcher::Start() {
  i = this;
  const auto players = engine().FindGameObjectsWithTag("Player");
  playerGet = players.empty() ? nullptr : players.front();
  // A table that already has entries is kept, and the key and value lists are then left as they
  // are.
  if (!platforms.empty()) return;
  for (PlatformCatcher* p : engine().FindObjectsOfType<PlatformCatcher>(true)) {
    if (p->gameObject().scene() != gameObject().scene()) continue;
    platforms[p->gameObject().name] = &p->gameObject();
  }
  platforms_keys.clear();
  platforms_vals.clear();
  for (auto& [name, go] : platforms) {
    platforms_keys.push_back(name);
    platforms_vals.push_back(go);
  }
}

// Returns the player's object, or nullptr for anything else. The body's object is preferred, so a
// collider on a child of the player still counts.
GameObject* PlatformCatcher::PlayerOf(Collider& other) {
  Rigidbody* body = other.attachedRigidbody();
  GameObject* go = body ? &body->gameObject() : &other.gameObject();
  // The player may be spawned after the platform started.
  if (!playerGet && go->CompareTag("Player")) playerGet = go;
  return go == playerGet.get() ? go : nullptr;
}

void PlatformCatcher::OnTriggerEnter(Collider& other) {
  if (GameObject* p = PlayerOf(other)) p->transform().SetParent(&transform(), true);
}

void PlatformCatcher::OnTriggerExit(Collider& other) {
  GameObject* p = PlayerOf(other);
  // Only this platform lets go: the player may already stand on the next one.
  if (p && p->transform().parent() == &transform()) p->transform().SetParent(nullptr, true);
}

}  // namespace vn
