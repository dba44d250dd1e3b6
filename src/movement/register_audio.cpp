/*
 * Makes the audio components known to the scene loader under the names that scene documents use.
 * AudioManager's sound list needs a codec of its own, which turns a JSON object into a Sound and
 * back. Its Set and Get have to agree on the same five keys, so a new Sound member needs a line in
 * both.
 */
#include "movement/ambient_audio_manager.h"
#include "movement/audio_manager.h"
#include "movement/main_menu_music.h"
#include "movement/player_audio_control.h"
#include "movement/registration.h"
#include "movement/ses_tercih_kontrol.h"
#include "platform/registry.h"

namespace vn {

namespace detail {
// One entry of AudioManager.listSounds: { "soundName": "caseopen", "soundClip": "caseopen",
// "soundVolume": 1, "soundPitch": 1, "soundLoop": false }. Keys left out keep their defaults.
template <>
struct FieldCodec<Sound> {
  static constexpr const char* kind = "a sound entry";
  // Returns an empty string on success and otherwise the reason. An error from a nested value gets
  // its key in front, as in "soundPitch: ...".
  static std::string Set(Sound& m, const json& j, RefResolver* r, const std::string& where) {
    if (!j.is_object()) return "expected an object with soundName, soundClip, soundVolume, soundPitch, soundLoop";
    // Filled apart from m, so an entry that fails halfway leaves m untouched. It also means that a
    // key left out resets to Sound's default instead of keeping what m held.
    Sound s;
    for (auto& [k, v] : j.items()) {
      std::string e;
      if (k == "soundName")
        e = FieldCodec<std::string>::Set(s.soundName, v, r, where + "." + k);
      else if (k == "soundClip")
        e = FieldCodec<AudioClipRef>::Set(s.soundClip, v, r, where + "." + k);
      else if (k == "soundVolume")
        e = FieldCodec<float>::Set(s.soundVolume, v, r, where + "." + k);
      else if (k == "soundPitch")
        e = FieldCodec<float>::Set(s.soundPitch, v, r, where + "." + k);
      else if (k == "soundLoop")
        e = FieldCodec<bool>::Set(s.soundLoop, v, r, where + "." + k);
      else
        return "unknown key \"" + k + "\"";
      if (!e.empty()) return k + ": " + e;
    }
    m = std::move(s);
    return {};
  }
  static json Get(const Sound& m) {
    // Writes all the keys that Set accepts, even those still at their defaults.
    return json{{"soundName", m.soundName},
                {"soundClip", FieldCodec<AudioClipRef>::Get(m.soundClip)},
                {"soundVolume", m.soundVolume},
                {"soundPitch", m.soundPitch},
                {"soundLoop", m.soundLoop}};
  }
};
}  // namespace detail

void RegisterAudioComponents(ComponentRegistry& r) {
  // Finds its controller, body and source on its own object.
  r.Register<PlayerAudioControl>("PlayerAudioControl");
  r.Register<AudioManager>("AudioManager").Field("listSounds", &AudioManager::listSounds);
  r.Register<AmbientAudioManager>("AmbientAudioManager").Field("clip", &AmbientAudioManager::clip);
  r.Register<MainMenuMusic>("MainMenuMusic").Field("audioSource", &MainMenuMusic::audioSource);
  r.Register<SesTercihKontrol>("SesTercihKontrol").Field("Player", &SesTercihKontrol::Player);
}

}  // namespace vn
