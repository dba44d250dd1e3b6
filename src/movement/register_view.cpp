/*
 * Makes the camera, head bob, level physics, ground check and small helper components known to the
 * scene loader, together with the fields a scene document may set. Direct members are bound by
 * member pointer, while members of a nested struct are bound by an accessor and carry a dotted
 * name such as motionBob.bobCurve. Documents refer to the strings, so these must stay as they are
 * even when a C++ member is renamed.
 */
#include "movement/camera_manager.h"
#include "movement/ground_checks.h"
#include "movement/head_bob.h"
#include "movement/jump_force.h"
#include "movement/level_fizik.h"
#include "movement/platform_catcher.h"
#include "movement/position_keepers.h"
#include "movement/registration.h"
#include "movement/rigidbody_fps_controller.h"
#include "platform/registry.h"
#include "platform/render.h"

namespace vn {

// There is no check for an earlier call here, so each call registers all of these types in r
// again.
void RegisterViewComponents(ComponentRegistry& r) {
  r.Register<CameraManager>("CameraManager")
      .Field("cam_fps", &CameraManager::cam_fps)
      .Field("cam_tps", &CameraManager::cam_tps)
      .Field("go_tpsmodel", &CameraManager::go_tpsmodel)
      .Field("go_fpseller", &CameraManager::go_fpseller)
      .Field("go_fpsbicak", &CameraManager::go_fpsbicak)
      .Field("rend_cape", &CameraManager::rend_cape)
      .Field("rend_player", &CameraManager::rend_player);
  r.Register<TPSCameraHelper>("TPSCameraHelper")
      .Field("tpsCam", &TPSCameraHelper::tpsCam)
      .Field("carpan", &TPSCameraHelper::carpan)
      .Field("carpan2", &TPSCameraHelper::carpan2);

  using HB = HeadBob;
  // A member pointer reaches only a direct member of HeadBob, so the values inside motionBob and
  // jumpAndLandingBob need a lambda. It has to return a reference, because a copy would leave the
  // component itself unchanged.
  r.Register<HB>("HeadBob")
      .Field("Camera", &HB::Camera)
      .Field("rigidbodyFirstPersonController", &HB::rigidbodyFirstPersonController)
      .Field("StrideInterval", &HB::StrideInterval)
      .Field("motionBob.horizontalBobRange", [](HB& h) -> float& { return h.motionBob.horizontalBobRange; })
      .Field("motionBob.verticalBobRange", [](HB& h) -> float& { return h.motionBob.verticalBobRange; })
      .Field("motionBob.bobCurve", [](HB& h) -> std::vector<CurveKey>& { return h.motionBob.bobCurve; })
      .Field("motionBob.verticalToHorizontalRatio",
             [](HB& h) -> float& { return h.motionBob.verticalToHorizontalRatio; })
      .Field("jumpAndLandingBob.bobDuration", [](HB& h) -> float& { return h.jumpAndLandingBob.bobDuration; })
      .Field("jumpAndLandingBob.bobAmount", [](HB& h) -> float& { return h.jumpAndLandingBob.bobAmount; });

  using LC = LevelFizikConfig;
  // Many of these names, such as YerdeMaxHiz and MaxHizY, are also registered for
  // RigidbodyFirstPersonController. They are separate fields of separate components, so a new
  // tuning value may need an entry in both places.
  r.Register<LC>("LevelFizikConfig")
      .Field("SurfModeAnim", &LC::SurfModeAnim)
      .Field("SurfModeFizik", &LC::SurfModeFizik)
      .Field("BunnyMaxHiz", &LC::BunnyMaxHiz)
      .Field("SurfMaxHiz", &LC::SurfMaxHiz)
      .Field("BunnyMaxHizTap", &LC::BunnyMaxHizTap)
      .Field("SurfSlideMaxSpeed", &LC::SurfSlideMaxSpeed)
      .Field("BunnyArtisHizi", &LC::BunnyArtisHizi)
      .Field("BunnysizYavaslamaHizi", &LC::BunnysizYavaslamaHizi)
      .Field("HavadaGazKesme", &LC::HavadaGazKesme)
      .Field("JumpForce", &LC::JumpForce)
      .Field("Gravity", &LC::Gravity)
      .Field("YerdeMaxHiz", &LC::YerdeMaxHiz)
      .Field("MaxHizY", &LC::MaxHizY)
      .Field("SurfMaxHizDikey", &LC::SurfMaxHizDikey)
      .Field("Don180MaxHiz", &LC::Don180MaxHiz)
      .Field("YerdeHizlanma", &LC::YerdeHizlanma)
      .Field("YerdeYavaslama", &LC::YerdeYavaslama);
  r.Register<LevelFizik>("LevelFizik").Field("levelFizik", &LevelFizik::levelFizik);

  r.Register<JumpForce>("JumpForce")
      .Field("JumpForcePower", &JumpForce::JumpForcePower)
      .Field("disableMaxHizY", &JumpForce::disableMaxHizY);
  r.Register<PlatformCatcher>("PlatformCatcher");
  r.Register<PlayeraTasi>("PlayeraTasi").Field("offset", &PlayeraTasi::offset);
  // startPosition is left out because Start overwrites it with the object's position, so a value
  // from a document would be lost.
  r.Register<ResetPosition>("ResetPosition").Field("distanceToReset", &ResetPosition::distanceToReset);

  r.Register<TpsGroundCheck>("TpsGroundCheck")
      .Field("anim", &TpsGroundCheck::anim)
      .Field("dist", &TpsGroundCheck::dist)
      .Field("distRayCast", &TpsGroundCheck::distRayCast)
      .Field("mag2mult", &TpsGroundCheck::mag2mult);
  r.Register<MpGroundCheck>("MpGroundCheck")
      .Field("anim", &MpGroundCheck::anim)
      .Field("dist", &MpGroundCheck::dist)
      .Field("dist3", &MpGroundCheck::dist3);
}

}  // namespace vn
