// The level shell "game2" as it ships, with the map scene its selection brings in: the parts of a
// level that live in the shell and act on the map (minimap, Competitive ending, game services, sky
// and snow, player and ambient sound) checked where they meet, not in a scene made for the test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/common/sim.h"
#include "movement/ambient_audio_manager.h"
#include "movement/buton_manager.h"
#include "movement/level_fizik.h"
#include "movement/player_audio_control.h"
#include "movement/random_skybox.h"
#include "movement/rigidbody_fps_controller.h"
#include "movement/ses_tercih_kontrol.h"
#include "persistence/cached_prefs.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/services.h"
#include "session/game_center_manager.h"
#include "session/game_manager.h"
#include "session/game_manager_helpers.h"
#include "session/i_game_manager.h"
#include "session/local_game_services.h"
#include "session/level_sonu.h"
#include "session/minimap_manager.h"
#include "session/mode_managers.h"
#include "session/score_board_manager.h"
#include "session/score_collision.h"
#include "session_fixture.h"
#include "state/game_state.h"
#include "support/scene_objects.h"

namespace vn::testing {
namespace {

constexpr float kFrame = 0.02f;

class ShellTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    sim::RegisterGameComponents();
    saved = {GameState::OyunMode, GameState::ParkourMap, GameState::InfiniteMap, GameState::mapIdx,
             GameState::randomMap, GameState::OyunSeviye};
    GameState::randomMap = false;
    GameState::b_levelTamamlandi = false;
    GameState::b_casualBaslangicAyarlandi = false;
    GameState::gameStarted = false;
    GameState::downRandomSky = -1;
    GameState::scoreBoardRewarded = false;
    GameState::OyunSeviye = OyunSeviye::Normal;
    GameManagerHelpers::editorFixTried = false;
    ScoreCollision::LastTrigger = nullptr;
    LevelSonu::KaydedilenPuan = 0;
    LevelFizik::MaxHizYDisabled = false;
    RenderSettings::Reset();
    AudioClips::Reset();
    Random::InitState(4242);
  }
  void TearDown() override {
    engine.reset();
    GameState::GameManager = nullptr;
    GameState::OyunMode = saved.mode;
    GameState::ParkourMap = saved.parkour;
    GameState::InfiniteMap = saved.infinite;
    GameState::mapIdx = saved.idx;
    GameState::randomMap = saved.random;
    GameState::OyunSeviye = saved.seviye;
    GameState::b_levelTamamlandi = false;
    GameState::b_casualBaslangicAyarlandi = false;
    GameState::gameStarted = false;
    GameState::downRandomSky = -1;
    GameManagerHelpers::editorFixTried = false;
    ScoreCollision::LastTrigger = nullptr;
    LevelFizik::MaxHizYDisabled = false;
    RenderSettings::Reset();
    SessionTest::TearDown();
  }

  // Loads the shipped shell for the selection already in GameState and runs until the map's mode
  // manager has started the first run.
  void Level(int frames = 4) {
    engine.reset();
    engine = std::make_unique<Engine>(EngineConfig{.scenesDir = std::string(VELONAUT_SOURCE_DATA_DIR) + "/scenes"});
    ASSERT_NE(engine->scenes().LoadScene(GameState::GameSceneName), nullptr);
    Frames(frames);
    ASSERT_NE(engine->scenes().GetSceneByName(GameState::SelectionSceneName()), nullptr);
    gm = GameState::gameManagerSingle.get();
    ASSERT_NE(gm, nullptr);
    ASSERT_TRUE(GameState::GameManager);
    ASSERT_TRUE(gm->m_player);
  }
  void Frames(int n) { engine->Run(n, kFrame); }
  // Any object of the loaded scenes by name, hidden ones too.
  GameObject* Any(std::string_view name) const { return testing::AnyObject(*engine, name); }
  Vec3 PlayerPos() const { return gm->m_player->transform().position(); }

  struct Saved {
    OyunMode mode;
    ParkourMap parkour;
    InfiniteMap infinite;
    int idx;
    bool random;
    OyunSeviye seviye;
  } saved{};
  std::unique_ptr<Engine> engine;
  GameManager* gm = nullptr;
};

// ------------------------------------------------------------------------------------- minimap

struct MinimapCase {
  const char* label;
  OyunMode mode;
  int mapIdx;
  ParkourMap parkour;
};

class ShellMinimap : public ShellTest, public ::testing::WithParamInterface<MinimapCase> {};

