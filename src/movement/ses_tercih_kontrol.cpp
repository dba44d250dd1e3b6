/*
 * Copies the stored sound switches into live audio sources, music first, so a missing music source
 * only logs and the player's effects are still switched.
 */
#include "movement/ses_tercih_kontrol.h"

#include "movement/audio_manager.h"
#include "platform/log.h"

namespace vn {

void SesTercihKontrol::OnEnable() {
  if (AudioSource* music = GetComponent<AudioSource>()) {
    const bool on = SoundSwitches::NotFalse(PString::b_music);
    music->SetEnabled(on);
    music->volume = on ? 1.f : 0.f;
  } else {
    log::Warning("SesTercihKontrol on '{}' has no AudioSource to switch", gameObject().name);
  }
  // An unset player is accepted silently; music is already switched.
  if (!Player) return;
  if (AudioSource* fx = Player->GetComponent<AudioSource>())
    fx->SetEnabled(SoundSwitches::NotFalse(PString::b_fx));
  else
    log::Warning("SesTercihKontrol: player '{}' has no AudioSource to switch", Player->name);
}

}  // namespace vn
