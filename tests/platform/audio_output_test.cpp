// The sound sources heard through SDL2_mixer, on SDL's "dummy" driver (a device without hardware):
// play, stop, pause, loops, volume and mute, pitch, starts mid-clip, one-shots, a missing file, a
// machine without any device, and every clip the game ships.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/audio.h"
#include "platform/audio_output.h"
#include "platform/audio_sdl.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/registry.h"

using namespace vn;
namespace fs = std::filesystem;

namespace {

constexpr float kDt = 0.02f;

// A mono 16-bit WAV of a soft sine: fixtures whose length the test chooses.
void WriteTone(const fs::path& path, double seconds, int rate = 22050) {
  const uint32_t n = static_cast<uint32_t>(seconds * rate);
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f.write("RIFF", 4);
  u32(36 + n * 2);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate) * 2);
  u16(2);
  u16(16);
  f.write("data", 4);
  u32(n * 2);
  for (uint32_t i = 0; i < n; ++i) {
    const int16_t s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / rate));
    f.write(reinterpret_cast<const char*>(&s), 2);
  }
}

class SoundCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    RegisterPlatformComponents(ComponentRegistry::Global());
    dir = fs::temp_directory_path() / ("vn_sound_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    WriteTone(dir / "blip.wav", 0.05);
    WriteTone(dir / "tone.wav", 2.0);
    std::ofstream(dir / "clips.json") << R"({ "clips": [
      { "name": "blip", "length": 0.05, "file": "blip.wav" },
      { "name": "tone", "length": 2.0, "file": "tone.wav" },
      { "name": "gone", "length": 1.0, "file": "gone.ogg" } ] })";
    AudioClips::Reset();
    ASSERT_TRUE(AudioClips::Load((dir / "clips.json").string()));
    if (InstallAtSetUp()) Install();
  }
  virtual bool InstallAtSetUp() const { return true; }
  void Install() {
    ASSERT_TRUE(InstallSdlAudio(engine));
    out = InstalledAudioOutput();
    ASSERT_NE(out, nullptr);
  }
  void TearDown() override {
    AudioClips::Reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  AudioSource* Source(const char* clip, bool loop = false) {
    GameObject* go = engine.CreateObject(std::string("src_") + clip);
    auto* s = go->AddComponent<AudioSource>();
    s->playOnAwake = false;
    s->clip = AudioClips::Find(clip);
    s->loop = loop;
    return s;
  }
  int Voice(const AudioSource* s) const { return out->VoiceOf(*s); }
  // Seconds of sound in the chunk a voice plays, at the device's rate.
  static double ChunkSeconds(int voice) {
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&frequency, &format, &channels);
    const Mix_Chunk* c = Mix_GetChunk(voice);
    return c ? static_cast<double>(c->alen) / (channels * 2) / frequency : 0.0;
  }
  bool Heard(const AudioSource* s) const { return Voice(s) >= 0 && Mix_Playing(Voice(s)) == 1; }
  // Waits (in real time, the mixer's clock) until `done` holds, at most a few seconds.
  template <class F>
  bool WaitFor(F done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  log::Capture logged;  // from the start, so it holds what the install logged too
  fs::path dir;
  Engine engine{EngineConfig{.fixedDeltaTime = kDt, .gravity = {0, 0, 0}, .scenesDir = {}}};
  AudioOutput* out = nullptr;
};

TEST_F(SoundCardTest, PlayIsHeardOnItsOwnVoiceAndStopSilencesIt) {
  AudioSource* a = Source("tone");
  AudioSource* b = Source("tone");
  a->Play();
  engine.Frame(kDt);
  ASSERT_TRUE(Heard(a));
  EXPECT_FALSE(Heard(b));
  b->Play();
  engine.Frame(kDt);
  ASSERT_TRUE(Heard(b));
  EXPECT_NE(Voice(a), Voice(b));
  EXPECT_NE(Mix_GetChunk(Voice(a)), nullptr);

  const int va = Voice(a);
  a->Stop();
  engine.Frame(kDt);
  EXPECT_EQ(Mix_Playing(va), 0);
  EXPECT_EQ(Voice(a), AudioDevice::kNoVoice);
  EXPECT_TRUE(Heard(b));

  // Switching the source or its object off silences it; so does destroying it.
  b->gameObject().SetActive(false);
  engine.Frame(kDt);
  EXPECT_FALSE(Heard(b));
  a->Play();
  engine.Frame(kDt);
  const int again = Voice(a);
  ASSERT_TRUE(Heard(a));
  engine.Destroy(&a->gameObject());
  engine.Frame(kDt);
  EXPECT_EQ(Mix_Playing(again), 0);
}

