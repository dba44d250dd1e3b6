#pragma once
// The player's rolling sound: a looping source on the player object that plays while the player
// moves on the ground, is muted while standing still, fades out on a jump and stops in the air.
//
// It listens to the movement controller on the same object (landing, jump, every airborne step)
// and answers the controller's mute and restore calls through the RollingSound slots, which it
// fills when it starts and clears when it goes.
#include "movement/rigidbody_fps_controller.h"
#include "platform/audio.h"
#include "platform/object.h"
#include "platform/physics.h"

namespace vn {

class PlayerAudioControl : public Component {
 public:
  static inline Ref<PlayerAudioControl> i;

  Ref<RigidbodyFirstPersonController> rbc;
  Ref<Rigidbody> rb;
  Ref<AudioSource> audioSource;  // the rolling sound
  float startVolume = 1.f;       // the source's volume when the control starts

  static constexpr float kFadeTime = 0.15f;

  // Mute (volume 0) and restore (startVolume); the controller calls one of them every ground step.
  void SesiKis();
  void SesiAc();
  // Fades the rolling sound out over `fadeTime` seconds of game time, then stops it and puts the
  // volume back. A fade already running is replaced, so two jump-pad hits do not fade twice as fast.
  void FadeOut(float fadeTime = kFadeTime);
  // Stops any fade and silences the source until something restores the volume.
  void DisableSound();
  void EnableSound();
  bool fading() const { return fading_; }

  void Start() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void OnGround();
  void OnAir();
  void StopFade();
  Routine Fade(float fadeTime);

  int groundSub_ = 0, jumpSub_ = 0, airSub_ = 0;
  bool fading_ = false;
  RoutineId fadeRoutine_ = 0;
};

}  // namespace vn