// The picture is taken once the player stands on the map's start: from above the player, looking
// down, wherever on the map the start is.
TEST_P(ShellMinimap, SnapshotIsTakenFromAboveThePlayerOnTheMap) {
  const MinimapCase& c = GetParam();
  GameState::OyunMode = c.mode;
  GameState::mapIdx = c.mapIdx;
  GameState::ParkourMap = c.parkour;
  Level();
  MinimapManager* mm = MinimapManager::i.get();
  ASSERT_NE(mm, nullptr);
  ASSERT_TRUE(mm->cam_Minimap);
  EXPECT_EQ(mm->cam_Minimap->renderRequests(), 1);
  const Vec3 player = PlayerPos();
  // Far from the origin, or the case would not tell a camera left there from one that moved.
  ASSERT_GT(std::hypot(player.x, player.z), 50.f);
  const Transform& cam = mm->cam_Minimap->transform();
  EXPECT_NEAR(cam.position().x, player.x, 1e-3f);
  EXPECT_NEAR(cam.position().z, player.z, 1e-3f);
  EXPECT_GT(cam.position().y, player.y + 50.f);
  // Looking straight down.
  EXPECT_NEAR(cam.forward().y, -1.f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Maps, ShellMinimap,
                         ::testing::Values(MinimapCase{"Casual7", OyunMode::Casual, 7, ParkourMap::Survival},
                                           MinimapCase{"Competitive", OyunMode::Competitive, 0, ParkourMap::Survival},
                                           MinimapCase{"Surf5", OyunMode::Surf, 5, ParkourMap::Survival}),
                         [](const auto& i) { return std::string(i.param.label); });


// ------------------------------------------------------------------------- Competitive ending

TEST_F(ShellTest, CompetitiveFinishShowsTheEndPanelWithItsButtonsAndRetryPutsItAway) {
  GameState::OyunMode = OyunMode::Competitive;
  Level();
  ASSERT_NE(dynamic_cast<GamaManagerCompetitive*>(GameState::GameManager.get()), nullptr);
  ASSERT_TRUE(gm->m_PanelRankedEndGame) << "the shell has no Competitive end panel";
  ASSERT_TRUE(gm->m_oyunSonuTacAnimasyonu) << "the shell has no crown";
  GameObject* panel = gm->m_PanelRankedEndGame.get();
  GameObject* crown = gm->m_oyunSonuTacAnimasyonu.get();
  EXPECT_FALSE(panel->activeInHierarchy());
  EXPECT_FALSE(crown->activeInHierarchy());
  ASSERT_TRUE(GameState::gameStarted);

  // The real finish of the Competitive course.
  GameObject* finish = Any("CompetitiveFinish");
  ASSERT_NE(finish, nullptr);
  ASSERT_NE(finish->GetComponent<LevelSonu>(), nullptr);
  gm->m_player->transform().SetPosition(finish->transform().position());
  Frames(2);
  ASSERT_TRUE(GameState::b_levelTamamlandi);
  EXPECT_FALSE(GameState::gameStarted);
  EXPECT_TRUE(gm->m_playerRigidBody->isKinematic);
  EXPECT_TRUE(panel->activeInHierarchy());
  EXPECT_TRUE(crown->activeInHierarchy());
  // The panel carries the way on: its buttons show with it.
  for (const char* button : {"BtnRankedTryAgain", "BtnRankedMainMenu"}) {
    GameObject* b = Any(button);
    ASSERT_NE(b, nullptr) << button;
    EXPECT_TRUE(b->activeInHierarchy()) << button;
    EXPECT_TRUE(b->transform().IsChildOf(panel->transform())) << button;
  }
  // A ranked finish does not open the scoreboard.
  ASSERT_TRUE(ScoreBoardManager::i && ScoreBoardManager::i->m_ScoreBoard);
  EXPECT_FALSE(ScoreBoardManager::i->m_ScoreBoard->activeSelf());

  // Try again: the panel and the crown go, a new run starts at the course's start.
  ASSERT_TRUE(ButonManager::i);
  ButonManager::i->OnTryAgain();
  Frames(1);
  EXPECT_TRUE(GameState::gameStarted);
  EXPECT_FALSE(GameState::b_levelTamamlandi);
  EXPECT_FALSE(panel->activeInHierarchy());
  EXPECT_FALSE(crown->activeInHierarchy());
  auto* comp = dynamic_cast<GamaManagerCompetitive*>(GameState::GameManager.get());
  ASSERT_TRUE(comp->baslangicCompetitive);
  EXPECT_LT(glm::length(PlayerPos() - comp->baslangicCompetitive->transform().position()), 2.f);
}

// ------------------------------------------------------------------------------ game services

struct SignInCase {
  const char* label;
  const char* commandLine;  // the account --sign-in installed before the level, or nullptr
  const char* setting;      // VELONAUT_SIGN_IN, or nullptr when unset
  const char* account;      // who is signed in once the level runs ("" nobody)
  bool settingRefused;      // the setting is reported as no account id
};

class ShellSignIn : public ShellTest, public ::testing::WithParamInterface<SignInCase> {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    GameServices::Install(nullptr);
    GameCenterManager::sendSaveData = [this] { ++backups; };
  }
  void TearDown() override {
    GameServices::Install(nullptr);
    GameCenterManager::sendSaveData = nullptr;
    unsetenv(GameCenterManager::kSignInSetting);
    ShellTest::TearDown();
  }
  int backups = 0;
};

