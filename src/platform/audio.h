#pragma once
// Audio: the clips the designers list and the sound sources game code plays them through.
//
// The headless game only keeps the state a mixer would need (what plays, from where, how loud);
// the window build plays the same state through the sound card (platform/audio_output.h reads it
// once per frame). Game code never sees the device.
//
// Clips come from the clip library, data/audio/clips.json:
//   { "clips": [ { "name": "rolling", "length": 1.6, "file": "rolling.ogg" }, ... ] }
// Names are unique and not empty; lengths are seconds above 0; "file" is the sound file, relative to
// the library's folder (default NAME.ogg), without "..". A file that does not parse or has
// one bad entry is refused as a whole with a logged error and the library keeps what it had (at
// start-up: nothing, so every source is silent and the game goes on).
//
// Playback time: a source runs on unscaled time, times |pitch| (at most 3), so pausing the game
// with timeScale 0 does not freeze or stretch the music; the game pauses sounds itself. A sound
// started during a frame starts counting with the next frame, whatever the component order, so
// a 0.5 s clip started in frame N has stopped in the frame where 0.5 s of frames have passed since.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log.h"
#include "platform/object.h"
#include "platform/registry.h"

namespace vn {

struct AudioClip {
  std::string name;
  float length = 0.f;  // seconds
  // The sound file, resolved against the library's folder; only a sound card reads it.
  std::string path;
};
// Clips are shared: a source keeps its clip even if the library is loaded again.
using AudioClipRef = std::shared_ptr<const AudioClip>;

// The named clip library. Main thread only.
class AudioClips {
 public:
  AudioClips() = delete;

  // Replaces the library with the file's clips. A file that cannot be read, does not parse or
  // names a bad clip is refused: the error is logged, false returned, and the library is left as
  // it was.
  static bool Load(const std::string& path);
  // The same, from text; `source` names it in errors.
  static bool LoadText(std::string_view text, std::string_view source);
  // data/audio/clips.json of the game's data folder.
  static std::string DefaultPath();
  // The clip of that name, or null. The first lookup before any Load reads DefaultPath().
  static AudioClipRef Find(std::string_view name);
  static std::vector<std::string> Names();
  // Forgets every clip; the next lookup reads DefaultPath() again.
  static void Reset();
};

// A sound source on an object. Designer fields: clip (a clip name), volume, pitch, loop,
// playOnAwake, mute; "enabled" switches the whole source.
class AudioSource : public Component {
 public:
  AudioClipRef clip;
  // Kept as set (a fade may take it below 0 for a frame); what is heard is EffectiveVolume().
  float volume = 1.f;
  float pitch = 1.f;
  bool loop = false;
  bool playOnAwake = true;
  bool mute = false;  // keeps playing, silently

  // Starts the clip from the beginning, or resumes it when paused. Does nothing without a clip or
  // while the source or its object is switched off.
  void Play();
  // Plays `shot` once over whatever plays, at volume × volumeScale; `clip` and `time` stay as they
  // are. Stop ends it too.
  void PlayOneShot(const AudioClipRef& shot, float volumeScale = 1.f);
  void Stop();
  // Holds the clip and the one-shots where they are; Play or UnPause goes on from there.
  void Pause();
  void UnPause();

  // The clip or a one-shot is running (not paused). A clip that does not loop clears it once its
  // length has passed; assigning another clip stops the old one.
  bool isPlaying() const;
  bool isPaused() const { return paused_; }
  // Seconds into the clip; 0 when stopped. SetTime moves a playing or paused clip (clamped to
  // its length); Play always starts at 0.
  float time() const { return static_cast<float>(time_); }
  void SetTime(float seconds);
  // What the mixer plays at: 0 when muted, else volume clamped to [0, 1].
  float EffectiveVolume() const;
  // Number of one-shots still running.
  size_t oneShotCount() const { return shots_.size(); }

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  // --- read by the sound card's output, never by game code ---
  struct Shot {
    AudioClipRef clip;
    float volumeScale;
    double elapsed;
    uint64_t startFrame;
    uint64_t id;  // unique in the process
  };
  // The clip started by the last Play and still running or paused; null when stopped.
  const AudioClipRef& runningClip() const { return isClipRunning() ? playingClip_ : kNoClip; }
  bool isClipRunning() const { return playing_ && playingClip_ == clip; }
  // Changes with every Play that starts from the beginning (unique in the process), so a stop and a
  // play within one frame still reads as a new start.
  uint64_t playSerial() const { return playSerial_; }
  const std::vector<Shot>& oneShots() const { return shots_; }
  // Every source that exists, in creation order (main thread only).
  static const std::vector<AudioSource*>& All();

  AudioSource();
  AudioSource(const AudioSource&) = delete;
  AudioSource& operator=(const AudioSource&) = delete;
  ~AudioSource() override;

 private:
  static inline const AudioClipRef kNoClip{};
  bool CanPlay(std::string_view what) const;
  uint64_t Frame() const;

  AudioClipRef playingClip_;
  bool playing_ = false;
  bool paused_ = false;
  double time_ = 0.0;
  uint64_t startFrame_ = 0;
  uint64_t playSerial_ = 0;
  std::vector<Shot> shots_;
};

// Registers AudioSource with its designer fields.
void RegisterAudioPlatformComponents(ComponentRegistry& r);

namespace detail {
// A clip field takes a clip name. A name the library does not know is logged and leaves the
// field empty: a missing sound must never keep a level from loading.
template <>
struct FieldCodec<AudioClipRef> {
  static constexpr const char* kind = "a clip name";
  static std::string Set(AudioClipRef& m, const json& j, RefResolver*, const std::string& where) {
    if (j.is_null()) {
      m.reset();
      return {};
    }
    if (!j.is_string()) return "expected a clip name";
    const std::string name = j.get<std::string>();
    m = AudioClips::Find(name);
    if (!m) log::Error("field \"{}\": no clip named \"{}\" in the clip library; the field stays empty", where, name);
    return {};
  }
  static json Get(const AudioClipRef& m) {
    if (!m) return nullptr;
    return m->name;
  }
};
}  // namespace detail

}  // namespace vn
