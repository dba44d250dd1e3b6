#include "movement/main_menu_music.h"

#include "movement/audio_manager.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "state/game_state.h"

namespace vn {

void MainMenuMusic::Start() {
  // Every return to the menu loads another copy of this object: the one already playing stays,
  // the newcomer leaves, or the song would play twice.
  if (GameState::mainMenuMusic && GameState::mainMenuMusic.get() != this) {
    if (AudioSource* own = GetComponent<AudioSource>()) own->Stop();
    engine().Destroy(&gameObject());
    return;
  }
  if (!audioSource) audioSource = GetComponent<AudioSource>();
  if (!audioSource) log::Error("MainMenuMusic on '{}' has no AudioSource, please report to Quennel", gameObject().name);
  engine().DontDestroyOnLoad(&gameObject());
  GameState::mainMenuMusic = this;
  Yenile();
}

void MainMenuMusic::OnDestroy() {
  if (GameState::mainMenuMusic.get() == this) GameState::mainMenuMusic.Reset();
}

void MainMenuMusic::Yenile() {
  if (!audioSource) return;
  if (SoundSwitches::NotFalse(PString::b_music) && engine().scenes().ActiveSceneName() == kMenuScene) {
    // Play would start a running song over; a refresh only resumes or starts a silent one.
    if (!audioSource->isPlaying()) audioSource->Play();
  } else {
    audioSource->Pause();
  }
}

}  // namespace vn
