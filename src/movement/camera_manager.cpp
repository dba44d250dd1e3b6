/*
 * Switches between first and third person by turning one view's parts off before the other's go
 * on, and slides the third-person camera as it pitches. The first-person camera loses only its
 * Camera component, while the third-person one is deactivated as a whole object.
 */
#include "movement/camera_manager.h"

#include "platform/render.h"

namespace vn {

namespace {
void Show(const Ref<GameObject>& go, bool on) {
  if (go) go->SetActive(on);
}
template <class C>
void Enable(const Ref<C>& c, bool on) {
  if (c) c->SetEnabled(on);
}
}  // namespace

void CameraManager::Start() {
  camFps = cam_fps ? cam_fps->GetComponent<Camera>() : nullptr;
  camTps = cam_tps ? cam_tps->GetComponent<Camera>() : nullptr;
  changeCameraMode(CameraMode::Fps);
}

void CameraManager::changeCameraMode(CameraMode mode) {
  Enable(camFps, false);
  Show(cam_tps, false);
  Enable(rend_cape, false);
  Enable(rend_player, false);
  Show(go_fpseller, false);
  Show(go_fpsbicak, false);
  if (mode == CameraMode::Tps) {
    Show(cam_tps, true);
    Enable(rend_cape, true);
    Enable(rend_player, true);
    Show(go_tpsmodel, true);
  } else {
    Show(go_fpseller, true);
    Show(go_fpsbicak, true);
    Enable(camFps, true);
  }
  activeMode = mode;
}

void CameraManager::toggleCameraMode() {
  changeCameraMode(activeMode == CameraMode::Tps ? CameraMode::Fps : CameraMode::Tps);
}

void TPSCameraHelper::Start() {
  if (!tpsCam) tpsCam = GetComponent<Camera>();
  if (tpsCam) startPos = tpsCam->transform().localPosition();
}

void TPSCameraHelper::LateUpdate() {
  Camera* cam = tpsCam.get();
  if (!cam) return;
  const Quat q = cam->transform().localRotation();
  // Added to the start position, so the shift cannot build up over frames. q.x is a quaternion
  // part, not an angle: a pure 30 degree pitch gives about 0.259, so 1.76 up and along z.
  cam->transform().SetLocalPosition(startPos + Vec3(0.f, q.x * carpan2, q.x * carpan));
}

}  // namespace vn
