#pragma once
// Playing the sound sources on a sound card.
//
// Game code only ever changes AudioSource state (platform/audio.h). An AudioOutput reads that
// state once per frame, after LateUpdate, and turns what changed into calls on an AudioDevice:
// a new Play starts a voice, Stop or the end of a clip stops it, pause, volume and mute follow, a
// moved playhead (SetTime, a pitch change) starts the voice again at the source's time, one-shots
// get voices of their own. The source's state is the truth: a voice that ends early falls silent,
// one that would run longer is stopped when the source says it is over, so what the game tests
// headless is what the player hears.
//
// The headless game installs no output, so nothing here runs and no device is opened.
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/audio.h"

namespace vn {

class Engine;

// The sound card as the output uses it: voices, one per running clip. Main thread only.
class AudioDevice {
 public:
  using Voice = int;
  static constexpr Voice kNoVoice = -1;

  virtual ~AudioDevice() = default;
  // Starts `clip` at `offset` seconds into it, played `rate` times as fast (and as high; 1 is as
  // recorded), once or looping, at `volume` in [0, 1]. kNoVoice when it cannot be heard (its file
  // is missing or broken, no voice is free); the device logs why, once per clip.
  virtual Voice Start(const AudioClip& clip, double offset, float rate, bool loop, float volume) = 0;
  virtual void Stop(Voice v) = 0;
  virtual void SetVolume(Voice v, float volume) = 0;
  virtual void SetPaused(Voice v, bool paused) = 0;
  // Loads the clip now, so that its first Start does not have to wait for it.
  virtual void Prepare(const AudioClip& clip) {}
};

// Follows every AudioSource of the process onto one device.
class AudioOutput {
 public:
  explicit AudioOutput(std::unique_ptr<AudioDevice> device);
  // Stops every voice it started.
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Brings the device in line with the sources; `dt` is the frame's unscaled time, which the
  // sources' playheads advanced by (times their pitch).
  void Sync(double dt);
  // Adds Sync to the engine's frame (the render phase) and keeps the output alive as long as the
  // engine. Returns the pump id.
  static int AttachTo(Engine& engine, std::shared_ptr<AudioOutput> output);

  // The voice that plays the source's clip, or kNoVoice (diagnostics and tests).
  AudioDevice::Voice VoiceOf(const AudioSource& s) const;
  // The voice of a one-shot of the source (its index in oneShots()), or kNoVoice.
  AudioDevice::Voice ShotVoiceOf(const AudioSource& s, size_t shot) const;
  AudioDevice& device() { return *device_; }

 private:
  struct Playing {
    uint64_t serial = 0;  // the source's playSerial, or the one-shot's id
    AudioDevice::Voice voice = AudioDevice::kNoVoice;
    const AudioClip* clip = nullptr;
    AudioClipRef keep;  // the clip stays alive while its voice plays
    float rate = 1.f;
    bool loop = false;
    bool paused = false;
    float volume = -1.f;
    double time = 0.0;  // where the playhead was at the last sync
    uint64_t seen = 0;  // sync count when last found wanted
  };
  struct PerSource {
    Playing main;
    std::unordered_map<uint64_t, Playing> shots;  // by one-shot id
    uint64_t seen = 0;
  };
  // Starts, restarts or adjusts `p` to play `clip` as wanted; a serial of 0 means silence.
  void Follow(Playing& p, uint64_t serial, const AudioClipRef& clip, double time, float rate, bool loop, bool paused,
              float volume, double dt);
  void Silence(Playing& p);

  std::unique_ptr<AudioDevice> device_;
  std::unordered_map<const AudioSource*, PerSource> sources_;
  uint64_t syncs_ = 0;
};

}  // namespace vn
