// Player and ambient audio through the engine loop: the rolling sound driven by the movement
// controller (landing, standing still, jumps, fades, the controller's mute slots), the named-sound
// player, the ambient and menu music, and the two readings of the stored sound switches.
#include <gtest/gtest.h>

#include <optional>

#include "movement_state.h"
#include "app/common/sim.h"
#include "movement/ambient_audio_manager.h"
#include "movement/audio_manager.h"
#include "movement/hooks.h"
#include "movement/level_fizik.h"
#include "movement/main_menu_music.h"
#include "movement/player_audio_control.h"
#include "movement/ses_tercih_kontrol.h"
#include "persistence/cached_prefs.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/prefs_store.h"
#include "state/game_state.h"

using namespace vn;
using json = nlohmann::json;

namespace {

constexpr float kDt = 0.02f;
constexpr float kRollVolume = 0.8f;

// ------------------------------------------------------------ the rolling sound

class RollingSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMovementState();
    AudioClips::Reset();  // the shipped clip library
  }
  void TearDown() override { world.reset(); }

  // A flat world with the player at `y`, a looping rolling sound that would play on its own when
  // enabled, and the control on top.
  void Make(float y, json extra = json::object()) {
    json doc = {{"world", "flat"}, {"state", {{"Prefs.Sensivity", 1}}}, {"player", {{"position", {0, y, 0}}}}};
    for (auto& [k, v] : extra.items()) doc[k] = v;
    MakeSimWorld(std::move(doc), scenario, world);
    ASSERT_FALSE(::testing::Test::HasFailure());
    GameObject& player = world->controller().gameObject();
    auto src = std::make_shared<AudioSource>();
    src->clip = AudioClips::Find("rolling");
    ASSERT_TRUE(src->clip);
    src->loop = true;
    src->volume = kRollVolume;
    player.Attach(src);
    source = src.get();
    control = player.AddComponent<PlayerAudioControl>();
  }
  // One frame with the input set before it; the input layer fills the record afresh each frame.
  void Frame() {
    world->engine().Frame(kDt);
    input().ResetInput();
  }
  InputData& input() { return world->input(); }
  bool grounded() { return world->controller().m_IsGrounded; }
  // Frames until the player is on the ground; fails the test after `limit`.
  int FallUntilGrounded(int limit = 200) {
    for (int n = 1; n <= limit; ++n) {
      Frame();
      if (grounded()) return n;
      EXPECT_FALSE(source->isPlaying()) << "in the air at frame " << n;
    }
    ADD_FAILURE() << "never landed";
    return -1;
  }
  // Holds the throttle on the ground until the player rolls.
  void RollFor(int frames) {
    for (int n = 0; n < frames; ++n) {
      input().fwd = true;
      Frame();
    }
  }

  // Rolling, asks for a jump and runs frames until the controller has jumped (it takes the jump
  // request of one frame in the next physics step).
  void JumpWhileRolling() {
    int jumps = 0;
    const int id = world->controller().JumpEvent.Add([&](RigidbodyFirstPersonController&) { ++jumps; });
    input().jump = true;
    for (int n = 0; n < 5 && jumps == 0; ++n) {
      input().fwd = true;
      Frame();
    }
    world->controller().JumpEvent.Remove(id);
    ASSERT_EQ(jumps, 1);
  }

  sim::Scenario scenario;
  std::unique_ptr<sim::SimWorld> world;
  AudioSource* source = nullptr;
  PlayerAudioControl* control = nullptr;
};

TEST_F(RollingSoundTest, SilentInTheAirThenPlaysFromTheLandingMutedWhileStandingStill) {
  Make(3.f);
  EXPECT_TRUE(source->isPlaying());  // the designer's play-on-awake...
  Frame();
  EXPECT_FALSE(source->isPlaying());  // ...is stopped by the control until the first landing
  EXPECT_EQ(PlayerAudioControl::i.get(), control);
  EXPECT_FLOAT_EQ(control->startVolume, kRollVolume);

  ASSERT_GT(FallUntilGrounded(), 0);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_FLOAT_EQ(source->volume, 0.f);  // at rest: muted, not stopped
  const float t0 = source->time();
  for (int n = 0; n < 20; ++n) Frame();
  EXPECT_TRUE(source->isPlaying());
  EXPECT_FLOAT_EQ(source->volume, 0.f);
  EXPECT_GT(source->time(), t0);  // still running under the mute

  RollFor(5);
  EXPECT_FLOAT_EQ(source->volume, kRollVolume);
  EXPECT_TRUE(source->isPlaying());

  // Throttle off: the brakes stop the player within a few steps and the roll is muted again.
  for (int n = 0; n < 10; ++n) Frame();
  EXPECT_FLOAT_EQ(source->volume, 0.f);
  EXPECT_TRUE(source->isPlaying());
}

