#include "platform/audio_sdl.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"

namespace vn {

namespace {

constexpr int kFirstVoices = 16;
constexpr int kMostVoices = 256;
// A file whose sound is longer or shorter than its library entry by more than this is named in a
// warning: the game's clock for the clip and what is heard part ways.
constexpr double kLengthSlack = 0.05;

bool g_toldNoDevice = false;

// A chunk that owns its samples (copied or resampled here); Mix_FreeChunk releases both.
Mix_Chunk* OwnedChunk(std::vector<Uint8> bytes) {
  auto* buf = static_cast<Uint8*>(SDL_malloc(bytes.size() ? bytes.size() : 1));
  if (!buf) return nullptr;
  if (!bytes.empty()) std::memcpy(buf, bytes.data(), bytes.size());
  Mix_Chunk* c = Mix_QuickLoad_RAW(buf, static_cast<Uint32>(bytes.size()));
  if (!c) {
    SDL_free(buf);
    return nullptr;
  }
  c->allocated = 1;
  return c;
}

class SdlAudioDevice final : public AudioDevice {
 public:
  SdlAudioDevice(int frequency, int channels) : frequency_(frequency), channels_(channels) {
    voices_.resize(static_cast<size_t>(Mix_AllocateChannels(kFirstVoices)));
  }

