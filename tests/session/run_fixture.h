#pragma once
// A level as the run controller meets it: the shell scene "game2" (run controller, timer, score
// keeper, scoreboard, death feed, light) and the Casual map scene it loads on top, both written to a
// temporary scenes folder, the real player from the simulator's spawner, and a stand-in mode manager
// that forwards the run's events the way the real ones do.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/common/sim.h"
#include "economy/inventory_helpers.h"
#include "movement/input_manager.h"
#include "movement/level_fizik.h"
#include "movement/registration.h"
#include "persistence/cached_prefs.h"
#include "persistence/prefs.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "session/death_control_panel.h"
#include "session/game_manager.h"
#include "session/i_game_manager.h"
#include "session/level_sonu.h"
#include "session/player_down_control.h"
#include "session/reklam_interstitial.h"
#include "session/run_links.h"
#include "session/score_board_manager.h"
#include "session/score_collision.h"
#include "session/score_manager.h"
#include "session/time_manager.h"
#include "session_fixture.h"
#include "state/game_state.h"
#include "support/scene_objects.h"

namespace vn::testing {

// Forwards like the mode managers; its own start position is (0, 1, -10), clear of every surface.
class TestModeManager : public IGameManager {
 public:
  int starts = 0, placements = 0, skies = 0;
  static constexpr Vec3 kStart{0.f, 1.f, -10.f};
  GameManager& gm() { return *GameState::gameManagerSingle; }
  void Olay_CarpismaSkorKutusu(Object* g, const void* v) override { gm().Olay_CarpismaSkorKutusu(g, v); }
  void Olay_CarpismaZiplamaKutusu(Object* g, const void* v) override { gm().Olay_CarpismaZiplamaKutusu(g, v); }
  void Olay_LevelTamamlandi(Object* g, const void* v) override { gm().Olay_LevelTamamlandi(g, v); }
  void Olay_OyuncuDustu(Object* g, const void* v) override { gm().Olay_OyuncuDustu(g, v); }
  void baslangicAyarlama() override {
    ++placements;
    if (gm().m_player) gm().m_player->transform().SetPosition(kStart);
  }
  void SkyBoxAyarla() override { ++skies; }
  void StartGame() override {
    ++starts;
    baslangicAyarlama();
    gm().StartGame();
  }
};

inline constexpr const char* kShell = R"({ "objects": [
  { "name": "RunController", "components": [
      { "type": "GameManager", "m_AnimNewRank": "AnimNewRank", "RankPanel3D": "RankPanel3D",
        "OldRank3D": "OldRank", "NewRank3D": "NewRank", "RankText3D": "RankText",
        "btnEasy": "BtnEasy", "btnPro": "BtnPro" },
      { "type": "TimeManager", "UITextTime": "TimeText" },
      { "type": "ScoreManager", "UITextScore": "ScoreText" },
      { "type": "ScoreBoardManager", "m_ScoreBoard": "ScoreBoard", "m_PnlScoreboardButtons": "Buttons",
        "replaceImages": ["", "silver1", "silver2", "silver3"],
        "txtCoin": "CoinText", "txtCoinTotal": "CoinTotalText", "background": "Background" } ] },
  { "name": "TimeText", "components": [ { "type": "Text" } ] },
  { "name": "ScoreText", "components": [ { "type": "Text" } ] },
  { "name": "ScoreBoard", "children": [
      { "name": "Background", "components": [ { "type": "RectTransform", "sizeDelta": [300, 90] } ] },
      { "name": "Buttons" },
      { "name": "CoinText", "components": [ { "type": "Text" } ] },
      { "name": "CoinTotalText", "components": [ { "type": "Text" } ] } ] },
  { "name": "AnimNewRank", "active": false },
  { "name": "PanelNewRank", "components": [ { "type": "Animator" } ] },
  { "name": "RankPanel3D", "active": false, "children": [
      { "name": "OldRank", "components": [ { "type": "Image" } ] },
      { "name": "NewRank", "components": [ { "type": "Image" } ] },
      { "name": "RankText", "components": [ { "type": "Text" } ] } ] },
  { "name": "BtnEasy" }, { "name": "BtnPro" },
  { "name": "Sun", "tag": "mainLight", "components": [ { "type": "Light" } ] },
  { "name": "DeathFeed", "components": [ { "type": "DeathControlPanel", "panelItem": "DeathItem" } ],
    "children": [
      { "name": "DeathItem", "components": [ { "type": "DeathControlPanelItem", "txt_namedeath": "DeathName" } ],
        "children": [ { "name": "DeathName", "components": [ { "type": "Text" } ] } ] },
      { "name": "LeftOverEntry" } ] }
] })";