TEST_F(RollingSoundTest, JumpFadesTheRollAndTheAirStopsItUntilTheNextLanding) {
  Make(1.f);
  RollFor(30);
  ASSERT_TRUE(grounded());
  ASSERT_TRUE(source->isPlaying());

  JumpWhileRolling();
  ASSERT_TRUE(control->fading());
  // The first fall of the fade runs at the jump itself, in the physics step.
  const float step = kRollVolume * kDt / PlayerAudioControl::kFadeTime;
  EXPECT_NEAR(source->volume, kRollVolume - step, 1e-5f);

  // Then one fall per frame; the first airborne step stops the source. Eight falls take the
  // volume below 0, and the frame after that ends the fade with the volume given back.
  for (int j = 1; j <= 8; ++j) {
    input().fwd = true;
    Frame();
    ASSERT_FALSE(grounded()) << j;
    EXPECT_FALSE(source->isPlaying()) << j;
    if (j < 8) {
      EXPECT_TRUE(control->fading()) << j;
      EXPECT_NEAR(source->volume, kRollVolume - (j + 1) * step, 1e-4f) << j;
    } else {
      EXPECT_FALSE(control->fading());
      EXPECT_FLOAT_EQ(source->volume, kRollVolume);
    }
  }

  // Landing starts the roll over from the beginning.
  for (int n = 0; n < 400 && !grounded(); ++n) {
    input().fwd = true;
    Frame();
  }
  ASSERT_TRUE(grounded());
  EXPECT_TRUE(source->isPlaying());
  EXPECT_FLOAT_EQ(source->volume, kRollVolume);
  EXPECT_FLOAT_EQ(source->time(), 0.f);
}

// Strong gravity and a small jump land the player 0.1 s after take-off, inside the 0.15 s fade.
TEST_F(RollingSoundTest, LandingInsideTheFadeStopsItAndRestartsAtFullVolume) {
  Make(1.f, {{"gravity", {0, -40, 0}}, {"controller", {{"JumpForce", 2}}}});
  RollFor(30);
  ASSERT_TRUE(grounded());
  JumpWhileRolling();
  ASSERT_TRUE(control->fading());
  int air = 0;
  do {
    input().fwd = true;
    Frame();
    ++air;
  } while (!grounded() && air < 50);
  ASSERT_TRUE(grounded());
  ASSERT_GE(air, 2);
  ASSERT_LT(air * kDt, PlayerAudioControl::kFadeTime);  // landed while the fade still ran

  EXPECT_FALSE(control->fading());
  EXPECT_TRUE(source->isPlaying());
  EXPECT_FLOAT_EQ(source->volume, kRollVolume);
  // A fade left running would pull the volume down after each step and stop the roll at its end.
  for (int n = 0; n < 15; ++n) {
    input().fwd = true;
    Frame();
    ASSERT_TRUE(grounded()) << n;
    EXPECT_FLOAT_EQ(source->volume, kRollVolume) << n;
    EXPECT_TRUE(source->isPlaying()) << n;
  }
}

TEST_F(RollingSoundTest, DisableSoundStopsTheFadeAndKeepsTheRollSilentUntilEnabled) {
  Make(1.f);
  RollFor(30);
  JumpWhileRolling();
  ASSERT_TRUE(control->fading());
  control->DisableSound();  // the player fell off the map
  EXPECT_FALSE(control->fading());
  EXPECT_FLOAT_EQ(source->volume, 0.f);
  for (int n = 0; n < 12; ++n) {
    input().fwd = true;
    Frame();
    ASSERT_FALSE(grounded());
    ASSERT_FLOAT_EQ(source->volume, 0.f) << n;  // no fade end puts the volume back
  }
  control->EnableSound();
  EXPECT_FLOAT_EQ(source->volume, kRollVolume);
}

