#pragma once
// The menu music: one object that survives every scene change and plays only while the main menu
// is the active scene and music is not switched off. Published in GameState::mainMenuMusic.
#include "platform/audio.h"
#include "platform/object.h"

namespace vn {

class MainMenuMusic : public Component {
 public:
  // Designer-set; when left empty, the source on the same object.
  Ref<AudioSource> audioSource;

  static constexpr const char* kMenuScene = "mainmenu";

  // Plays when music is on (b_music not "False") and the active scene is the main menu, pauses
  // otherwise, so the song goes on where it stopped when the player comes back. A song already
  // playing is left alone.
  void Yenile();

  void Start() override;
  void OnDestroy() override;
};

}  // namespace vn
