#pragma once
// Moving platform: the player standing in its trigger volume rides along as its child. The scene's
// platforms are also listed by object name, so a remote avatar can ride the platform the server
// names.
#include <map>
#include <string>
#include <vector>

#include "platform/object.h"

namespace vn {

class PlatformCatcher : public Component {
 public:
  static inline Ref<PlatformCatcher> i;  // the platform that started last

  Ref<GameObject> playerGet;
  // Every platform of the scene by object name (with a shared name the last one wins). Held as
  // objects rather than transforms so that a destroyed platform reads as absent.
  std::map<std::string, Ref<GameObject>> platforms;
  std::vector<std::string> platforms_keys;
  std::vector<Ref<GameObject>> platforms_vals;

  // The transform of the platform named `name`, or nullptr.
  Transform* Platform(const std::string& name) const;

  void Start() override;
  void OnTriggerEnter(Collider& other) override;
  void OnTriggerExit(Collider& other) override;

 private:
  GameObject* PlayerOf(Collider& other);
};

}  // namespace vn