// Surfaces are trigger volumes, so a landing's speed is the speed the test gives the player. The
// death floor is solid.
inline constexpr const char* kMap = R"({ "objects": [
  { "name": "Start", "tag": "spawn", "position": [0, 0, -10], "components": [ { "type": "MeshRenderer" } ] },
  { "name": "SurfaceA", "position": [0, 0, 0],
    "components": [ { "type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4] },
                    { "type": "ScoreCollision", "SkorCarpani": 2 } ] },
  { "name": "SurfaceB", "tag": "surfslide", "position": [20, 0, 0],
    "components": [ { "type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4] },
                    { "type": "ScoreCollision", "SkorCarpani": 1 } ] },
  { "name": "Finish", "position": [-20, 0, 0],
    "components": [ { "type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4] }, { "type": "LevelSonu" } ] },
  { "name": "DeathFloor", "tag": "zemin", "position": [40, -2, 0],
    "components": [ { "type": "BoxCollider", "size": [10, 1, 10] } ] }
] })";

class RunTest : public SessionTest {
 protected:
  static constexpr float kFrame = 0.02f;
  static constexpr uint64_t kSeed = 77031;

  void SetUp() override {
    SessionTest::SetUp();
    sim::RegisterGameComponents();
    dir = std::filesystem::temp_directory_path() /
          ("vn_run_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir);
    Write("game2", kShell);
    Write("gameCasualCompetitive", kMap);
    GameState::OyunMode = OyunMode::Casual;
    GameState::ActiveBoost = 1.f;
    GameState::b_levelTamamlandi = false;
    GameState::gameStarted = false;
    GameState::reklam_beklendi = false;
    GameState::reklam_sayac = 60;
    GameState::AdShowSession = 0;
    GameState::AdCallbackSession = 0;
    GameState::LastPlane.clear();
    ScoreCollision::LastTrigger = nullptr;
    ScoreCollision::LastPlane.clear();
    LevelSonu::KaydedilenPuan = 0;
    LevelFizik::MaxHizYDisabled = false;
    Random::InitState(kSeed);
    Prefs::SetServerNick("Tester");
  }
  void TearDown() override {
    engine.reset();
    GameState::GameManager = nullptr;
    GameState::ActiveBoost = 0.f;
    GameState::OyunMode = OyunMode::Casual;
    GameState::ParkourMap = ParkourMap::Survival;
    GameState::b_levelTamamlandi = false;
    GameState::gameStarted = false;
    GameState::reklam_beklendi = false;
    GameState::reklam_sayac = 60;
    std::filesystem::remove_all(dir);
    SessionTest::TearDown();
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir / (name + ".json")) << text;
  }

  // Loads the shell with the player, lets the map come in, and starts the first run.
  void Level() {
    engine = std::make_unique<Engine>(EngineConfig{.scenesDir = dir.string()});
    ASSERT_NE(engine->scenes().LoadScene("game2"), nullptr);
    sim::PlayerSpec ps;
    ps.position = TestModeManager::kStart;
    player = sim::SpawnPlayer(*engine, ps);
    player->gameObject().AddComponent<PlayerDownControl>();
    if (withInputManager) player->gameObject().AddComponent<InputManager>();
    mode = engine->CreateObject("ModeManager")->AddComponent<TestModeManager>();
    GameState::GameManager = mode;
    Frames(2);  // Start of everything, then the map scene goes in
    ASSERT_NE(engine->scenes().GetSceneByName("gameCasualCompetitive"), nullptr);
    gm = GameState::gameManagerSingle.get();
    ASSERT_NE(gm, nullptr);
    // Nothing falls: the landings are placed by hand.
    engine->physics().SetGravity(Vec3(0.f));
    mode->StartGame();
  }
  void Frames(int n) { engine->Run(n, kFrame); }
  // Puts the player in a surface's volume moving at `speed` along x and lets the physics notice.
  void Touch(const char* object, float speed = 30.7f) {
    GameObject* go = engine->Find(object);
    ASSERT_NE(go, nullptr) << object;
    Rigidbody* body = gm->m_playerRigidBody.get();
    body->SetKinematic(false);
    player->transform().SetPosition(go->transform().position());
    body->SetVelocity(Vec3(speed, 0.f, 0.f));
    Frames(1);
    Leave();
  }
  // Back to open space between touches, so the next touch is a new contact.
  void Leave() {
    player->transform().SetPosition(Vec3(0.f, 30.f, 30.f));
    Frames(1);
  }
  // Any object of the loaded scenes by name, hidden ones too.
  GameObject* Any(std::string_view name) const { return testing::AnyObject(*engine, name); }
  int Score() const { return gm->m_ScoreManager->Score(); }
  // The coins the run controller draws for a landing of `raw` points: the seeded draws replayed.
  static int Coins(float raw) { return static_cast<int>(raw / 3.f * Random::Range(0.95f, 1.05f)); }
  ScoreBoardManager& Board() { return *gm->GetComponent<ScoreBoardManager>(); }
  float BoardHeight() { return Any("Background")->GetComponent<RectTransform>()->sizeDelta.y; }

  bool withInputManager = false;
  std::filesystem::path dir;
  std::unique_ptr<Engine> engine;
  RigidbodyFirstPersonController* player = nullptr;
  TestModeManager* mode = nullptr;
  GameManager* gm = nullptr;
};

}  // namespace vn::testing
