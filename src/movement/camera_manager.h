#pragma once
// First- and third-person views: the camera manager swaps cameras, hands and body renderers; the
// third-person helper keeps that camera at a height and distance that follow its pitch.
#include <array>

#include "platform/object.h"
#include "platform/registry.h"

namespace vn {

class Camera;
class MeshRenderer;

enum class CameraMode { Fps = 0, Tps = 1 };
template <>
struct EnumNames<CameraMode> {
  static constexpr std::array names{"Fps", "Tps"};
};

class CameraManager : public Component {
 public:
  // The last selected mode; it outlives levels, but each manager starts in first person.
  static inline CameraMode activeMode = CameraMode::Fps;

  // Designer fields.
  Ref<GameObject> cam_fps, cam_tps;
  Ref<GameObject> go_tpsmodel;  // the third-person body: never hidden, only its renderers go off
  Ref<GameObject> go_fpseller, go_fpsbicak;  // first-person hands and knife
  Ref<MeshRenderer> rend_cape, rend_player;

  // Fetched when it starts.
  Ref<Camera> camFps, camTps;

  void changeCameraMode(CameraMode mode);
  void toggleCameraMode();

  void Start() override;
};

class TPSCameraHelper : public Component {
 public:
  Ref<Camera> tpsCam;  // designer; the camera on this object when left empty
  Vec3 startPos{0.f};  // the camera's local position when it started
  float carpan = 6.8f;   // distance change per unit of pitch
  float carpan2 = 6.8f;  // height change per unit of pitch

  void Start() override;
  // After the frame's view turn, so the offset follows this frame's pitch.
  void LateUpdate() override;
};

}  // namespace vn