// Standing still, the controller mutes the roll every step, so a fade has nothing left to fade:
// it ends at once and leaves the source stopped at its own volume.
TEST_F(RollingSoundTest, StandingJumpEndsTheFadeAtOnce) {
  Make(1.f);
  for (int n = 0; n < 5; ++n) Frame();
  ASSERT_TRUE(source->isPlaying());
  ASSERT_FLOAT_EQ(source->volume, 0.f);
  int jumps = 0;
  const int id = world->controller().JumpEvent.Add([&](RigidbodyFirstPersonController&) { ++jumps; });
  input().jump = true;
  Frame();
  Frame();
  world->controller().JumpEvent.Remove(id);
  ASSERT_EQ(jumps, 1);
  EXPECT_FALSE(control->fading());
  EXPECT_FALSE(source->isPlaying());
  EXPECT_FLOAT_EQ(source->volume, kRollVolume);
}

TEST_F(RollingSoundTest, ControlFillsTheControllerSlotsAndClearsThemWhenItGoes) {
  Make(1.f);
  Frame();
  ASSERT_TRUE(RollingSound::mute);
  ASSERT_TRUE(RollingSound::restore);
  RollingSound::SesiKis();
  EXPECT_FLOAT_EQ(source->volume, 0.f);
  RollingSound::SesiAc();
  EXPECT_FLOAT_EQ(source->volume, kRollVolume);

  world->engine().Destroy(control);
  EXPECT_FALSE(RollingSound::mute);
  EXPECT_FALSE(RollingSound::restore);
  EXPECT_FALSE(PlayerAudioControl::i);

  // The controller goes on calling the (empty) slots, and no landing handler is left behind.
  source->Stop();
  source->volume = 0.5f;
  input().jump = true;
  Frame();
  for (int n = 0; n < 200; ++n) Frame();
  ASSERT_TRUE(grounded());
  EXPECT_FALSE(source->isPlaying());
  EXPECT_FLOAT_EQ(source->volume, 0.5f);
}

TEST_F(RollingSoundTest, SlotsAreClearedWhenTheLevelGoes) {
  Make(1.f);
  Frame();
  ASSERT_TRUE(RollingSound::mute);
  world.reset();
  EXPECT_FALSE(RollingSound::mute);
  EXPECT_FALSE(RollingSound::restore);
  RollingSound::SesiKis();  // a stray call is harmless
}

TEST_F(RollingSoundTest, ControlWithoutASourceReportsAndLeavesTheSlotsEmpty) {
  Make(1.f);
  Frame();
  world->engine().Destroy(control);
  world->engine().Destroy(source);
  log::Capture cap;
  auto* bare = world->controller().gameObject().AddComponent<PlayerAudioControl>();
  Frame();
  EXPECT_TRUE(cap.Contains("please report to Quennel", log::Level::Error));
  EXPECT_FALSE(RollingSound::mute);
  bare->FadeOut();
  bare->DisableSound();
  for (int n = 0; n < 5; ++n) Frame();
}

// With the effects switch off the switch control turns the player's source off: landings and
// rolling stay silent.
TEST_F(RollingSoundTest, EffectsSwitchedOffKeepTheRollSilent) {
  Make(3.f);
  CachedPrefs::SetString(PString::b_fx, "False");
  GameObject* music = world->engine().CreateObject("Music");
  auto sw = std::make_shared<SesTercihKontrol>();
  sw->Player = &world->controller().gameObject();
  music->Attach(sw);
  EXPECT_FALSE(source->enabled());
  ASSERT_GT(FallUntilGrounded(), 0);
  RollFor(10);
  EXPECT_FALSE(source->isPlaying());
}

// ------------------------------------------------------------ scenes with sound objects

class SoundSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::RegisterGameComponents();
    AudioClips::Reset();
    CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
    GameState::mainMenuMusic.Reset();
  }
  void TearDown() override { GameState::mainMenuMusic.Reset(); }

  Scene* Load(const char* name, const char* doc) {
    return engine.scenes().LoadSceneFromJson(name, doc, LoadSceneMode::Single);
  }
  template <class T>
  T* Get(const char* object) {
    GameObject* go = engine.Find(object);
    return go ? go->GetComponent<T>() : nullptr;
  }
  AudioSource* NamedSource(const char* soundName) {
    for (Sound& s : Get<AudioManager>("Sounds")->listSounds)
      if (s.soundName == soundName) return s.soundSource.get();
    return nullptr;
  }

  Engine engine{EngineConfig{.fixedDeltaTime = kDt, .gravity = {0, 0, 0}}};
};

constexpr const char* kMenu = R"({ "objects": [
  { "name": "MenuMusic", "components": [
      { "type": "AudioSource", "clip": "menusong", "loop": true, "playOnAwake": false },
      { "type": "MainMenuMusic" } ] },
  { "name": "Sounds", "components": [ { "type": "AudioManager", "listSounds": [
      { "soundName": "menusong", "soundClip": "menusong", "soundLoop": true, "soundVolume": 0.7 },
      { "soundName": "caseopen", "soundClip": "caseopen", "soundPitch": 1.25 },
      { "soundName": "caseopen", "soundClip": "rolling" } ] } ] },
  { "name": "Music", "components": [
      { "type": "AudioSource", "clip": "ambient", "loop": true },
      { "type": "SesTercihKontrol", "Player": "Player" } ] },
  { "name": "Player", "components": [
      { "type": "AudioSource", "clip": "rolling", "loop": true, "playOnAwake": false } ] } ] })";

struct SwitchCase {
  const char* name;
  std::optional<const char*> music, fx;  // stored texts; nullopt = never written
  bool menuMusic;   // menu music, switch control's music source (not "False")
  bool namedMusic;  // AudioManager.soundMusic (exactly "True")
  bool playerFx;    // the player's source (not "False")
  bool namedFx;     // AudioManager.soundSfx (exactly "True")
};

class SoundSwitchTest : public SoundSceneTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SoundSwitchTest, EachReaderReadsTheSwitchesItsOwnWay) {
  const SwitchCase& c = GetParam();
  if (c.music) CachedPrefs::SetString(PString::b_music, *c.music);
  if (c.fx) CachedPrefs::SetString(PString::b_fx, *c.fx);
  ASSERT_TRUE(Load("mainmenu", kMenu));
  engine.Frame(kDt);

  // The menu music and the scene's music source: on unless "False".
  ASSERT_EQ(GameState::mainMenuMusic.get(), Get<MainMenuMusic>("MenuMusic"));
  EXPECT_EQ(Get<AudioSource>("MenuMusic")->isPlaying(), c.menuMusic);
  auto* music = Get<AudioSource>("Music");
  EXPECT_EQ(music->enabled(), c.menuMusic);
  EXPECT_FLOAT_EQ(music->volume, c.menuMusic ? 1.f : 0.f);
  EXPECT_EQ(music->isPlaying(), c.menuMusic);

  // The player's sound source: on unless "False".
  auto* fx = Get<AudioSource>("Player");
  EXPECT_EQ(fx->enabled(), c.playerFx);
  fx->Play();
  EXPECT_EQ(fx->isPlaying(), c.playerFx);