// The shell signs in on every level visit, with the account of the command line or else the one the
// environment names; a bad setting is reported and the level plays on signed out.
TEST_P(ShellSignIn, TheShellSignsInFromTheSettingUnlessAnAccountWasGiven) {
  const SignInCase& c = GetParam();
  if (c.commandLine) ASSERT_TRUE(UseLocalGameServices(c.commandLine));
  if (c.setting) setenv(GameCenterManager::kSignInSetting, c.setting, 1);
  GameState::OyunMode = OyunMode::Casual;
  GameState::mapIdx = 3;
  log::Capture cap;
  Level();
  EXPECT_EQ(engine->FindObjectsOfType<GameCenterManager>().size(), 1u);
  EXPECT_TRUE(cap.Contains("++ GameCenterManager START"));
  const bool signedIn = *c.account != '\0';
  EXPECT_EQ(GameServices::Current().IsSignedIn(), signedIn);
  EXPECT_EQ(GameServices::Current().LocalUserId(), c.account);
  EXPECT_EQ(cap.Contains("GameCenterManager: Authenticated, checking achievements"), signedIn);
  EXPECT_EQ(cap.Contains("GameCenterManager: Failed to authenticate"), !signedIn);
  EXPECT_EQ(backups, signedIn ? 1 : 0);
  EXPECT_EQ(cap.Contains("VELONAUT_SIGN_IN: \"" + std::string(c.setting ? c.setting : "") + "\" is no account id",
                         log::Level::Error),
            c.settingRefused);
  EXPECT_TRUE(GameState::gameStarted);  // the level plays either way
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellSignIn,
    ::testing::Values(SignInCase{"NothingSet", nullptr, nullptr, "", false},
                      SignInCase{"SettingOnly", nullptr, "shell-player-9", "shell-player-9", false},
                      SignInCase{"SettingEmpty", nullptr, "", "", false},
                      SignInCase{"SettingNoAccountId", nullptr, "two words", "", true},
                      SignInCase{"CommandLineWins", "cli-account", "env-account", "cli-account", false}),
    [](const auto& i) { return std::string(i.param.label); });

// ------------------------------------------------------------------------------ sky and snow

struct SnowCase {
  const char* label;
  OyunMode mode;
  int mapIdx;
  bool snow;
};

class ShellSnow : public ShellTest, public ::testing::WithParamInterface<SnowCase> {};

// Each mode's weather rule reaches the shell's snow: at the first run, and every time the rule runs
// again (a fall resets the sky), whatever the snow showed before.
TEST_P(ShellSnow, TheModeSwitchesTheShellsSnow) {
  const SnowCase& c = GetParam();
  GameState::OyunMode = c.mode;
  GameState::mapIdx = c.mapIdx;
  GameState::InfiniteMap = InfiniteMap::Lava;
  GameState::ParkourMap = ParkourMap::Danger;
  Level();
  ASSERT_TRUE(gm->ParticleKarlar) << "the shell has no snow";
  GameObject* snow = gm->ParticleKarlar.get();
  EXPECT_EQ(snow->activeSelf(), c.snow);
  snow->SetActive(!c.snow);
  GameState::GameManager->SkyBoxAyarla();
  EXPECT_EQ(snow->activeSelf(), c.snow);
}

INSTANTIATE_TEST_SUITE_P(Modes, ShellSnow,
                         ::testing::Values(SnowCase{"Casual", OyunMode::Casual, 3, true},
                                           SnowCase{"Competitive", OyunMode::Competitive, 0, true},
                                           SnowCase{"SurfCold", OyunMode::Surf, 2, true},
                                           SnowCase{"SurfWarm", OyunMode::Surf, 12, false},
                                           SnowCase{"Infinite", OyunMode::Infinite, 0, false},
                                           SnowCase{"ParkourWithoutSnow", OyunMode::Parkour, 0, false}),
                         [](const auto& i) { return std::string(i.param.label); });

