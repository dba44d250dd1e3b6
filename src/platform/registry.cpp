/*
 * Looks up component types by name or by a live object's type, and fills a registry with the
 * platform's own components. Registration binds names to member pointers through a chained
 * builder, and the lookups then read the resulting table.
 */
#include "platform/registry.h"
#include "platform/video.h"

#include <typeindex>

#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace vn {

ComponentRegistry& ComponentRegistry::Global() {
  // Built on the first call, so code running during static initialisation can already use it.
  static ComponentRegistry r;
  return r;
}

// The result points into the registry's own table; an unknown name gives null.
const ComponentType* ComponentRegistry::Find(std::string_view name) const {
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : &it->second;
}

const ComponentType* ComponentRegistry::TypeOf(const Component& c) const {
  const std::type_index want(typeid(c));
  // Scans for an exact type match and doesn't try base classes; entries without type information
  // are skipped.
  for (auto& [n, t] : types_)
    if (t.type && std::type_index(*t.type) == want) return &t;
  return nullptr;
}

std::vector<std::string> ComponentRegistry::Names() const {
  std::vector<std::string> out;
  for (auto& [n, t] : types_) out.push_back(n);
  return out;
}

namespace {
// Returns the builder so that each collider can chain its own shape fields after the shared ones.
template <class C>
TypeBuilder<C> ColliderFields(TypeBuilder<C> b) {
  b.Field("isTrigger", &C::isTrigger).Field("friction", &C::friction).Field("bounciness", &C::bounciness);
  b.Field("center", &C::center);
  return b;
}
}  // namespace

void RegisterPlatformComponents(ComponentRegistry& r) {
  // Rigidbody is registered first and stands for the whole set, so a repeated call does nothing.
  if (r.Find("Rigidbody")) return;
  r.Register<Rigidbody>("Rigidbody")
      .Field("mass", &Rigidbody::mass)
      .Field("drag", &Rigidbody::drag)
      .Field("useGravity", &Rigidbody::useGravity)
      .Field("isKinematic", &Rigidbody::isKinematic)
      .Field("interpolate", &Rigidbody::interpolate);
  ColliderFields(r.Register<BoxCollider>("BoxCollider")).Field("size", &BoxCollider::size);
  ColliderFields(r.Register<SphereCollider>("SphereCollider")).Field("radius", &SphereCollider::radius);
  ColliderFields(r.Register<CapsuleCollider>("CapsuleCollider"))
      .Field("radius", &CapsuleCollider::radius)
      .Field("height", &CapsuleCollider::height);
  ColliderFields(r.Register<ConvexCollider>("ConvexCollider")).Field("points", &ConvexCollider::points);
  RegisterUiComponents(r);
  RegisterRenderComponents(r);
  RegisterAudioPlatformComponents(r);
  RegisterVideoPlatformComponents(r);
}

}  // namespace vn