  // The named sounds: only an exact "True". "caseopen" goes by the music switch.
  auto* am = Get<AudioManager>("Sounds");
  am->soundMusic("menusong");
  EXPECT_EQ(NamedSource("menusong")->isPlaying(), c.namedMusic);
  am->soundMusic("caseopen");
  EXPECT_EQ(NamedSource("caseopen")->isPlaying(), c.namedMusic);
  am->soundStop("caseopen");
  am->soundSfx("caseopen");
  EXPECT_EQ(NamedSource("caseopen")->isPlaying(), c.namedFx);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundSwitchTest,
    ::testing::Values(SwitchCase{"FreshInstall", std::nullopt, std::nullopt, true, false, true, false},
                      SwitchCase{"BothTrue", "True", "True", true, true, true, true},
                      SwitchCase{"BothFalse", "False", "False", false, false, false, false},
                      SwitchCase{"MusicUnsetFxTrue", std::nullopt, "True", true, false, true, true},
                      SwitchCase{"MusicTrueFxFalse", "True", "False", true, true, false, false},
                      SwitchCase{"MusicFalseFxUnset", "False", std::nullopt, false, false, true, false},
                      SwitchCase{"OtherText", "true", "0", true, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundSceneTest, NamedSoundsGetTheirOwnSourcesAndTheFirstOfANamePlays) {
  CachedPrefs::SetString(PString::b_music, "True");
  ASSERT_TRUE(Load("mainmenu", kMenu));
  auto* am = Get<AudioManager>("Sounds");
  const auto sources = engine.Find("Sounds")->GetComponents<AudioSource>();
  ASSERT_EQ(sources.size(), 3u);
  const Sound& song = am->listSounds[0];
  ASSERT_TRUE(song.soundSource);
  EXPECT_EQ(song.soundSource->clip->name, "menusong");
  EXPECT_FLOAT_EQ(song.soundSource->volume, 0.7f);
  EXPECT_TRUE(song.soundSource->loop);
  EXPECT_FLOAT_EQ(am->listSounds[1].soundSource->pitch, 1.25f);
  engine.Frame(kDt);
  for (AudioSource* s : sources) EXPECT_FALSE(s->isPlaying());  // nothing plays until asked

  am->soundMusic("caseopen");
  EXPECT_TRUE(am->listSounds[1].soundSource->isPlaying());
  EXPECT_FALSE(am->listSounds[2].soundSource->isPlaying());
  am->soundStop("caseopen");
  EXPECT_FALSE(am->listSounds[1].soundSource->isPlaying());
  am->soundMusic("nosuchsound");
  am->soundStop("nosuchsound");
  for (AudioSource* s : sources) EXPECT_FALSE(s->isPlaying());

  // A one-off sound ends with its clip; the song loops.
  am->soundMusic("caseopen");
  am->soundMusic("menusong");
  for (int n = 0; n < 150; ++n) engine.Frame(kDt);  // 3 s, past the 2.4 s case-opening sound
  EXPECT_FALSE(am->listSounds[1].soundSource->isPlaying());
  EXPECT_TRUE(song.soundSource->isPlaying());

  // Switching the object off and on does not set every sound off.
  GameObject* go = engine.Find("Sounds");
  go->SetActive(false);
  go->SetActive(true);
  for (AudioSource* s : sources) EXPECT_FALSE(s->isPlaying());
}

TEST_F(SoundSceneTest, BadSoundEntryRefusesTheScene) {
  log::Capture cap;
  EXPECT_FALSE(Load("mainmenu", R"({ "objects": [ { "name": "Sounds", "components": [
      { "type": "AudioManager", "listSounds": [ { "soundName": "a", "soundVolum": 1 } ] } ] } ] })"));
  EXPECT_TRUE(cap.Contains("listSounds: [0]: unknown key \"soundVolum\"", log::Level::Error));
}

constexpr const char* kLevel = R"({ "objects": [ { "name": "Floor" } ] })";

TEST_F(SoundSceneTest, MenuMusicSurvivesLevelsPausesThereAndComesBackWhereItStopped) {
  ASSERT_TRUE(Load("mainmenu", kMenu));
  engine.Run(10, kDt);
  MainMenuMusic* mm = GameState::mainMenuMusic.get();
  ASSERT_TRUE(mm);
  AudioSource* song = mm->audioSource.get();
  ASSERT_TRUE(song->isPlaying());

  ASSERT_TRUE(Load("game2", kLevel));
  ASSERT_EQ(GameState::mainMenuMusic.get(), mm);  // kept across the load
  mm->Yenile();                                   // the in-level settings refresh it
  EXPECT_FALSE(song->isPlaying());
  EXPECT_TRUE(song->isPaused());
  const float at = song->time();
  EXPECT_GT(at, 0.f);
  engine.Run(10, kDt);
  EXPECT_FLOAT_EQ(song->time(), at);

  // Back in the menu: the menu's own copy of the music object leaves, the old one resumes.
  ASSERT_TRUE(Load("mainmenu", kMenu));
  engine.Run(2, kDt);
  EXPECT_EQ(engine.FindObjectsOfType<MainMenuMusic>().size(), 1u);
  EXPECT_EQ(GameState::mainMenuMusic.get(), mm);
  mm->Yenile();
  EXPECT_TRUE(song->isPlaying());
  EXPECT_GE(song->time(), at);
  // A second refresh in the menu leaves the song running where it is.
  const float now = song->time();
  mm->Yenile();
  EXPECT_FLOAT_EQ(song->time(), now);

  // Music switched off in the menu's settings.
  CachedPrefs::SetString(PString::b_music, "False");
  mm->Yenile();
  EXPECT_FALSE(song->isPlaying());
}

