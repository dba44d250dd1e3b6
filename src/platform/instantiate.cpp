/*
 * Copies an object tree in two passes. The first creates the objects and components under an
 * inactive root and sets their fields, while references to other objects are gathered by name in a
 * RefResolver. The second binds those names once the whole copy exists, looking in the copy before
 * the rest of the engine. Only then is the root activated.
 */
#include "platform/instantiate.h"

#include <functional>
#include <string>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/registry.h"

namespace vn {

namespace {

// Depth first, parent before children: among objects of the same name the first in that order
// wins.
GameObject* FindInTree(GameObject& root, const std::string& name) {
  if (root.name == name) return &root;
  for (Transform* c : root.transform().children())
    if (GameObject* hit = FindInTree(c->gameObject(), name)) return hit;
  return nullptr;
}

// Copies `from`'s children and components into `to`, which is not active in the hierarchy yet, so
// no hook of the copy runs before its fields are set.
void CopyInto(const GameObject& from, GameObject& to, RefResolver& refs) {
  to.tag = from.tag;
  to.layer = from.layer;
  const auto& registry = ComponentRegistry::Global();
  for (const auto& c : from.components()) {
    if (c->destroyed()) continue;
    const ComponentType* type = registry.TypeOf(*c);
    if (!type) {
      log::Warning("Instantiate: '{}' has a component the scene loader does not know; not copied", from.name);
      continue;
    }
    auto copy = type->make();
    for (const FieldInfo& f : type->fields) {
      const std::string err = f.set(*copy, f.get(*c), &refs);
      if (!err.empty()) log::Warning("Instantiate: {}.{}.{}: {}", from.name, type->name, f.name, err);
    }
    if (!c->enabled()) copy->SetEnabled(false);
    to.Attach(std::move(copy));
  }
  for (Transform* child : from.transform().children()) {
    const GameObject& src = child->gameObject();
    GameObject* dst = to.engine().CreateObject(src.name, to.scene());
    // Parented before the recursion, so the child is under the inactive root before it receives
    // components.
    dst->transform().SetParent(&to.transform(), false);
    dst->transform().SetLocalPosition(child->localPosition());
    dst->transform().SetLocalRotation(child->localRotation());
    dst->transform().SetLocalScale(child->localScale());
    if (!src.activeSelf()) dst->SetActive(false);
    CopyInto(src, *dst, refs);
  }
}

}  // namespace

GameObject* Instantiate(const GameObject& original, Vec3 at) {
  Engine& engine = original.engine();
  GameObject* root = engine.CreateObject(original.name, original.scene());
  root->SetActive(false);
  root->transform().SetPositionAndRotation(at, original.transform().rotation());
  // The copy has no parent to inherit scale from, so the original's world scale becomes its local
  // one.
  root->transform().SetLocalScale(original.transform().lossyScale());
  RefResolver refs;
  CopyInto(original, *root, refs);
  for (const auto& item : refs.items()) {
    GameObject* target = FindInTree(*root, item.objectName);
    // Reached for references that lead out of the copied tree.
    if (!target) target = engine.Find(item.objectName);
    if (!target) {
      log::Warning("Instantiate: {} names '{}', which is not there; left empty", item.where, item.objectName);
      continue;
    }
    const std::string err = item.bind(target);
    if (!err.empty()) log::Warning("Instantiate: {}: {}", item.where, err);
  }
  // Must stay last: hooks may use the references bound above.
  root->SetActive(true);
  return root;
}

}  // namespace vn
