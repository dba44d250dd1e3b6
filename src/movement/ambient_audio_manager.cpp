#include "movement/ambient_audio_manager.h"

#include "platform/engine.h"
#include "platform/log.h"

namespace vn {

void AmbientAudioManager::Awake() { i = this; }

void AmbientAudioManager::OnDestroy() {
  if (i.get() == this) i.Reset();
}

AudioSource* AmbientAudioManager::CameraSource() const {
  for (GameObject* go : engine().FindGameObjectsWithTag("MainCamera"))
    if (go->activeInHierarchy())
      if (auto* src = go->GetComponent<AudioSource>()) return src;
  return nullptr;
}

void AmbientAudioManager::Start() {
  AudioSource* src = CameraSource();
  if (!src) {
    log::Error("AmbientAudioManager: the main camera has no AudioSource, please report to Quennel");
    return;
  }
  src->clip = clip;
  src->Play();
}

void AmbientAudioManager::PlayClip() {
  if (AudioSource* src = CameraSource()) src->Play();
}

void AmbientAudioManager::StopClip() {
  if (AudioSource* src = CameraSource()) src->Stop();
}

}  // namespace vn
