// The game's sounds on a sound card (SDL2_mixer on SDL's "dummy" driver): the stored music and
// effects switches decide what is heard, the menu and ambient music loop, and the rolling sound
// follows landings, rolling, jumps and the air.
#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include <cmath>
#include <cstdlib>
#include <optional>

#include "movement_state.h"
#include "app/common/sim.h"
#include "movement/audio_manager.h"
#include "movement/main_menu_music.h"
#include "movement/player_audio_control.h"
#include "persistence/cached_prefs.h"
#include "platform/audio.h"
#include "platform/audio_output.h"
#include "platform/audio_sdl.h"
#include "platform/prefs_store.h"
#include "state/game_state.h"

using namespace vn;
using json = nlohmann::json;

namespace {

constexpr float kDt = 0.02f;

bool Heard(const AudioSource* s) {
  AudioOutput* out = InstalledAudioOutput();
  if (!out || !s) return false;
  const int v = out->VoiceOf(*s);
  return v >= 0 && Mix_Playing(v) == 1 && Mix_Paused(v) == 0;
}

int MixVolume(const AudioSource* s) {
  const int v = InstalledAudioOutput()->VoiceOf(*s);
  return v >= 0 ? Mix_Volume(v, -1) : -1;
}

double ChunkSeconds(const AudioSource* s) {
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&frequency, &format, &channels);
  const Mix_Chunk* c = Mix_GetChunk(InstalledAudioOutput()->VoiceOf(*s));
  return c ? static_cast<double>(c->alen) / (channels * 2) / frequency : 0.0;
}

// The menu with its music, the named sounds, a camera with the ambient music under the switch
// control, and the player's sound source.
constexpr const char* kScene = R"({ "objects": [
  { "name": "MenuMusic", "components": [
      { "type": "AudioSource", "clip": "menusong", "loop": true, "playOnAwake": false },
      { "type": "MainMenuMusic" } ] },
  { "name": "Sounds", "components": [ { "type": "AudioManager", "listSounds": [
      { "soundName": "caseopen", "soundClip": "caseopen" } ] } ] },
  { "name": "MainCamera", "tag": "MainCamera", "components": [
      { "type": "AudioSource", "loop": true, "playOnAwake": false },
      { "type": "SesTercihKontrol", "Player": "Player" },
      { "type": "AmbientAudioManager", "clip": "ambient" } ] },
  { "name": "Player", "components": [
      { "type": "AudioSource", "clip": "rolling", "loop": true, "playOnAwake": false } ] } ] })";

class SoundCardSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    sim::RegisterGameComponents();
    AudioClips::Reset();
    CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
    GameState::mainMenuMusic.Reset();
    ASSERT_TRUE(InstallSdlAudio(engine));
  }
  void TearDown() override { GameState::mainMenuMusic.Reset(); }

  AudioSource* SourceOn(const char* object) {
    GameObject* go = engine.Find(object);
    return go ? go->GetComponent<AudioSource>() : nullptr;
  }

  Engine engine{EngineConfig{.fixedDeltaTime = kDt, .gravity = {0, 0, 0}, .scenesDir = {}}};
};

struct SwitchCase {
  const char* name;
  std::optional<const char*> music, fx;  // stored texts; nullopt = never written
  bool music_heard, caseopen_heard, roll_heard;
};

class SoundCardSwitches : public SoundCardSceneTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SoundCardSwitches, OnlyWhatTheSwitchesAllowIsHeard) {
  const SwitchCase& c = GetParam();
  if (c.music) CachedPrefs::SetString(PString::b_music, *c.music);
  if (c.fx) CachedPrefs::SetString(PString::b_fx, *c.fx);
  ASSERT_TRUE(engine.scenes().LoadSceneFromJson("mainmenu", kScene, LoadSceneMode::Single));
  engine.Frame(kDt);
  engine.Find("Sounds")->GetComponent<AudioManager>()->soundMusic("caseopen");
  SourceOn("Player")->Play();
  engine.Frame(kDt);