constexpr const char* kAmbientLevel = R"({ "objects": [
  { "name": "Camera", "tag": "MainCamera", "components": [
      { "type": "AudioSource", "loop": true, "playOnAwake": false },
      { "type": "SesTercihKontrol" } ] },
  { "name": "Ambient", "components": [ { "type": "AmbientAudioManager", "clip": "ambient" } ] } ] })";

TEST_F(SoundSceneTest, AmbientMusicPlaysOnTheMainCameraUnlessMusicIsOff) {
  for (const char* music : {"True", "False"}) {
    SCOPED_TRACE(music);
    CachedPrefs::SetString(PString::b_music, music);
    ASSERT_TRUE(Load("gameSurf", kAmbientLevel));
    engine.Frame(kDt);
    auto* amb = Get<AmbientAudioManager>("Ambient");
    ASSERT_EQ(AmbientAudioManager::i.get(), amb);
    auto* cam = Get<AudioSource>("Camera");
    ASSERT_TRUE(cam->clip);
    EXPECT_EQ(cam->clip->name, "ambient");
    const bool on = std::string(music) == "True";
    EXPECT_EQ(cam->isPlaying(), on);
    amb->StopClip();
    EXPECT_FALSE(cam->isPlaying());
    amb->PlayClip();
    EXPECT_EQ(cam->isPlaying(), on);
  }
}

TEST_F(SoundSceneTest, AmbientMusicWithoutACameraSourceIsReported) {
  log::Capture cap;
  ASSERT_TRUE(Load("gameSurf", R"({ "objects": [ { "name": "Camera", "tag": "MainCamera" },
      { "name": "Ambient", "components": [ { "type": "AmbientAudioManager", "clip": "ambient" } ] } ] })"));
  engine.Frame(kDt);
  EXPECT_TRUE(cap.Contains("AmbientAudioManager: the main camera has no AudioSource, please report to Quennel",
                           log::Level::Error));
  Get<AmbientAudioManager>("Ambient")->PlayClip();
  engine.Frame(kDt);
}

// ------------------------------------------------------------ the maps' music

// Two maps 1500 m apart, each a root with its theme, and the camera (on the first map) with the
// level's music under the switch control. `musicA` is the first map's music as its theme names it
// (null: it names none); the second map plays "starfield" and may start hidden.
std::string MapsLevel(const json& musicA, bool hideB = false) {
  json themeA = {{"type", "MapTheme"}, {"palette", "a"}};
  if (!musicA.is_null()) themeA["music"] = musicA;
  const json camera = {{"name", "Camera"},
                       {"tag", "MainCamera"},
                       {"position", {0, 1, 3}},
                       {"components", json::array({{{"type", "AudioSource"}, {"loop", true}, {"playOnAwake", false}},
                                                   {{"type", "SesTercihKontrol"}}})}};
  const json manager = {{"name", "Ambient"},
                        {"components", json::array({{{"type", "AmbientAudioManager"}, {"clip", "ambient"}}})}};
  const json mapA = {{"name", "MapA"}, {"components", json::array({themeA})}};
  const json mapB = {{"name", "MapB"},
                     {"position", {1500, 0, 0}},
                     {"active", !hideB},
                     {"components", json::array({{{"type", "MapTheme"}, {"palette", "b"}, {"music", "starfield"}}})}};
  return json{{"objects", json::array({camera, manager, mapA, mapB})}}.dump();
}

struct MapMusicCase {
  const char* name;
  json music;         // the first map's music field
  const char* plays;  // what the camera plays there
  const char* error;  // logged once, or null
};

class MapMusicTest : public SoundSceneTest, public ::testing::WithParamInterface<MapMusicCase> {};