class ShellSky : public ShellTest, public ::testing::WithParamInterface<OyunMode> {
 protected:
  RandomSkybox* Skies() {
    IGameManager* live = GameState::GameManager.get();
    if (auto* casual = dynamic_cast<GameManagerCasual*>(live)) return casual->randomSkybox.get();
    if (auto* comp = dynamic_cast<GamaManagerCompetitive*>(live)) return comp->randomSkybox.get();
    return nullptr;
  }
  // The sky on show is entry downRandomSky of the map's skies.
  void ExpectShowing(RandomSkybox& skies) {
    const int idx = GameState::downRandomSky;
    ASSERT_GE(idx, 0);
    ASSERT_LT(idx, static_cast<int>(skies.HaritaSkybox.size()));
    EXPECT_EQ(RenderSettings::skybox, skies.HaritaSkybox[idx]);
    EXPECT_EQ(RenderSettings::customReflection, skies.HaritaSkyboxCubemap[idx]);
    EXPECT_FLOAT_EQ(RenderSettings::ambientIntensity, skies.SkyboxAmbientIntensity[idx]);
  }
};

// Casual and Competitive draw a sky at the first run of a visit and after every fall, from the
// skies of their shared scene; a visit that comes with a sky already drawn shows it again.
TEST_P(ShellSky, RunsDrawTheirSkyFromTheMapsSkies) {
  GameState::OyunMode = GetParam();
  GameState::mapIdx = 5;
  Level();
  RandomSkybox* skies = Skies();
  ASSERT_NE(skies, nullptr) << "the mode manager has no skies";
  ASSERT_GE(skies->HaritaSkybox.size(), 2u);
  ExpectShowing(*skies);

  std::set<int> shown{GameState::downRandomSky};
  for (int fall = 0; fall < 10; ++fall) {
    GameState::GameManager->Olay_OyuncuDustu(nullptr, nullptr);
    ExpectShowing(*skies);
    shown.insert(GameState::downRandomSky);
    ButonManager::i->OnTryAgain();
    Frames(1);
  }
  EXPECT_GT(shown.size(), 1u) << "ten falls, always the same sky";

  // A new visit with a sky drawn before: no fall yet, so that sky again.
  GameState::downRandomSky = 3;
  RenderSettings::Reset();
  Level();
  EXPECT_EQ(GameState::downRandomSky, 3);
  ExpectShowing(*Skies());
}

INSTANTIATE_TEST_SUITE_P(CasualCompetitive, ShellSky, ::testing::Values(OyunMode::Casual, OyunMode::Competitive),
                         [](const auto& i) { return std::string(EnumName(i.param)); });

// ------------------------------------------------------------------------------------- sound

struct SoundCase {
  const char* label;
  const char* music;  // stored b_music, nullptr unset
  const char* fx;     // stored b_fx, nullptr unset
  bool ambient;       // the level's ambient music plays
  bool rolling;       // the rolling sound plays while rolling
};

class ShellSound : public ShellTest, public ::testing::WithParamInterface<SoundCase> {
 protected:
  void TearDown() override {
    Input::Current().SetSource(nullptr);
    ShellTest::TearDown();
  }
  RigidbodyFirstPersonController& Controller() { return *gm->m_playerController; }
  // Frames until the player stands on the map; false after two seconds.
  bool Settle() {
    for (int n = 0; n < 100; ++n) {
      if (Controller().m_IsGrounded) return true;
      Frames(1);
    }
    return Controller().m_IsGrounded;
  }
};