  EXPECT_EQ(Heard(SourceOn("MenuMusic")), c.music_heard);
  EXPECT_EQ(Heard(SourceOn("MainCamera")), c.music_heard);
  EXPECT_EQ(Heard(SourceOn("Sounds")), c.caseopen_heard);
  EXPECT_EQ(Heard(SourceOn("Player")), c.roll_heard);
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundCardSwitches,
                         ::testing::Values(SwitchCase{"BothOn", "True", "True", true, true, true},
                                           SwitchCase{"MusicOff", "False", "True", false, false, true},
                                           SwitchCase{"EffectsOff", "True", "False", true, true, false},
                                           SwitchCase{"BothOff", "False", "False", false, false, false},
                                           SwitchCase{"FreshInstall", std::nullopt, std::nullopt, true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The menu song and the ambient music loop on the card: started near their end, each voice holds
// the whole clip turned round at that point instead of the last moments of it.
TEST_F(SoundCardSceneTest, MenuAndAmbientMusicLoop) {
  ASSERT_TRUE(engine.scenes().LoadSceneFromJson("mainmenu", kScene, LoadSceneMode::Single));
  engine.Frame(kDt);
  AudioSource* menu = SourceOn("MenuMusic");
  AudioSource* ambient = SourceOn("MainCamera");
  ASSERT_TRUE(Heard(menu));
  ASSERT_TRUE(Heard(ambient));
  menu->SetTime(menu->clip->length - 0.5f);
  ambient->SetTime(ambient->clip->length - 0.5f);
  engine.Frame(kDt);
  EXPECT_NEAR(ChunkSeconds(menu), menu->clip->length, 0.01);
  EXPECT_NEAR(ChunkSeconds(ambient), ambient->clip->length, 0.01);
  // Past the end the game's clock wraps and the same voice goes on.
  const int v = InstalledAudioOutput()->VoiceOf(*menu);
  engine.Run(30, kDt);
  EXPECT_LT(menu->time(), 1.f);
  EXPECT_EQ(InstalledAudioOutput()->VoiceOf(*menu), v);
  EXPECT_TRUE(Heard(menu));

  // Leaving the menu pauses its song on the card as in the game.
  menu->Pause();
  engine.Frame(kDt);
  EXPECT_EQ(Mix_Paused(v), 1);
}

// The rolling sound through the movement controller, heard on the card.
class RollingOnTheCard : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ResetMovementState();
    AudioClips::Reset();
    json doc = {{"world", "flat"}, {"state", {{"Prefs.Sensivity", 1}}}, {"player", {{"position", {0, 1.f, 0}}}}};
    MakeSimWorld(std::move(doc), scenario, world);
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_TRUE(InstallSdlAudio(world->engine()));
    GameObject& player = world->controller().gameObject();
    auto src = std::make_shared<AudioSource>();
    src->clip = AudioClips::Find("rolling");
    src->loop = true;
    src->volume = 0.8f;
    player.Attach(src);
    source = src.get();
    player.AddComponent<PlayerAudioControl>();
  }
  void TearDown() override { world.reset(); }
  void Frame(bool fwd = false) {
    world->input().fwd = fwd;
    world->engine().Frame(kDt);
    world->input().ResetInput();
  }

  sim::Scenario scenario;
  std::unique_ptr<sim::SimWorld> world;
  AudioSource* source = nullptr;
};

TEST_F(RollingOnTheCard, HeardWhileRollingFadedByAJumpSilentInTheAir) {
  for (int n = 0; n < 40; ++n) Frame(true);
  ASSERT_TRUE(world->controller().m_IsGrounded);
  ASSERT_TRUE(Heard(source));
  EXPECT_EQ(MixVolume(source), std::lround(0.8f * MIX_MAX_VOLUME));

  // From the jump on, every frame: the card plays what the game's source says, at its volume.
  int jumps = 0;
  world->controller().JumpEvent.Add([&](RigidbodyFirstPersonController&) { ++jumps; });
  world->input().jump = true;
  for (int n = 0; n < 15; ++n) {
    Frame(true);
    EXPECT_EQ(Heard(source), source->isPlaying()) << "frame " << n;
    if (source->isPlaying()) EXPECT_EQ(MixVolume(source), std::lround(source->EffectiveVolume() * MIX_MAX_VOLUME));
  }
  ASSERT_EQ(jumps, 1);
  ASSERT_FALSE(world->controller().m_IsGrounded);
  EXPECT_FALSE(Heard(source));
  // Landing again starts the roll from its beginning.
  for (int n = 0; n < 100 && !world->controller().m_IsGrounded; ++n) Frame(true);
  Frame(true);
  EXPECT_TRUE(Heard(source));
}

}  // namespace
