/*
 * Chooses the music for the map the camera is in and plays it through the camera's AudioSource.
 * Start finds the source, then each LateUpdate calls Follow, which rereads the maps when the count
 * of loaded scenes has changed and switches the clip when the nearest map's music differs.
 */
#include "movement/ambient_audio_manager.h"

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/scene.h"

namespace vn {

void AmbientAudioManager::Awake() { i = this; }

void AmbientAudioManager::OnDestroy() {
  // Another manager may have woken and taken `i` over before this one is destroyed; its reference
  // must survive.
  if (i.get() == this) i.Reset();
}

// Tagged cameras that are inactive or carry no AudioSource are passed over, and the first match
// wins.
AudioSource* AmbientAudioManager::CameraSource() const {
  for (GameObject* go : engine().FindGameObjectsWithTag("MainCamera"))
    if (go->activeInHierarchy())
      if (auto* src = go->GetComponent<AudioSource>()) return src;
  return nullptr;
}

void AmbientAudioManager::Start() {
  source_ = CameraSource();
  if (!source_) log::Error("AmbientAudioManager: the main camera has no AudioSource, please report to Quennel");
}

// After every Start of the frame, so the mode manager that came in with the map has put the player
// on it (a shared scene's chosen map) before the music is chosen.
void AmbientAudioManager::LateUpdate() {
  // Loading holds back only the first start; once music has started, later loads do not stop the
  // following.
  if (!source_ || (!started_ && engine().scenes().loading())) return;
  Follow();
}

void AmbientAudioManager::ReadMaps() {
  scenesRead_ = engine().scenes().scenesLoaded();
  std::vector<MapMusic> maps;
  for (MapTheme* t : engine().FindObjectsOfType<MapTheme>(true)) {
    // A map read before keeps its music, so a bad name is logged once, not at every load.
    bool known = false;
    for (const MapMusic& m : maps_)
      if (m.theme.get() == t) {
        maps.push_back(m);
        known = true;
      }
    if (known) continue;
    AudioClipRef music = clip;
    if (!t->music.empty()) {
      music = AudioClips::Find(t->music);
      if (!music) {
        log::Error("AmbientAudioManager: map {} names the music \"{}\", which is no clip of the clip library; it plays "
                   "\"{}\" instead",
                   t->gameObject().name, t->music, clip ? clip->name : std::string());
        music = clip;
      }
    }
    maps.push_back({t, music});
  }
  // Replacing the whole list drops the maps that are no longer found.
  maps_ = std::move(maps);
}

// Falls back to the manager's `clip` when NearestMapTheme finds no map.
AudioClipRef AmbientAudioManager::MusicAt(Vec3 where) const {
  std::vector<MapTheme*> themes;
  themes.reserve(maps_.size());
  for (const MapMusic& m : maps_) themes.push_back(m.theme.get());
  if (const MapTheme* here = NearestMapTheme(themes, where))
    for (const MapMusic& m : maps_)
      if (m.theme.get() == here) return m.clip;
  return clip;
}

void AmbientAudioManager::Follow() {
  AudioSource* src = source_.get();
  if (!src) return;
  if (engine().scenes().scenesLoaded() != scenesRead_) ReadMaps();
  const AudioClipRef music = MusicAt(src->transform().position());
  if (started_ && src->clip == music) return;
  log::Info("AmbientAudioManager: the level's music is \"{}\"", music ? music->name : std::string());
  // Asked before the clip changes, so it reflects the old music. The first start always plays; a
  // later switch only sets the clip if the source was silent.
  const bool play = !started_ || src->isPlaying();
  started_ = true;
  src->clip = music;
  if (play) src->Play();
}

void AmbientAudioManager::PlayClip() {
  // Looks the camera up afresh instead of using `source_`, so it does not depend on Start having
  // run.
  if (AudioSource* src = CameraSource()) src->Play();
}

void AmbientAudioManager::StopClip() {
  if (AudioSource* src = CameraSource()) src->Stop();
}

}  // namespace vn