// A landing stops and plays the roll within one frame: the card starts it over too.
TEST_F(SoundCardTest, StopAndPlayInOneFrameStartsOver) {
  AudioSource* s = Source("tone");
  s->Play();
  engine.Run(20, kDt);  // 0.4 s in
  ASSERT_TRUE(Heard(s));
  s->Stop();
  s->Play();
  engine.Frame(kDt);
  ASSERT_TRUE(Heard(s));
  EXPECT_NEAR(ChunkSeconds(Voice(s)), 2.0 - 0.02, 0.002);
}

// The window may open the device after the first sounds started: they are heard from where the
// game has them.
class SoundCardLateTest : public SoundCardTest {
  bool InstallAtSetUp() const override { return false; }
};

TEST_F(SoundCardLateTest, SourcesAlreadyPlayingAreHeardFromWhereTheyAre) {
  AudioSource* once = Source("tone");
  AudioSource* looped = Source("tone", true);
  once->Play();
  looped->Play();
  engine.Run(50, kDt);  // 1 s in
  Install();
  engine.Frame(kDt);
  ASSERT_TRUE(Heard(once));
  ASSERT_TRUE(Heard(looped));
  EXPECT_NEAR(ChunkSeconds(Voice(once)), 2.0 - 1.02, 0.002);
  EXPECT_NEAR(ChunkSeconds(Voice(looped)), 2.0, 0.002);
}

TEST_F(SoundCardTest, ClipOverInTheGameIsOverOnTheCard) {
  AudioSource* s = Source("tone");
  s->Play();
  engine.Frame(kDt);
  const int v = Voice(s);
  ASSERT_TRUE(Heard(s));
  // 2 s of frames: the source's clock says the clip is over, whatever the card has played.
  for (int n = 0; n < 101 && s->isPlaying(); ++n) engine.Frame(kDt);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(Mix_Playing(v), 0);
}

TEST_F(SoundCardTest, LoopingClipKeepsPlayingWhereAOnceClipEnds) {
  AudioSource* once = Source("blip");
  AudioSource* looped = Source("blip", true);
  once->Play();
  looped->Play();
  engine.Frame(kDt);
  const int vo = Voice(once), vl = Voice(looped);
  ASSERT_TRUE(Heard(once));
  ASSERT_TRUE(Heard(looped));
  // The card's own clock runs the 50 ms clip out, and then four lengths more; no game frame runs
  // meanwhile, so only the voice itself can keep the loop going.
  ASSERT_TRUE(WaitFor([&] { return Mix_Playing(vo) == 0; }));
  const auto ended = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitFor([&] { return std::chrono::steady_clock::now() - ended > std::chrono::milliseconds(200); }));
  EXPECT_EQ(Mix_Playing(vl), 1);
}

TEST_F(SoundCardTest, PauseHoldsTheVoiceAndUnPauseResumesIt) {
  AudioSource* s = Source("tone");
  s->Play();
  engine.Frame(kDt);
  const int v = Voice(s);
  s->Pause();
  engine.Frame(kDt);
  EXPECT_EQ(Mix_Paused(v), 1);
  EXPECT_EQ(Voice(s), v);  // held, not restarted
  s->UnPause();
  engine.Frame(kDt);
  EXPECT_EQ(Mix_Paused(v), 0);
  EXPECT_EQ(Voice(s), v);
  EXPECT_TRUE(Heard(s));
}