TEST_P(MapMusicTest, TheCameraPlaysTheMusicOfItsMapOrTheLevelsOwn) {
  const MapMusicCase& c = GetParam();
  log::Capture cap;
  ASSERT_TRUE(Load("gameLevel", MapsLevel(c.music).c_str()));
  engine.Run(5, kDt);
  auto* cam = Get<AudioSource>("Camera");
  ASSERT_TRUE(cam->clip);
  EXPECT_EQ(cam->clip->name, c.plays);
  EXPECT_TRUE(cam->isPlaying());
  if (c.error) {
    EXPECT_EQ(cap.Count(c.error), 1u) << "logged once, not every frame";
    EXPECT_TRUE(cap.Contains(c.error, log::Level::Error));
  } else {
    EXPECT_FALSE(cap.Contains("AmbientAudioManager", log::Level::Warning));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MapMusicTest,
    ::testing::Values(MapMusicCase{"TheMapsOwn", "frost", "frost", nullptr},
                      MapMusicCase{"NoneNamed", nullptr, "ambient", nullptr},
                      MapMusicCase{"EmptyName", "", "ambient", nullptr},
                      MapMusicCase{"UnknownClip", "kazoo", "ambient",
                                   "AmbientAudioManager: map MapA names the music \"kazoo\", which is no clip of the clip "
                                   "library; it plays \"ambient\" instead"}),
    [](const auto& info) { return std::string(info.param.name); });

// The music goes with the camera from map to map (a Casual fall, a Surf portal), starting the new
// map's clip from its beginning and leaving a clip running while the camera stays; hidden maps do
// not count. Music switched off, or stopped, stays silent while the clip still follows.
TEST_F(SoundSceneTest, MapMusicFollowsTheCameraFromMapToMap) {
  for (const char* music : {"True", "False"}) {
    SCOPED_TRACE(music);
    const bool on = std::string(music) == "True";
    CachedPrefs::SetString(PString::b_music, music);
    ASSERT_TRUE(Load("gameLevel", MapsLevel("frost").c_str()));
    engine.Run(3, kDt);
    auto* cam = Get<AudioSource>("Camera");
    ASSERT_TRUE(cam->clip);
    EXPECT_EQ(cam->clip->name, "frost");
    EXPECT_EQ(cam->isPlaying(), on);

    Transform& t = engine.Find("Camera")->transform();
    t.SetPosition(Vec3(1490.f, 1.f, 10.f));
    engine.Frame(kDt);
    EXPECT_EQ(cam->clip->name, "starfield");
    EXPECT_EQ(cam->isPlaying(), on);
    const uint64_t serial = cam->playSerial();
    engine.Run(10, kDt);
    EXPECT_EQ(cam->playSerial(), serial) << "restarted while the camera stayed in the map";
    if (on) EXPECT_GT(cam->time(), 0.1f);

    // Stopped by the settings: the next map's clip is set but not played, until asked.
    Get<AmbientAudioManager>("Ambient")->StopClip();
    t.SetPosition(Vec3(2.f, 1.f, 2.f));
    engine.Frame(kDt);
    EXPECT_EQ(cam->clip->name, "frost");
    EXPECT_FALSE(cam->isPlaying());
    Get<AmbientAudioManager>("Ambient")->PlayClip();
    EXPECT_EQ(cam->isPlaying(), on);
  }
}

TEST_F(SoundSceneTest, HiddenMapsDoNotChooseTheMusic) {
  ASSERT_TRUE(Load("gameLevel", MapsLevel("frost", true).c_str()));
  engine.Frame(kDt);
  auto* cam = Get<AudioSource>("Camera");
  engine.Find("Camera")->transform().SetPosition(Vec3(1500.f, 1.f, 0.f));
  engine.Frame(kDt);
  EXPECT_EQ(cam->clip->name, "frost");
  // Shown, as a Surf portal shows the map it leads to.
  GameObject* mapB = nullptr;
  for (GameObject* go : engine.scenes().GetActiveScene()->GetRootGameObjects())
    if (go->name == "MapB") mapB = go;
  ASSERT_NE(mapB, nullptr);
  mapB->SetActive(true);
  engine.Frame(kDt);
  EXPECT_EQ(cam->clip->name, "starfield");
  EXPECT_TRUE(cam->isPlaying());
}

}  // namespace