  ~SdlAudioDevice() override {
    Mix_HaltChannel(-1);
    for (Voice v = 0; v < static_cast<Voice>(voices_.size()); ++v) FreeTemp(v);
    for (auto& [key, c] : pitched_)
      if (c) Mix_FreeChunk(c);
    for (auto& [path, c] : decoded_)
      if (c) Mix_FreeChunk(c);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  Voice Start(const AudioClip& clip, double offset, float rate, bool loop, float volume) override {
    Mix_Chunk* whole = Pitched(clip, rate);
    if (!whole) return kNoVoice;
    const size_t frame = static_cast<size_t>(channels_) * 2;
    const size_t frames = whole->alen / frame;
    size_t at = static_cast<size_t>(std::max(0.0, offset / rate * frequency_));
    if (frames == 0 || (!loop && at >= frames)) return kNoVoice;  // nothing (left) to hear
    at %= frames;
    const Voice v = FreeVoice();
    if (v == kNoVoice) {
      log::Warning("sound: every one of {} voices is busy; \"{}\" is not heard", voices_.size(), clip.name);
      return kNoVoice;
    }
    Mix_Chunk* play = whole;
    Mix_Chunk* temp = nullptr;
    if (at > 0) {
      // The rest of the clip, and for a loop the clip turned round at the playhead: looping that
      // sounds exactly like looping the clip from where the source is.
      std::vector<Uint8> bytes(whole->abuf + at * frame, whole->abuf + frames * frame);
      if (loop) bytes.insert(bytes.end(), whole->abuf, whole->abuf + at * frame);
      temp = OwnedChunk(std::move(bytes));
      if (!temp) return kNoVoice;
      play = temp;
    }
    if (Mix_PlayChannel(v, play, loop ? -1 : 0) != v) {
      log::Error("sound: \"{}\" cannot start: {}", clip.name, Mix_GetError());
      if (temp) Mix_FreeChunk(temp);
      return kNoVoice;
    }
    Mix_Volume(v, ToMix(volume));
    voices_[static_cast<size_t>(v)] = {true, temp};
    return v;
  }

  void Stop(Voice v) override {
    if (!Valid(v)) return;
    Mix_HaltChannel(v);
    FreeTemp(v);
    voices_[static_cast<size_t>(v)].busy = false;
  }

  void SetVolume(Voice v, float volume) override {
    if (Valid(v)) Mix_Volume(v, ToMix(volume));
  }

  void Prepare(const AudioClip& clip) override { Decoded(clip); }

  void SetPaused(Voice v, bool paused) override {
    if (!Valid(v)) return;
    if (paused)
      Mix_Pause(v);
    else
      Mix_Resume(v);
  }

 private:
  struct VoiceSlot {
    bool busy = false;
    Mix_Chunk* temp = nullptr;  // the chunk made for a start mid-clip, freed with the voice
  };

  static int ToMix(float volume) {
    return static_cast<int>(std::lround(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME));
  }
  bool Valid(Voice v) const { return v >= 0 && v < static_cast<Voice>(voices_.size()) && voices_[v].busy; }

  void FreeTemp(Voice v) {
    VoiceSlot& s = voices_[static_cast<size_t>(v)];
    if (s.temp) {
      Mix_HaltChannel(v);
      Mix_FreeChunk(s.temp);
      s.temp = nullptr;
    }
  }

  // A voice of our own: the mixer's "first free channel" could hand out one whose clip ended on
  // its own while the source still counts it as playing.
  Voice FreeVoice() {
    for (size_t i = 0; i < voices_.size(); ++i)
      if (!voices_[i].busy) return static_cast<Voice>(i);
    if (voices_.size() >= static_cast<size_t>(kMostVoices)) return kNoVoice;
    const size_t was = voices_.size();
    voices_.resize(static_cast<size_t>(Mix_AllocateChannels(static_cast<int>(was * 2))));
    return voices_.size() > was ? static_cast<Voice>(was) : kNoVoice;
  }

  // The clip decoded to the device's format; null (logged once) when its file does not load.
  Mix_Chunk* Decoded(const AudioClip& clip) {
    auto it = decoded_.find(clip.path);
    if (it != decoded_.end()) return it->second;
    Mix_Chunk* c = Mix_LoadWAV(clip.path.c_str());
    if (!c) {
      log::Error("sound: clip \"{}\" cannot be loaded from \"{}\" ({}); it stays silent", clip.name, clip.path,
                 Mix_GetError());
    } else {
      const double seconds = static_cast<double>(c->alen) / (channels_ * 2) / frequency_;
      if (std::fabs(seconds - clip.length) > kLengthSlack)
        log::Warning("sound: \"{}\" lasts {:.3f} s, the clip library says {:.3f} s", clip.path, seconds, clip.length);
    }
    decoded_.emplace(clip.path, c);
    return c;
  }

  // The decoded clip played `rate` times as fast, by linear interpolation; kept per hundredth.
  Mix_Chunk* Pitched(const AudioClip& clip, float rate) {
    Mix_Chunk* base = Decoded(clip);
    if (!base) return nullptr;
    const int key = static_cast<int>(std::lround(rate * 100.f));
    if (key == 100 || key <= 0) return base;
    auto it = pitched_.find({clip.path, key});
    if (it != pitched_.end()) return it->second;
    const double step = key / 100.0;
    const size_t ch = static_cast<size_t>(channels_);
    const size_t inFrames = base->alen / (ch * 2);
    const auto* in = reinterpret_cast<const Sint16*>(base->abuf);
    const size_t outFrames = inFrames > 1 ? static_cast<size_t>((inFrames - 1) / step) + 1 : inFrames;
    std::vector<Uint8> bytes(outFrames * ch * 2);
    auto* out = reinterpret_cast<Sint16*>(bytes.data());
    for (size_t f = 0; f < outFrames; ++f) {
      const double pos = f * step;
      const size_t i = std::min(static_cast<size_t>(pos), inFrames - 1);
      const size_t j = std::min(i + 1, inFrames - 1);
      const double t = pos - static_cast<double>(i);
      for (size_t c = 0; c < ch; ++c)
        out[f * ch + c] = static_cast<Sint16>(std::lround(in[i * ch + c] * (1.0 - t) + in[j * ch + c] * t));
    }
    Mix_Chunk* made = OwnedChunk(std::move(bytes));
    pitched_.emplace(std::pair{clip.path, key}, made);
    return made;
  }

  int frequency_, channels_;
  std::vector<VoiceSlot> voices_;
  std::map<std::string, Mix_Chunk*> decoded_;
  std::map<std::pair<std::string, int>, Mix_Chunk*> pitched_;
};

void NoDevice(const std::string& why) {
  if (g_toldNoDevice) return;
  g_toldNoDevice = true;
  log::Warning("sound: no audio device ({}); the game plays silent", why);
}

struct Installed {
  Engine* engine = nullptr;
  std::weak_ptr<AudioOutput> output;
};
Installed& Install() {
  static Installed i;
  return i;
}

}  // namespace

std::unique_ptr<AudioDevice> OpenSdlAudioDevice() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    NoDevice(SDL_GetError());
    return nullptr;
  }
  // Samples stay 16-bit (the resampler and the mid-clip starts count in them); rate and channel
  // count follow the device.
  if (Mix_OpenAudioDevice(MIX_DEFAULT_FREQUENCY, AUDIO_S16SYS, 2, 1024, nullptr,
                          SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE) != 0) {
    NoDevice(Mix_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  if ((Mix_Init(MIX_INIT_OGG) & MIX_INIT_OGG) == 0)
    log::Error("sound: the mixer cannot decode Ogg Vorbis ({}); the clips stay silent", Mix_GetError());
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&frequency, &format, &channels);
  log::Info("sound: {} Hz, {} channel(s) on \"{}\"", frequency, channels, SDL_GetCurrentAudioDriver());
  return std::make_unique<SdlAudioDevice>(frequency, channels);
}

bool InstallSdlAudio(Engine& engine) {
  Installed& in = Install();
  if (in.engine == &engine && !in.output.expired()) return true;
  std::unique_ptr<AudioDevice> device = OpenSdlAudioDevice();
  if (!device) return false;
  // Decoding the long songs takes a good part of a second; better here, before the first frame,
  // than as a stall when the menu or a level starts its music.
  const auto t0 = std::chrono::steady_clock::now();
  const std::vector<std::string> names = AudioClips::Names();
  for (const std::string& name : names)
    if (AudioClipRef clip = AudioClips::Find(name)) device->Prepare(*clip);
  log::Info("sound: {} clip(s) loaded in {:.0f} ms", names.size(),
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  auto output = std::make_shared<AudioOutput>(std::move(device));
  AudioOutput::AttachTo(engine, output);
  in.engine = &engine;
  in.output = output;
  return true;
}

AudioOutput* InstalledAudioOutput() {
  Installed& in = Install();
  if (!in.engine || in.engine != Engine::TryCurrent()) return nullptr;
  return in.output.lock().get();
}

}  // namespace vn