struct VolumeCase {
  const char* what;
  float volume;
  bool mute;
  int mix;  // Mix_Volume of the voice, 0..128
};
class SoundCardVolume : public SoundCardTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(SoundCardVolume, SourceVolumeIsTheVoiceVolume) {
  const VolumeCase& c = GetParam();
  AudioSource* s = Source("tone", true);
  s->Play();
  engine.Frame(kDt);
  ASSERT_EQ(Mix_Volume(Voice(s), -1), MIX_MAX_VOLUME);
  s->volume = c.volume;
  s->mute = c.mute;
  engine.Frame(kDt);
  EXPECT_EQ(Mix_Volume(Voice(s), -1), c.mix) << c.what;
  EXPECT_TRUE(Heard(s)) << c.what;  // a silent source keeps its place
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundCardVolume,
                         ::testing::Values(VolumeCase{"half", 0.5f, false, 64}, VolumeCase{"quiet", 0.1f, false, 13},
                                           VolumeCase{"zero", 0.f, false, 0},
                                           VolumeCase{"below zero in a fade", -0.2f, false, 0},
                                           VolumeCase{"above one", 1.7f, false, 128},
                                           VolumeCase{"muted", 0.8f, true, 0}),
                         [](const auto& info) {
                           std::string n = info.param.what;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// A fade lowers the volume frame by frame; the card follows every step.
TEST_F(SoundCardTest, FadeIsFollowedFrameByFrame) {
  AudioSource* s = Source("tone", true);
  s->Play();
  engine.Frame(kDt);
  for (float v : {0.75f, 0.5f, 0.25f}) {
    s->volume = v;
    engine.Frame(kDt);
    EXPECT_EQ(Mix_Volume(Voice(s), -1), static_cast<int>(std::lround(v * MIX_MAX_VOLUME)));
  }
}

TEST_F(SoundCardTest, PitchPlaysAResampledClip) {
  AudioSource* plain = Source("tone");
  AudioSource* high = Source("tone");
  AudioSource* low = Source("tone");
  high->pitch = 2.f;
  low->pitch = 0.5f;
  for (AudioSource* s : {plain, high, low}) s->Play();
  engine.Frame(kDt);
  for (AudioSource* s : {plain, high, low}) ASSERT_TRUE(Heard(s));
  // Played from where the first frame took each playhead: 0.02 s of the clip went by at its pitch.
  EXPECT_NEAR(ChunkSeconds(Voice(plain)), 2.0 - 0.02, 0.002);
  EXPECT_NEAR(ChunkSeconds(Voice(high)), (2.0 - 0.04) / 2, 0.002);
  EXPECT_NEAR(ChunkSeconds(Voice(low)), (2.0 - 0.01) * 2, 0.002);
  // Pitch 0 stops the source's clock, and so the voice.
  plain->pitch = 0.f;
  engine.Frame(kDt);
  EXPECT_EQ(Mix_Paused(Voice(plain)), 1);
}

TEST_F(SoundCardTest, MovedPlayheadStartsTheVoiceThere) {
  AudioSource* once = Source("tone");
  AudioSource* looped = Source("tone", true);
  once->Play();
  looped->Play();
  engine.Frame(kDt);
  once->SetTime(1.5f);
  looped->SetTime(1.5f);
  engine.Frame(kDt);
  ASSERT_TRUE(Heard(once));
  ASSERT_TRUE(Heard(looped));
  // What is left of the clip after the frame took the playhead to 1.52 s; a loop keeps all of it,
  // starting at the playhead.
  EXPECT_NEAR(ChunkSeconds(Voice(once)), 0.48, 0.002);
  EXPECT_NEAR(ChunkSeconds(Voice(looped)), 2.0, 0.002);
  // Ordinary frames move the playhead as expected: no restart.
  const Mix_Chunk* chunk = Mix_GetChunk(Voice(looped));
  const int v = Voice(looped);
  engine.Run(10, kDt);
  EXPECT_EQ(Voice(looped), v);
  EXPECT_EQ(Mix_GetChunk(v), chunk);
}

TEST_F(SoundCardTest, OneShotsGetVoicesOfTheirOwnAtTheirVolume) {
  AudioSource* s = Source("tone", true);
  s->volume = 0.5f;
  s->Play();
  s->PlayOneShot(AudioClips::Find("tone"), 0.5f);
  engine.Frame(kDt);
  const int main = Voice(s), shot = out->ShotVoiceOf(*s, 0);
  ASSERT_GE(shot, 0);
  EXPECT_NE(shot, main);
  EXPECT_EQ(Mix_Playing(shot), 1);
  EXPECT_EQ(Mix_Volume(shot, -1), 32);
  EXPECT_EQ(Mix_Volume(main, -1), 64);
  s->Stop();
  engine.Frame(kDt);
  EXPECT_EQ(Mix_Playing(shot), 0);
  EXPECT_EQ(Mix_Playing(main), 0);
}

TEST_F(SoundCardTest, MissingFileIsOneErrorAndTheGameGoesOn) {
  log::Capture& cap = logged;
  AudioSource* gone = Source("gone", true);
  AudioSource* other = Source("tone");
  gone->Play();
  other->Play();
  engine.Run(3, kDt);
  gone->Stop();
  gone->Play();
  engine.Run(3, kDt);
  EXPECT_EQ(cap.Count("cannot be loaded"), 1u);
  EXPECT_TRUE(cap.Contains("clip \"gone\" cannot be loaded", log::Level::Error));
  EXPECT_TRUE(gone->isPlaying());  // the game's state goes on as ever
  EXPECT_EQ(Voice(gone), AudioDevice::kNoVoice);
  EXPECT_TRUE(Heard(other));
}

// The device closes with the engine.
TEST(SoundCardDevice, ClosesWithTheEngine) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  {
    Engine engine;
    ASSERT_TRUE(InstallSdlAudio(engine));
    EXPECT_TRUE(InstallSdlAudio(engine));  // once per engine
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    EXPECT_NE(Mix_QuerySpec(nullptr, nullptr, nullptr), 0);
  }
  EXPECT_EQ(Mix_QuerySpec(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST(SoundCardDevice, NoDeviceIsOneWarningAndASilentGame) {
  setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  RegisterPlatformComponents(ComponentRegistry::Global());
  AudioClips::Reset();
  log::Capture cap;
  {
    Engine engine;
    EXPECT_FALSE(InstallSdlAudio(engine));
    EXPECT_FALSE(InstallSdlAudio(engine));
    EXPECT_EQ(InstalledAudioOutput(), nullptr);
    auto* s = engine.CreateObject("music")->AddComponent<AudioSource>();
    s->clip = AudioClips::Find("rolling");
    s->loop = true;
    s->Play();
    engine.Run(5, kDt);
    EXPECT_TRUE(s->isPlaying());
  }
  EXPECT_EQ(cap.Count("no audio device"), 1u);
  EXPECT_TRUE(cap.Contains("the game plays silent", log::Level::Warning));
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  unsetenv("SDL_AUDIODRIVER");
}

// Every clip the game names is a real Ogg Vorbis file as long as the library says, and plays.
TEST(ShippedClips, EveryClipIsAnOggFileOfItsListedLength) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  RegisterPlatformComponents(ComponentRegistry::Global());
  AudioClips::Reset();
  log::Capture cap;
  Engine engine;
  ASSERT_TRUE(InstallSdlAudio(engine));
  const auto names = AudioClips::Names();
  ASSERT_FALSE(names.empty());
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  ASSERT_NE(Mix_QuerySpec(&frequency, &format, &channels), 0);
  std::vector<AudioSource*> sources;
  for (const std::string& name : names) {
    const AudioClipRef clip = AudioClips::Find(name);
    ASSERT_TRUE(clip) << name;
    std::ifstream f(clip->path, std::ios::binary);
    char magic[4] = {};
    f.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "OggS") << clip->path;
    Mix_Chunk* c = Mix_LoadWAV(clip->path.c_str());
    ASSERT_NE(c, nullptr) << clip->path << ": " << Mix_GetError();
    const double seconds = static_cast<double>(c->alen) / (channels * 2) / frequency;
    EXPECT_NEAR(seconds, clip->length, 0.01) << name;
    Mix_FreeChunk(c);
    auto* s = engine.CreateObject(name)->AddComponent<AudioSource>();
    s->clip = clip;
    s->Play();
    sources.push_back(s);
  }
  engine.Frame(kDt);
  for (AudioSource* s : sources) {
    const int v = InstalledAudioOutput()->VoiceOf(*s);
    ASSERT_GE(v, 0) << s->clip->name;
    EXPECT_EQ(Mix_Playing(v), 1) << s->clip->name;
  }
  EXPECT_FALSE(cap.Contains("sound:", log::Level::Warning));
  AudioClips::Reset();
}

}  // namespace
