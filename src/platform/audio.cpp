/*
 * Keeps a process-wide table of named clips, filled from JSON, and runs the playback clock of each
 * AudioSource without producing sound itself. A load parses into a temporary table and replaces
 * the old one only if the whole document is good; a lookup before any load reads the default file.
 * Sources list themselves on construction, and their starts draw numbers from one shared counter,
 * so a reader can tell one start from the next. Update then moves the clip and the one-shots
 * forward and drops what has ended.
 */
#include "platform/audio.h"

#include "platform/files.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/engine.h"

namespace vn {

namespace {

// A clip counts as over this close to its end: frame times summed in floating point fall short of
// a round length by far less than one sample at 48 kHz.
constexpr double kEndSlack = 1e-5;

struct Library {
  // std::less<> allows lookups by string_view without building a string; the sorted order is also
  // the order Names returns.
  std::map<std::string, AudioClipRef, std::less<>> clips;
  bool loaded = false;  // a Load has run (even a refused one): no more reading of the default file
};

Library& Lib() {
  static Library lib;
  return lib;
}

// Sound files stay inside the audio folder: no absolute paths, no way up.
bool SafeRelativeFile(const std::string& f) {
  // A backslash is refused outright because where it is an ordinary file name character the loop
  // below would not split the path at it.
  if (f.empty() || f.front() == '/' || f.find('\\') != std::string::npos) return false;
  // Whole path parts are compared, so "a/../b.ogg" is refused while "a..b.ogg" passes.
  for (const auto& part : std::filesystem::path(f))
    if (part == "..") return false;
  return true;
}

// Reads the document into `out`, with files found in `folder`; returns "" or what is wrong with it.
std::string ParseClips(std::string_view text, const std::string& folder,
                       std::map<std::string, AudioClipRef, std::less<>>& out) {
  json doc;
  std::string error;
  if (!ParseJson(text, doc, error)) return "broken JSON: " + error;
  if (!doc.is_object() || !doc.contains("clips") || !doc["clips"].is_array())
    return "expected an object with a \"clips\" array";
  // Unknown keys are errors, so a misspelt key is reported instead of being silently ignored.
  for (auto& [k, v] : doc.items())
    if (k != "clips" && k != "comment") return "unknown key \"" + k + "\"";
  const json& list = doc["clips"];
  for (size_t i = 0; i < list.size(); ++i) {
    const json& c = list[i];
    const std::string at = "clips[" + std::to_string(i) + "]";
    if (!c.is_object()) return at + ": expected an object";
    for (auto& [k, v] : c.items())
      if (k != "name" && k != "length" && k != "file") return at + ": unknown key \"" + k + "\"";
    if (!c.contains("name") || !c["name"].is_string() || c["name"].get<std::string>().empty())
      return at + ".name: expected a clip name";
    const std::string name = c["name"].get<std::string>();
    const std::string named = at + " \"" + name + "\"";
    if (!c.contains("length") || !c["length"].is_number()) return named + ".length: expected seconds";
    const double len = c["length"].get<double>();
    // The length is stored as a float below: 1e39 is finite as a double but above FLT_MAX, so it
    // has to be caught before the cast.
    if (!std::isfinite(len) || len <= 0.0 || len > FLT_MAX)
      return named + ".length: " + c["length"].dump() + " is not a length in seconds above 0";
    std::string file = name + ".ogg";
    if (c.contains("file")) {
      if (!c["file"].is_string() || !SafeRelativeFile(c["file"].get<std::string>()))
        return named + ".file: expected a file name inside the audio folder";
      file = c["file"].get<std::string>();
    }
    // Without this check emplace would quietly keep the first entry and drop the second.
    if (out.count(name)) return named + ": the name is listed twice";
    const std::string path = (std::filesystem::path(folder) / file).string();
    out.emplace(name, std::make_shared<const AudioClip>(AudioClip{name, static_cast<float>(len), path}));
  }
  return {};
}

}  // namespace

namespace {
bool LoadFrom(std::string_view text, std::string_view source, const std::string& folder) {
  Library& lib = Lib();
  // Set before parsing, so a refused document counts as a load too and lookups do not read and log
  // the default file again each time.
  lib.loaded = true;
  std::map<std::string, AudioClipRef, std::less<>> clips;
  const std::string error = ParseClips(text, folder, clips);
  if (!error.empty()) {
    log::Error("clip library \"{}\" refused: {}; {} clip(s) kept", source, error, lib.clips.size());
    return false;
  }
  lib.clips = std::move(clips);
  log::Info("clip library \"{}\": {} clip(s)", source, lib.clips.size());
  return true;
}
}  // namespace

// Text without a file of its own names files of the game's audio folder.
bool AudioClips::LoadText(std::string_view text, std::string_view source) {
  return LoadFrom(text, source, std::filesystem::path(DefaultPath()).parent_path().string());
}

bool AudioClips::Load(const std::string& path) {
  std::string text, error;
  if (!ReadTextFile(path, text, error)) {
    // This path never reaches LoadFrom, so it marks the library loaded itself; otherwise Find
    // would go back to the disk on every miss.
    Library& lib = Lib();
    lib.loaded = true;
    log::Error("clip library \"{}\" refused: cannot read the file; {} clip(s) kept", path, lib.clips.size());
    return false;
  }
  return LoadFrom(text, path, std::filesystem::path(path).parent_path().string());
}

std::string AudioClips::DefaultPath() { return std::string(VELONAUT_SOURCE_DATA_DIR) + "/audio/clips.json"; }

AudioClipRef AudioClips::Find(std::string_view name) {
  Library& lib = Lib();
  // Load sets `loaded` whether it succeeds or fails, so this runs at most once until Reset. After
  // a failure the table is simply empty and the lookup gives null.
  if (!lib.loaded) Load(DefaultPath());
  auto it = lib.clips.find(name);
  return it == lib.clips.end() ? nullptr : it->second;
}

std::vector<std::string> AudioClips::Names() {
  Library& lib = Lib();
  if (!lib.loaded) Load(DefaultPath());
  std::vector<std::string> out;
  for (auto& [n, c] : lib.clips) out.push_back(n);
  return out;
}

void AudioClips::Reset() {
  Library& lib = Lib();
  lib.clips.clear();
  lib.loaded = false;
}

// ------------------------------------------------------------ AudioSource

namespace {
// Plain pointers that own nothing: the constructor adds a source and the destructor removes it.
std::vector<AudioSource*>& LiveSources() {
  static std::vector<AudioSource*> all;
  return all;
}
// Incremented before use, so the first number given out is 1 and 0 stays free for
// AudioOutput::Follow to read as "nothing running". Clips and one-shots share the counter.
uint64_t g_nextSerial = 0;
}  // namespace

AudioSource::AudioSource() { LiveSources().push_back(this); }

AudioSource::~AudioSource() { std::erase(LiveSources(), this); }

const std::vector<AudioSource*>& AudioSource::All() { return LiveSources(); }

uint64_t AudioSource::Frame() const { return engine().frameCount(); }

bool AudioSource::CanPlay(std::string_view what) const {
  if (isActiveAndEnabled()) return true;
  // A switched-off source is how the sound switches silence a sound, so this is no fault.
  log::Debug("audio source on '{}' is switched off; {} ignored", gameObject().name, what);
  return false;
}

void AudioSource::Play() {
  if (!CanPlay("Play")) return;
  if (!clip) {
    log::Debug("audio source on '{}' has no clip; Play ignored", gameObject().name);
    return;
  }
  // Resumes only if the paused clip is still the assigned one. If `clip` was changed during the
  // pause, or only one-shots were paused, this falls through to a fresh start; paused one-shots go
  // on as well, since they share the flag.
  if (paused_ && playing_ && playingClip_ == clip) {
    paused_ = false;
    return;
  }
  paused_ = false;
  playingClip_ = clip;
  playing_ = true;
  time_ = 0.0;
  // Update skips the clip in this frame, so a sound started before Update ran does not gain a
  // frame over one started after it.
  startFrame_ = Frame();
  playSerial_ = ++g_nextSerial;
}

void AudioSource::PlayOneShot(const AudioClipRef& shot, float volumeScale) {
  if (!CanPlay("PlayOneShot")) return;
  if (!shot) {
    log::Warning("audio source on '{}': PlayOneShot without a clip", gameObject().name);
    return;
  }
  // On a paused source the new shot waits with the others, because Update returns early until the
  // pause ends.
  shots_.push_back({shot, volumeScale, 0.0, Frame(), ++g_nextSerial});
}

// `clip` stays assigned, so a later Play starts it from the beginning. playSerial_ keeps its old
// value; isClipRunning is what tells that nothing runs.
void AudioSource::Stop() {
  playing_ = false;
  paused_ = false;
  playingClip_.reset();
  time_ = 0.0;
  shots_.clear();
}

void AudioSource::Pause() {
  // With nothing running the flag stays off; otherwise a later PlayOneShot would be held by a
  // pause that had nothing to hold.
  if (playing_ || !shots_.empty()) paused_ = true;
}

void AudioSource::UnPause() { paused_ = false; }

bool AudioSource::isPlaying() const {
  if (paused_) return false;
  // Comparing with `clip` makes a reassignment read as stopped at once, before Update has cleared
  // the old clip.
  return (playing_ && playingClip_ == clip) || !shots_.empty();
}

void AudioSource::SetTime(float seconds) {
  const AudioClipRef& c = playing_ ? playingClip_ : clip;
  // NaN would pass through std::clamp, and a NaN time_ never compares as past the end, so the clip
  // would never finish.
  if (!c || !std::isfinite(seconds)) return;
  time_ = std::clamp(static_cast<double>(seconds), 0.0, static_cast<double>(c->length));
}

float AudioSource::EffectiveVolume() const { return mute ? 0.f : std::clamp(volume, 0.f, 1.f); }

void AudioSource::OnEnable() {
  if (playOnAwake && clip) Play();
}

// Switching a source off silences it for good; switching it on again starts over.
void AudioSource::OnDisable() { Stop(); }

void AudioSource::Update() {
  if (paused_) return;
  const uint64_t frame = Frame();
  // The sign is dropped, so a pitch of -1.5 runs forward at 1.5, and a pitch of 5 is held to 3. At
  // pitch 2 a frame of 0.016 s advances the clip by 0.032 s.
  const double rate = std::min(std::fabs(static_cast<double>(pitch)), 3.0);
  const double dt = engine().unscaledDeltaTime() * rate;

  if (playing_ && playingClip_ != clip) {
    // Someone assigned another clip: the old one is gone, the new one waits for Play.
    playing_ = false;
    playingClip_.reset();
    time_ = 0.0;
  }
  if (playing_ && startFrame_ != frame) {
    const double len = playingClip_->length;
    time_ += dt;
    if (time_ >= len - kEndSlack) {
      if (loop && len > 0.0) {
        // The overshoot carries into the next round: with a length of 1.6, 1.65 becomes 0.05. A
        // time just short of the end, such as 1.599995, goes to 0, because fmod would leave it
        // where it is. The test for len > 0 keeps fmod from dividing by zero.
        time_ = time_ >= len ? std::fmod(time_, len) : 0.0;
      } else {
        playing_ = false;
        playingClip_.reset();
        time_ = 0.0;
      }
    }
  }
  // One-shots use the same dt, so pitch and pause act on them as well, but `loop` does not.
  for (Shot& s : shots_)
    if (s.startFrame != frame) s.elapsed += dt;
  std::erase_if(shots_, [](const Shot& s) { return s.elapsed >= s.clip->length - kEndSlack; });
}

void RegisterAudioPlatformComponents(ComponentRegistry& r) {
  // The codec for `clip` looks its name up with AudioClips::Find, so setting this field can be
  // what first reads the library.
  r.Register<AudioSource>("AudioSource")
      .Field("clip", &AudioSource::clip)
      .Field("volume", &AudioSource::volume)
      .Field("pitch", &AudioSource::pitch)
      .Field("loop", &AudioSource::loop)
      .Field("playOnAwake", &AudioSource::playOnAwake)
      .Field("mute", &AudioSource::mute);
}

}  // namespace vn
