#include "movement/player_audio_control.h"

#include "movement/hooks.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace vn {

void PlayerAudioControl::Start() {
  i = this;
  rbc = GetComponent<RigidbodyFirstPersonController>();
  rb = GetComponent<Rigidbody>();
  audioSource = GetComponent<AudioSource>();
  if (!rbc || !audioSource) {
    log::Error("PlayerAudioControl on '{}' needs the movement controller and an AudioSource, please report to Quennel",
               gameObject().name);
    return;
  }
  startVolume = audioSource->volume;

  // The handlers hold a weak reference: the controller may outlive this control.
  const Ref<PlayerAudioControl> self(this);
  groundSub_ = rbc->GroundEvent.Add([self](RigidbodyFirstPersonController&) {
    if (self) self->OnGround();
  });
  jumpSub_ = rbc->JumpEvent.Add([self](RigidbodyFirstPersonController&) {
    if (self) self->FadeOut(kFadeTime);
  });
  airSub_ = rbc->AirEvent.Add([self](RigidbodyFirstPersonController&) {
    if (self) self->OnAir();
  });
  // Silent until the first landing.
  audioSource->Stop();

  RollingSound::mute = [self] {
    if (self) self->SesiKis();
  };
  RollingSound::restore = [self] {
    if (self) self->SesiAc();
  };
}

// Deactivating the object drops the fade routine; forget it so the next landing starts clean.
void PlayerAudioControl::OnDisable() { StopFade(); }

void PlayerAudioControl::OnDestroy() {
  if (rbc) {
    rbc->GroundEvent.Remove(groundSub_);
    rbc->JumpEvent.Remove(jumpSub_);
    rbc->AirEvent.Remove(airSub_);
  }
  // The slots belong to whichever control started last.
  if (i.get() == this) {
    i.Reset();
    RollingSound::mute = nullptr;
    RollingSound::restore = nullptr;
  }
}

void PlayerAudioControl::SesiKis() {
  if (audioSource) audioSource->volume = 0.f;
}

void PlayerAudioControl::SesiAc() {
  if (audioSource) audioSource->volume = startVolume;
}

void PlayerAudioControl::EnableSound() { SesiAc(); }

void PlayerAudioControl::DisableSound() {
  StopFade();
  SesiKis();
}

void PlayerAudioControl::OnGround() {
  StopFade();
  if (!audioSource) return;
  audioSource->volume = startVolume;
  // Every landing starts the roll from its beginning.
  if (audioSource->isActiveAndEnabled()) {
    audioSource->Stop();
    audioSource->Play();
  }
}

void PlayerAudioControl::OnAir() {
  if (audioSource) audioSource->Stop();
}

void PlayerAudioControl::StopFade() {
  if (!fading_) return;
  fading_ = false;
  StopRoutine(fadeRoutine_);
}

void PlayerAudioControl::FadeOut(float fadeTime) {
  StopFade();
  if (!audioSource) return;
  fading_ = true;
  fadeRoutine_ = StartRoutine(Fade(fadeTime));
}

Routine PlayerAudioControl::Fade(float fadeTime) {
  // A fade of no length is a plain stop rather than a division by zero.
  while (fadeTime > 0.f && audioSource && audioSource->volume > 0.f) {
    audioSource->volume -= startVolume * Time::deltaTime() / fadeTime;
    co_await NextFrame{};
  }
  if (audioSource) {
    audioSource->Stop();
    audioSource->volume = startVolume;
  }
  fading_ = false;
}

}  // namespace vn