// The shell's sound as the stored switches leave it: the level's music on the main camera, and the
// player's rolling sound, heard while the player rolls along the ground at speed and muted at rest.
TEST_P(ShellSound, AmbientAndRollingSoundFollowTheStoredSwitches) {
  const SoundCase& c = GetParam();
  if (c.music) CachedPrefs::SetString(PString::b_music, c.music);
  if (c.fx) CachedPrefs::SetString(PString::b_fx, c.fx);
  GameState::OyunMode = OyunMode::Casual;
  GameState::mapIdx = 3;
  Level();
  ASSERT_EQ(engine->FindObjectsOfType<SesTercihKontrol>().size(), 1u) << "no sound switch in the level";
  ASSERT_TRUE(AmbientAudioManager::i) << "no ambient music in the level";

  // The level's music runs on the main camera's source: the music of the map the run starts on.
  auto* casual = engine->FindObjectOfType<GameManagerCasual>();
  ASSERT_NE(casual, nullptr);
  ASSERT_GT(casual->CasualBaslangiclar.size(), 3u);
  ASSERT_TRUE(casual->CasualBaslangiclar[3]);
  const MapTheme* theme = ThemeOf(*casual->CasualBaslangiclar[3]);
  ASSERT_TRUE(theme && !theme->music.empty()) << "the map names no music";
  Camera* main = Camera::main();
  ASSERT_NE(main, nullptr);
  AudioSource* music = main->gameObject().GetComponent<AudioSource>();
  ASSERT_NE(music, nullptr);
  ASSERT_TRUE(music->clip);
  EXPECT_EQ(music->clip->name, theme->music);
  EXPECT_EQ(music->isPlaying(), c.ambient);
  EXPECT_EQ(music->isActiveAndEnabled(), c.ambient);

  ASSERT_TRUE(gm->m_playerAudio);
  AudioSource* roll = gm->m_playerAudio->audioSource.get();
  ASSERT_NE(roll, nullptr);
  ASSERT_TRUE(roll->clip) << "the player's sound source has no clip";
  ASSERT_TRUE(Settle());
  Frames(5);
  // Standing at the start: muted (or switched off), never heard.
  EXPECT_FLOAT_EQ(roll->EffectiveVolume(), 0.f);

  // Throttle held: count the steps on the ground at speed, and those of them with the roll heard.
  auto script = std::make_shared<ScriptedInput>();
  script->Hold(KeyCode::W, 0, 40);
  Input::Current().SetSource(script);
  int atSpeed = 0, heard = 0;
  for (int n = 0; n < 40; ++n) {
    Frames(1);
    const Vec3 v = gm->m_playerRigidBody->velocity();
    if (!Controller().m_IsGrounded || std::hypot(v.x, v.z) < 1.f) continue;
    ++atSpeed;
    if (roll->isPlaying() && roll->EffectiveVolume() > 0.f) ++heard;
  }
  Frames(2);  // the throttle goes up again
  ASSERT_GT(atSpeed, 5) << "the player never rolled";
  EXPECT_EQ(heard, c.rolling ? atSpeed : 0);
}

INSTANTIATE_TEST_SUITE_P(Switches, ShellSound,
                         ::testing::Values(SoundCase{"FreshInstall", nullptr, nullptr, true, true},
                                           SoundCase{"BothOn", "True", "True", true, true},
                                           SoundCase{"MusicOff", "False", "True", false, true},
                                           SoundCase{"EffectsOff", "True", "False", true, false},
                                           SoundCase{"BothOff", "False", "False", false, false}),
                         [](const auto& i) { return std::string(i.param.label); });

// A fall or a finish silences the roll until the next landing, even when it comes while a jump
// pad's fade-out runs: the fade stops with it and does not put the volume back when it would have
// ended. The player is lifted off the ground first, so no landing or ground step touches the volume.
TEST_F(ShellTest, FallAndFinishSilenceTheRollThroughARunningFade) {
  for (const bool finish : {false, true}) {
    SCOPED_TRACE(finish ? "finish" : "fall");
    GameState::OyunMode = OyunMode::Casual;
    GameState::mapIdx = 3;
    Level();
    PlayerAudioControl* audio = gm->m_playerAudio.get();
    ASSERT_NE(audio, nullptr);
    AudioSource* roll = audio->audioSource.get();
    ASSERT_TRUE(roll && roll->clip);
    gm->m_player->transform().SetPosition(PlayerPos() + Vec3(0.f, 10.f, 0.f));
    roll->Play();
    roll->volume = audio->startVolume;
    GameState::GameManager->Olay_CarpismaZiplamaKutusu(nullptr, nullptr);
    ASSERT_TRUE(audio->fading());
    if (finish)
      GameState::GameManager->Olay_LevelTamamlandi(nullptr, nullptr);
    else
      GameState::GameManager->Olay_OyuncuDustu(nullptr, nullptr);
    EXPECT_FALSE(audio->fading());
    EXPECT_FLOAT_EQ(roll->volume, 0.f);
    Frames(20);  // well past the fade's 0.15 s
    EXPECT_FLOAT_EQ(roll->volume, 0.f);
  }
}

}  // namespace
}  // namespace vn::testing
