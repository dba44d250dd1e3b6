#pragma once
// The level's music. It plays through the sound source of the main camera (the active object
// tagged "MainCamera"), so the music follows the player's ears and the switch control on the camera
// decides whether it is heard.
//
// Each map may name its own music (MapTheme::music, written by the map compiler from the map's
// theme). The music is the one of the map the camera is in, found as the renderer finds the map's
// sky: so it changes with the map when a Casual fall or a Surf portal takes the player to another.
// Where no map names one, or names a clip the library does not have (logged once per map), the
// manager's own `clip` plays. The music starts at the end of the level's first frame, once the
// mode manager has put the player on his map, and waits for a map scene still loading in the
// background (a shell that came in the background loads its map a frame after itself), so the
// level does not open on the wrong music.
// Only the camera's source is touched: nothing here reaches the physics or a replay.
#include <cstdint>
#include <vector>

#include "platform/audio.h"
#include "platform/object.h"

namespace vn {

class MapTheme;

class AmbientAudioManager : public Component {
 public:
  static inline Ref<AmbientAudioManager> i;

  AudioClipRef clip;  // designer data: the music where the map names none

  // Play or stop the main camera's source; the in-level settings call them when music is switched.
  void PlayClip();
  void StopClip();

  void Awake() override;
  void Start() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  struct MapMusic {
    Ref<MapTheme> theme;
    AudioClipRef clip;  // what plays in that map
  };

  AudioSource* CameraSource() const;
  // The music of every map of the loaded scenes, hidden ones too (Surf shows one at a time).
  void ReadMaps();
  AudioClipRef MusicAt(Vec3 where) const;
  // Gives the camera's source the music of the map it is in: started the first time, after that
  // switched only while it plays, so music switched off or stopped stays off.
  void Follow();

  Ref<AudioSource> source_;
  std::vector<MapMusic> maps_;
  uint64_t scenesRead_ = ~uint64_t{0};  // SceneManager::scenesLoaded() when ReadMaps last ran
  bool started_ = false;
};

}  // namespace vn
