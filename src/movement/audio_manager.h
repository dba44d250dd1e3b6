#pragma once
// Named sounds ("menusong", "caseopen") and the two stored sound switches.
//
// The switches b_music and b_fx hold "True" or "False", or nothing before the menu's first start
// writes them. The menus and the switch control read anything but "False" as on; the named-sound
// player plays only on an exact "True". So on a fresh install the menu shows music on while
// AudioManager stays silent, until the menu has stored its first reading.
#include <string>
#include <string_view>
#include <vector>

#include "persistence/pref_keys.h"
#include "platform/audio.h"
#include "platform/object.h"

namespace vn {

struct SoundSwitches {
  static bool NotFalse(PString key);  // the menus' reading
  static bool IsTrue(PString key);    // the named-sound player's reading
};

struct Sound {
  std::string soundName;
  AudioClipRef soundClip;
  float soundVolume = 1.f;
  float soundPitch = 1.f;
  bool soundLoop = false;
  Ref<AudioSource> soundSource;  // made for it when the manager is created
};

class AudioManager : public Component {
 public:
  std::vector<Sound> listSounds;  // designer data

  // Plays the first sound of that name when b_music is "True".
  void soundMusic(std::string_view name);
  // Plays the first sound of that name when b_fx is "True".
  void soundSfx(std::string_view name);
  void soundStop(std::string_view name);

  void Awake() override;

 private:
  Sound* Find(std::string_view name);
};

}  // namespace vn
