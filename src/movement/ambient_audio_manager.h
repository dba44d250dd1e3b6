#pragma once
// The level's ambient music. It plays through the sound source of the main camera (the active
// object tagged "MainCamera"), so the music follows the player's ears and the switch control on
// the camera decides whether it is heard.
#include "platform/audio.h"
#include "platform/object.h"

namespace vn {

class AmbientAudioManager : public Component {
 public:
  static inline Ref<AmbientAudioManager> i;

  AudioClipRef clip;  // designer data

  // Play or stop the main camera's source; the in-level settings call them when music is switched.
  void PlayClip();
  void StopClip();

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  AudioSource* CameraSource() const;
};

}  // namespace vn
