#include "movement/visual_items.h"

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/render.h"

namespace vn {

void RotateItems::FixedUpdate() {
  transform().Rotate(Vec3(0.f, 1.f, 0.f), Time::fixedDeltaTime() * kDerecePerSaniye, Space::World);
}

void Billboard::Update() {
  Camera* cam = Camera::main();
  if (!cam) return;
  const Transform& ct = cam->transform();
  // Looking at position + camera forward is looking along the camera's forward.
  transform().SetRotation(glm::quatLookAtLH(glm::normalize(ct.forward()), ct.up()));
}

void HideThis::FixedUpdate() {
  // FixedUpdate only runs while the object is shown and this component is enabled.
  if (!controlStart) return;
  Invoke("HideThisItem", static_cast<float>(thisTime), [this] { HideThisItem(); });
  controlStart = false;
}

void HideThis::HideThisItem() {
  controlStart = true;
  gameObject().SetActive(false);
}

void HideMeshRenderer::Start() {
  if (MeshRenderer* r = GetComponent<MeshRenderer>())
    r->SetEnabled(false);
  else
    log::Error("HideMeshRenderer '{}' has no MeshRenderer, please report to Quennel", gameObject().name);
}

}  // namespace vn
