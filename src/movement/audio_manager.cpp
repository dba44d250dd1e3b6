/*
 * Plays named sounds through one AudioSource per list entry, created on the manager's own object
 * in Awake. Play requests must pass a stored switch before the name is looked up; stop requests
 * skip it, so a sound can still be stopped after its switch went off.
 */
#include "movement/audio_manager.h"

#include "persistence/cached_prefs.h"

namespace vn {

// Any text other than exactly "False" counts as on, whereas IsTrue accepts nothing but "True".
bool SoundSwitches::NotFalse(PString key) { return CachedPrefs::GetString(key) != "False"; }

bool SoundSwitches::IsTrue(PString key) { return CachedPrefs::GetString(key) == "True"; }

void AudioManager::Awake() {
  for (Sound& s : listSounds) {
    auto* src = gameObject().AddComponent<AudioSource>();
    // These sounds play only when asked; switching the object off and on must not set them all off.
    src->playOnAwake = false;
    src->clip = s.soundClip;
    src->volume = s.soundVolume;
    src->pitch = s.soundPitch;
    src->loop = s.soundLoop;
    s.soundSource = src;
  }
}

// With duplicate names the first entry wins; an unknown name gives null, which the callers
// silently ignore.
Sound* AudioManager::Find(std::string_view name) {
  for (Sound& s : listSounds)
    if (s.soundName == name) return &s;
  return nullptr;
}

void AudioManager::soundMusic(std::string_view name) {
  if (!SoundSwitches::IsTrue(PString::b_music)) return;
  if (Sound* s = Find(name); s && s->soundSource) s->soundSource->Play();
}

void AudioManager::soundSfx(std::string_view name) {
  if (!SoundSwitches::IsTrue(PString::b_fx)) return;
  if (Sound* s = Find(name); s && s->soundSource) s->soundSource->Play();
}

void AudioManager::soundStop(std::string_view name) {
  if (Sound* s = Find(name); s && s->soundSource) s->soundSource->Stop();
}

}  // namespace vn
