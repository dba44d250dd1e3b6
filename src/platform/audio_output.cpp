/*
 * Mirrors the state of the audio sources onto the voices of an AudioDevice. Sync passes the clip
 * and the one-shots of each living source to Follow, which compares them with what it last told
 * the device and calls it only for a difference. Entries not stamped with the current sync number
 * are then silenced and erased.
 */
#include "platform/audio_output.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"

namespace vn {

namespace {
// A playhead further than this from where the last frame left it was moved on purpose (SetTime):
// the voice starts again there. Frame-time rounding stays far below it.
constexpr double kSeekSlack = 0.1;
// Below this rate the source's clock stands still, and so does its voice.
constexpr float kFrozenRate = 0.01f;

// The rate a source's clock runs at; the same bound as AudioSource::Update.
float RateOf(const AudioSource& s) { return std::min(std::fabs(s.pitch), 3.f); }
}  // namespace

AudioOutput::AudioOutput(std::unique_ptr<AudioDevice> device) : device_(std::move(device)) {}

AudioOutput::~AudioOutput() {
  // Runs while device_ still exists, since members are destroyed only after this body.
  for (auto& [src, ps] : sources_) {
    Silence(ps.main);
    for (auto& [id, p] : ps.shots) Silence(p);
  }
}

void AudioOutput::Silence(Playing& p) {
  if (p.voice != AudioDevice::kNoVoice) device_->Stop(p.voice);
  p = Playing{};
}

void AudioOutput::Follow(Playing& p, uint64_t serial, const AudioClipRef& clip, double time, float rate, bool loop,
                         bool paused, float volume, double dt) {
  if (serial == 0 || !clip) {
    Silence(p);
    return;
  }
  const bool frozen = rate < kFrozenRate;
  // The rate is given to the device only through Start, so a changed rate needs a new voice. A
  // frozen source is exempt: its voice is just paused.
  bool restart = p.serial != serial || p.clip != clip.get() || p.loop != loop ||
                 (!frozen && std::fabs(p.rate - rate) > 0.005f);
  if (!restart) {
    const bool held = p.paused || frozen;
    // Compares the playhead with where it should be: from 1.0, a 0.016 s frame at rate 1 predicts
    // 1.016, so a SetTime to 3 shows as a drift of about 2 and restarts the voice.
    double drift = time - (p.time + (held ? 0.0 : dt * rate));
    // A loop's wrap is no seek: at length 1.6, going from 1.59 to 0.01 in 0.02 s gives a drift of
    // -1.6, which the remainder turns into 0.
    if (loop && clip->length > 0.f) drift = std::remainder(drift, static_cast<double>(clip->length));
    restart = std::fabs(drift) > kSeekSlack;
  }
  if (restart) {
    if (p.voice != AudioDevice::kNoVoice) device_->Stop(p.voice);
    p.serial = serial;
    p.clip = clip.get();
    // Holding the clip keeps its address from being reused, so the pointer comparison above cannot
    // mistake a new clip for this one.
    p.keep = clip;
    p.rate = frozen ? 1.f : rate;
    p.loop = loop;
    p.volume = volume;
    // If no voice comes back, the serial and clip are already recorded, so the start is not tried
    // again every frame.
    p.voice = device_->Start(*clip, time, p.rate, loop, volume);
    p.paused = paused || frozen;
    if (p.paused && p.voice != AudioDevice::kNoVoice) device_->SetPaused(p.voice, true);
  } else if (p.voice != AudioDevice::kNoVoice) {
    if (p.paused != (paused || frozen)) {
      p.paused = paused || frozen;
      device_->SetPaused(p.voice, p.paused);
    }
    if (std::fabs(p.volume - volume) > 1e-4f) {
      p.volume = volume;
      device_->SetVolume(p.voice, volume);
    }
  }
  p.time = time;
}

void AudioOutput::Sync(double dt) {
  ++syncs_;
  for (AudioSource* s : AudioSource::All()) {
    if (s->destroyed()) continue;  // forgotten below, with the sources that are gone
    // The address may be that of an earlier source, but play serials are unique in the process, so
    // a new start is still recognised.
    PerSource& ps = sources_[s];
    ps.seen = syncs_;
    const float rate = RateOf(*s);
    const float volume = s->EffectiveVolume();
    Follow(ps.main, s->isClipRunning() ? s->playSerial() : 0, s->runningClip(), s->time(), rate, s->loop,
           s->isPaused(), volume, dt);
    for (const AudioSource::Shot& shot : s->oneShots()) {
      Playing& p = ps.shots[shot.id];
      Follow(p, shot.id, shot.clip, shot.elapsed, rate, false, s->isPaused(),
             std::clamp(volume * shot.volumeScale, 0.f, 1.f), dt);
      // Stamped after Follow, because a Silence in there resets the whole entry.
      p.seen = syncs_;
    }
    for (auto it = ps.shots.begin(); it != ps.shots.end();) {
      if (it->second.seen != syncs_) {
        Silence(it->second);
        it = ps.shots.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto it = sources_.begin(); it != sources_.end();) {
    // The source may already be gone, so only the entry is used here and the key is never
    // dereferenced.
    if (it->second.seen != syncs_) {
      Silence(it->second.main);
      for (auto& [id, p] : it->second.shots) Silence(p);
      it = sources_.erase(it);
    } else {
      ++it;
    }
  }
}

int AudioOutput::AttachTo(Engine& engine, std::shared_ptr<AudioOutput> output) {
  Engine* e = &engine;
  // The pump shares ownership of the output but holds only a plain pointer to the engine. Unscaled
  // time matches the clock of AudioSource::Update, which the drift test relies on.
  return engine.AddPump(FramePhase::Render, [output, e] { output->Sync(e->unscaledDeltaTime()); });
}

AudioDevice::Voice AudioOutput::VoiceOf(const AudioSource& s) const {
  auto it = sources_.find(&s);
  return it == sources_.end() ? AudioDevice::kNoVoice : it->second.main.voice;
}

AudioDevice::Voice AudioOutput::ShotVoiceOf(const AudioSource& s, size_t shot) const {
  auto it = sources_.find(&s);
  // The index refers to the source's present list; a shot added since the last Sync has no entry
  // yet and gives kNoVoice.
  if (it == sources_.end() || shot >= s.oneShots().size()) return AudioDevice::kNoVoice;
  auto p = it->second.shots.find(s.oneShots()[shot].id);
  return p == it->second.shots.end() ? AudioDevice::kNoVoice : p->second.voice;
}

}  // namespace vn
