// Runs in the shipped level: the shell "game2" and the map scenes as the game ships them, loaded
// from the data folder. Faults that span objects hide in small test scenes: the death floors of
// the maps that share the Casual scene, the two mode managers of that scene, a retry after a finish
// on a Surf map.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <functional>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/common/sim.h"
#include "app/game_binary.h"
#include "movement/portals.h"
#include "platform/audio.h"
#include "platform/render.h"
#include "movement/buton_manager.h"
#include "movement/input_manager.h"
#include "platform/input.h"
#include "movement/level_fizik.h"
#include "movement/rigidbody_fps_controller.h"
#include "persistence/cached_prefs.h"
#include "persistence/prefs.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/ui_draw.h"
#include "session/death_control_panel.h"
#include "session/game_manager.h"
#include "session/game_manager_helpers.h"
#include "session/level_sonu.h"
#include "session/mode_managers.h"
#include "session/player_down_control.h"
#include "session/score_collision.h"
#include "session_fixture.h"
#include "state/game_state.h"

namespace vn::testing {
namespace {

constexpr float kFrame = 0.02f;

std::vector<std::string> Catalogue(const char* list) {
  std::ifstream in(std::string(VELONAUT_SOURCE_DATA_DIR) + "/harita_bilgi.json");
  const auto doc = nlohmann::json::parse(in, nullptr, false);
  std::vector<std::string> out;
  if (doc.is_discarded() || !doc.contains(list)) return out;
  for (auto& n : doc[list]) out.push_back(n.get<std::string>());
  return out;
}

class ShippedLevelTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    sim::RegisterGameComponents();
    saved_ = {GameState::OyunMode, GameState::OyunSeviye, GameState::mapIdx, GameState::randomMap,
              GameState::downRandomSky, GameState::ParkourMap};
    GameState::OyunSeviye = OyunSeviye::Normal;
    GameState::randomMap = false;
    GameState::downRandomSky = -1;
    GameState::ActiveBoost = 1.f;
    Reset();
    Random::InitState(90211);
    Prefs::SetServerNick("Tester");
  }
  void TearDown() override {
    engine.reset();
    Reset();
    GameState::OyunMode = saved_.mode;
    GameState::OyunSeviye = saved_.seviye;
    GameState::mapIdx = saved_.idx;
    GameState::randomMap = saved_.random;
    GameState::downRandomSky = saved_.sky;
    GameState::ParkourMap = saved_.parkour;
    SessionTest::TearDown();
  }
  static void Reset() {
    GameState::GameManager = nullptr;
    GameState::b_levelTamamlandi = false;
    GameState::b_casualBaslangicAyarlandi = false;
    GameState::gameStarted = false;
    GameState::scoreBoardRewarded = false;
    GameManagerHelpers::editorFixTried = false;
    ScoreCollision::LastTrigger = nullptr;
    LevelSonu::KaydedilenPuan = 0;
    LevelFizik::MaxHizYDisabled = false;
  }

  void NewEngine(const std::string& scenesDir = std::string(VELONAUT_SOURCE_DATA_DIR) + "/scenes") {
    engine.reset();
    Reset();
    engine = std::make_unique<Engine>(EngineConfig{.scenesDir = scenesDir});
  }
  // The level as the menu opens it: the shell, which brings the selected map in on top.
  void OpenLevel() {
    NewEngine();
    ASSERT_NE(engine->scenes().LoadScene(GameState::GameSceneName), nullptr);
    Frames(4);
    Bind();
  }
  // A map scene loaded on its own, as joining an invited room does.
  void OpenAlone(const std::string& scene) {
    NewEngine();
    ASSERT_NE(engine->scenes().LoadScene(scene), nullptr);
    Frames(6);
    Bind();
  }
  void Bind() {
    gm = GameState::gameManagerSingle.get();
    ASSERT_NE(gm, nullptr);
    ASSERT_TRUE(gm->m_player && gm->m_playerRigidBody);
    ASSERT_TRUE(GameState::GameManager);
    ASSERT_TRUE(GameState::gameStarted);
  }
  void Frames(int n) { engine->Run(n, kFrame); }

  int ScenesNamed(std::string_view name) const {
    int n = 0;
    for (Scene* s : engine->scenes().LoadedScenes()) n += s->name() == name;
    return n;
  }
  GameObject* MapRoot(std::string_view scene, std::string_view name) const {
    for (Scene* s : engine->scenes().LoadedScenes())
      if (s->name() == scene)
        for (GameObject* go : s->GetRootGameObjects())
          if (go->name == name) return go;
    return nullptr;
  }
  static GameObject* Child(GameObject* root, const std::function<bool(GameObject&)>& pick) {
    for (Transform* t : root->transform().children())
      if (pick(t->gameObject())) return &t->gameObject();
    return nullptr;
  }
  static GameObject* DeathFloor(GameObject* root) {
    return Child(root, [](GameObject& g) { return g.tag == "zemin"; });
  }
  static GameObject* Finish(GameObject* root) {
    return Child(root, [](GameObject& g) { return g.GetComponent<LevelSonu>() != nullptr; });
  }
  static GameObject* Start(GameObject* root) {
    return Child(root, [](GameObject& g) { return g.tag == "spawn"; });
  }
  Transform& PlayerT() { return gm->m_player->transform(); }
  Collider& PlayerCollider() { return *gm->m_player->GetComponent<CapsuleCollider>(); }
  // The player touches the map's finish the way the physics reports it.
  void TouchFinish(GameObject* root) {
    GameObject* finish = Finish(root);
    ASSERT_NE(finish, nullptr) << root->name;
    finish->GetComponent<LevelSonu>()->OnTriggerEnter(PlayerCollider());
  }
  // The player stands at `start` up to the run controller's random shift (1.5 sideways, 0.5 along).
  void ExpectAtStart(GameObject* start) {
    ASSERT_NE(start, nullptr);
    const Transform& s = start->transform();
    const Vec3 d = PlayerT().position() - s.position();
    EXPECT_LE(std::abs(glm::dot(d, s.right())), 1.5f + 1e-3f) << start->name;
    EXPECT_LE(std::abs(glm::dot(d, s.forward())), 0.5f + 1e-3f) << start->name;
    EXPECT_NEAR(d.y, 0.f, 0.3f) << start->name;
  }
  int Games() const { return CachedPrefs::GetInt(PInt::toplam_oyun); }
  // The level's music source, on the main camera.
  AudioSource* Music() const {
    for (GameObject* go : engine->FindGameObjectsWithTag("MainCamera"))
      if (auto* src = go->GetComponent<AudioSource>()) return src;
    return nullptr;
  }
  std::string MusicOf(GameObject* root) const {
    const MapTheme* theme = root ? root->GetComponent<MapTheme>() : nullptr;
    return theme ? theme->music : std::string();
  }

  struct Saved {
    OyunMode mode;
    OyunSeviye seviye;
    int idx;
    bool random;
    int sky;
    ParkourMap parkour;
  } saved_{};
  std::unique_ptr<Engine> engine;
  GameManager* gm = nullptr;
};

// ------------------------------------------------------------------------------ Casual death floors

// Dropped onto its own map's death floor, the player's run ends once: one game counted, one fall,
// and the player waits at that map's start. The maps of the scene lie side by side; the fall is
// counted by no floor but the map's own.
// An ImGui context of the test's own with the default font and no window: the drawing module lays
// out and routes on it exactly as in the window. Gone, with the module's pointer state, at scope end.
class HeadlessUi {
 public:
  HeadlessUi(float width, float height) : ctx_(ImGui::CreateContext()) {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = 1.f / 60.f;
    io.Fonts->AddFontDefault();
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    ui_draw::Reset();
  }
  ~HeadlessUi() {
    ui_draw::Reset();
    ImGui::DestroyContext(ctx_);
  }
  HeadlessUi(const HeadlessUi&) = delete;
  HeadlessUi& operator=(const HeadlessUi&) = delete;
  void Frame(Engine& engine) {
    ImGui::NewFrame();
    ui_draw::DrawFrame(engine);
    ImGui::Render();
  }

 private:
  ImGuiContext* ctx_;
};

TEST_F(ShippedLevelTest, AFallOntoTheDeathFloorCountsOneGameOnEveryCasualMap) {
  const std::vector<std::string> maps = Catalogue("Isimler");
  ASSERT_FALSE(maps.empty());
  for (int idx = 0; idx <= static_cast<int>(maps.size()); ++idx) {
    const bool competitive = idx == static_cast<int>(maps.size());
    const std::string name = competitive ? "Competitive" : maps[idx];
    SCOPED_TRACE(name);
    GameState::OyunMode = competitive ? OyunMode::Competitive : OyunMode::Casual;
    GameState::mapIdx = competitive ? 0 : idx;
    Totals(0, 5);
    OpenLevel();
    GameObject* root = MapRoot(GameState::CasualCompetitiveSceneName, name);
    ASSERT_NE(root, nullptr);
    GameObject* floor = DeathFloor(root);
    ASSERT_NE(floor, nullptr);
    Vec3 lo, hi;
    floor->GetComponent<BoxCollider>()->GetBounds(lo, hi);

    // Just above the middle of the floor, coming down: the floor is met in the next step.
    Rigidbody& body = *gm->m_playerRigidBody;
    body.SetKinematic(false);
    PlayerT().SetPosition(Vec3((lo.x + hi.x) / 2.f, hi.y + 1.1f, (lo.z + hi.z) / 2.f));
    body.SetVelocity(Vec3(0.f, -4.f, 0.f));
    int frames = 0;
    while (GameState::gameStarted && frames < 25) {
      Frames(1);
      ++frames;
    }
    EXPECT_FALSE(GameState::gameStarted) << "the floor ends the run";
    Frames(100);  // two more seconds: the height check has its say too
    EXPECT_EQ(Games(), 6);
    EXPECT_EQ(gm->say_dusme, 1);
    ExpectAtStart(Start(root));
  }
}

// Each map's death floor lies under that map, with room around it, and under no other map.
TEST_F(ShippedLevelTest, EveryMapOfASharedSceneHasADeathFloorOfItsOwn) {
  for (const char* scene : {GameState::CasualCompetitiveSceneName.data(), GameState::SurfSceneName.data()}) {
    SCOPED_TRACE(scene);
    std::vector<std::string> maps = Catalogue(std::string_view(scene) == GameState::SurfSceneName ? "IsimlerSurf"
                                                                                                   : "Isimler");
    if (std::string_view(scene) == GameState::CasualCompetitiveSceneName) maps.push_back("Competitive");
    NewEngine();
    ASSERT_NE(engine->scenes().LoadScene(scene), nullptr);
    struct Plan {
      std::string map;
      Vec3 lo, hi;
    };
    std::vector<Plan> floors;
    for (const std::string& map : maps) {
      SCOPED_TRACE(map);
      GameObject* root = MapRoot(scene, map);
      ASSERT_NE(root, nullptr);
      GameObject* floor = DeathFloor(root);
      ASSERT_NE(floor, nullptr);
      Plan f{map, {}, {}};
      floor->GetComponent<BoxCollider>()->GetBounds(f.lo, f.hi);
      std::vector<Collider*> parts;
      for (auto& go : engine->scenes().GetSceneByName(scene)->objects())
        if (go.get() != floor && go->transform().IsChildOf(root->transform()))
          for (Collider* c : go->GetComponents<Collider>()) parts.push_back(c);
      ASSERT_GT(parts.size(), 3u);
      for (Collider* c : parts) {
        Vec3 lo, hi;
        c->GetBounds(lo, hi);
        EXPECT_GE(lo.x - f.lo.x, 20.f) << c->gameObject().name;
        EXPECT_GE(f.hi.x - hi.x, 20.f) << c->gameObject().name;
        EXPECT_GE(lo.z - f.lo.z, 20.f) << c->gameObject().name;
        EXPECT_GE(f.hi.z - hi.z, 20.f) << c->gameObject().name;
        EXPECT_GT(lo.y, f.hi.y) << c->gameObject().name;
      }
      floors.push_back(f);
    }
    for (size_t a = 0; a < floors.size(); ++a)
      for (size_t b = a + 1; b < floors.size(); ++b) {
        const bool apart = floors[a].hi.x <= floors[b].lo.x || floors[b].hi.x <= floors[a].lo.x ||
                           floors[a].hi.z <= floors[b].lo.z || floors[b].hi.z <= floors[a].lo.z;
        EXPECT_TRUE(apart) << "the death floors of " << floors[a].map << " and " << floors[b].map << " overlap";
      }
  }
}

// ------------------------------------------------------------------------------------ map music

// A Surf portal takes the player, and with him the music, to the map it leads to.
TEST_F(ShippedLevelTest, ASurfPortalBringsTheMusicOfTheMapItLeadsTo) {
  const std::vector<std::string> maps = Catalogue("IsimlerSurf");
  ASSERT_GE(maps.size(), 3u);
  GameState::OyunMode = OyunMode::Surf;
  OpenLevel();
  // A start map and a portal exit whose maps play different music.
  const std::string scene(GameState::SurfSceneName);
  int from = -1, exit = -1;
  for (int m = 0; m < static_cast<int>(maps.size()) && from < 0; ++m)
    for (int e = 0; e < 3 && from < 0; ++e)
      if (MusicOf(MapRoot(scene, maps[m])) != MusicOf(MapRoot(scene, maps[e]))) from = m, exit = e;
  ASSERT_GE(from, 0) << "every Surf map plays the same music";
  GameState::mapIdx = from;
  OpenLevel();
  AudioSource* music = Music();
  ASSERT_NE(music, nullptr);
  ASSERT_TRUE(music->clip);
  EXPECT_EQ(music->clip->name, MusicOf(MapRoot(scene, maps[from])));
  EXPECT_TRUE(music->isPlaying());

  PortalManager* portals = GameState::portalManager.get();
  ASSERT_NE(portals, nullptr);
  portals->TestPortal = exit;
  portals->Olay_PortalGirildi(nullptr, &PlayerCollider());
  Frames(2);
  EXPECT_EQ(music->clip->name, MusicOf(MapRoot(scene, maps[exit])));
  EXPECT_TRUE(music->isPlaying());
}

// A map scene whose theme names no music, or a clip the library lacks, comes in under the shell
// with the shell's ambience; the unknown clip is logged with the map named.
TEST_F(ShippedLevelTest, AMapWithoutKnownMusicPlaysTheAmbience) {
  const std::string source = std::string(VELONAUT_SOURCE_DATA_DIR) + "/scenes/";
  const struct {
    const char* label;
    nlohmann::json music;  // the map's music field; null: none
    const char* error;
  } cases[] = {{"none named", nullptr, nullptr},
               {"an unknown clip", "kazoo", "AmbientAudioManager: map gameIceworld names the music \"kazoo\""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The shell as shipped, and the map with its theme's music changed.
    test_app::TempDir dir("vn_music_");
    std::filesystem::copy_file(source + "game2.json", dir.path / "game2.json");
    std::ifstream in(source + "gameIceworld.json");
    nlohmann::json doc = nlohmann::json::parse(in);
    int themes = 0;
    for (auto& o : doc["objects"])
      for (auto& comp : o["components"])
        if (comp.value("type", "") == "MapTheme" && comp.contains("music")) {
          ++themes;
          if (c.music.is_null())
            comp.erase("music");
          else
            comp["music"] = c.music;
        }
    ASSERT_EQ(themes, 1) << "the shipped map's theme names no music";
    std::ofstream(dir.path / "gameIceworld.json") << doc.dump(1);
    GameState::OyunMode = OyunMode::Parkour;
    GameState::ParkourMap = ParkourMap::Iceworld;
    log::Capture cap;
    NewEngine(dir.path.string());
    ASSERT_NE(engine->scenes().LoadScene(GameState::GameSceneName), nullptr);
    Frames(4);
    Bind();
    AudioSource* music = Music();
    ASSERT_NE(music, nullptr);
    ASSERT_TRUE(music->clip);
    EXPECT_EQ(music->clip->name, "ambient");
    EXPECT_TRUE(music->isPlaying());
    if (c.error)
      EXPECT_TRUE(cap.Contains(c.error, log::Level::Error));
    else
      EXPECT_FALSE(cap.Contains("AmbientAudioManager", log::Level::Warning));
  }
}

// ------------------------------------------------------------------------------------- run ends

// Whatever reports the end of a run, it is counted once: two floors, a floor and the height check,
// the finish touched again. The Casual manager follows its finish with a fall that opens the
// scoreboard; that pair is one end. Competitive's finish opens its own panel and no fall follows.
TEST_F(ShippedLevelTest, ARunEndsOnceInTheCasualScene) {
  enum Report { kFloor, kHeight, kFinish };
  const struct {
    const char* what;
    OyunMode mode;
    std::vector<Report> reports;
    int games, wins;
    bool scoreboard;
  } cases[] = {
      {"two death floors", OyunMode::Casual, {kFloor, kFloor}, 1, 0, true},
      {"a floor, then the height check", OyunMode::Casual, {kFloor, kHeight}, 1, 0, true},
      {"a fall, then the finish", OyunMode::Casual, {kFloor, kFinish}, 1, 0, true},
      {"the finish, twice", OyunMode::Casual, {kFinish, kFinish}, 1, 1, true},
      {"the finish, then a floor", OyunMode::Casual, {kFinish, kFloor, kHeight}, 1, 1, true},
      {"Competitive: the finish, then a floor", OyunMode::Competitive, {kFinish, kFloor, kFinish}, 0, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameState::OyunMode = c.mode;
    GameState::mapIdx = 2;
    Totals(0, 0);
    Prefs::SetGamesWon(0);
    OpenLevel();
    GameObject* root =
        MapRoot(GameState::CasualCompetitiveSceneName, c.mode == OyunMode::Competitive ? "Competitive" : "Sunset");
    ASSERT_NE(root, nullptr);
    auto* down = gm->m_player->GetComponent<PlayerDownControl>();
    ASSERT_NE(down, nullptr);
    for (Report r : c.reports) {
      if (r == kFloor) {
        Collision hit;
        hit.gameObject = DeathFloor(root);
        down->OnCollisionEnter(hit);
      } else if (r == kHeight) {
        PlayerT().SetPosition(Vec3(0.f, down->ResetY - 10.f, 0.f));
        Frames(55);  // the check runs once a second
      } else {
        TouchFinish(root);
      }
    }
    EXPECT_EQ(Games(), c.games);
    EXPECT_EQ(Prefs::GamesWon(), c.wins);
    EXPECT_EQ(gm->say_dusme, c.games);
    GameObject* board = nullptr;
    for (auto& go : engine->scenes().GetSceneByName(GameState::GameSceneName)->objects())
      if (go->name == "ScoreBoard") board = go.get();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->activeSelf(), c.scoreboard);

    // The next run is a run of its own again.
    ASSERT_NE(ButonManager::i, nullptr);
    ButonManager::i->OnTryAgain();
    ASSERT_TRUE(GameState::gameStarted);
    Collision hit;
    hit.gameObject = DeathFloor(root);
    down->OnCollisionEnter(hit);
    EXPECT_EQ(Games(), c.games + 1);
  }
}

// ------------------------------------------------------------------------------------ invite path

// Joining an invited room loads the map scene on its own. It goes through the shell once, whatever
// number of mode managers it holds: one shell, one copy of every map, one finish counted once.
TEST_F(ShippedLevelTest, TheCasualSceneLoadedAloneComesInOnce) {
  const std::vector<std::string> maps = Catalogue("Isimler");
  ASSERT_GT(maps.size(), 3u);
  GameState::OyunMode = OyunMode::Casual;
  GameState::mapIdx = 3;
  // The scoring surfaces and finishes of the document itself.
  NewEngine();
  ASSERT_NE(engine->scenes().LoadScene(GameState::CasualCompetitiveSceneName), nullptr);
  const size_t surfaces = engine->FindObjectsOfType<ScoreCollision>(true).size();
  const size_t finishes = engine->FindObjectsOfType<LevelSonu>(true).size();
  ASSERT_GT(surfaces, 0u);

  Totals(0, 0);
  Prefs::SetGamesWon(0);
  OpenAlone(std::string(GameState::CasualCompetitiveSceneName));
  Frames(10);
  EXPECT_EQ(ScenesNamed(GameState::GameSceneName), 1);
  EXPECT_EQ(ScenesNamed(GameState::CasualCompetitiveSceneName), 1);
  EXPECT_EQ(engine->FindObjectsOfType<GameManager>(true).size(), 1u);
  EXPECT_EQ(engine->FindObjectsOfType<GameManagerCasual>(true).size(), 1u);
  EXPECT_EQ(engine->FindObjectsOfType<ScoreCollision>(true).size(), surfaces) << "every surface would score twice";
  EXPECT_EQ(engine->FindObjectsOfType<LevelSonu>(true).size(), finishes);
  EXPECT_EQ(GameState::mapIdx, 3);
  GameObject* root = MapRoot(GameState::CasualCompetitiveSceneName, maps[3]);
  ASSERT_NE(root, nullptr);
  ExpectAtStart(Start(root));

  // The player reaches the finish: the physics reports it, once per finish it touches.
  Rigidbody& body = *gm->m_playerRigidBody;
  body.SetKinematic(false);
  PlayerT().SetPosition(Finish(root)->transform().position());
  body.SetVelocity(Vec3(0.f, -3.f, 0.f));
  Frames(2);
  EXPECT_TRUE(GameState::b_levelTamamlandi);
  EXPECT_EQ(Prefs::GamesWon(), 1);
  EXPECT_EQ(Games(), 1);
}

// ------------------------------------------------------------------------------------- Surf retry

// On every Surf map: a retry after a finish starts at the map's start, not at the finish; a retry
// after a fall keeps the place the fall put the player at.
TEST_F(ShippedLevelTest, SurfRetryAfterAFinishStartsAtTheMapsStart) {
  const std::vector<std::string> maps = Catalogue("IsimlerSurf");
  ASSERT_FALSE(maps.empty());
  for (int idx = 0; idx < static_cast<int>(maps.size()); ++idx) {
    SCOPED_TRACE(maps[idx]);
    GameState::OyunMode = OyunMode::Surf;
    GameState::mapIdx = idx;
    OpenLevel();
    GameObject* root = MapRoot(GameState::SurfSceneName, maps[idx]);
    ASSERT_NE(root, nullptr);
    GameObject* start = Start(root);
    ExpectAtStart(start);

    // The player reaches the finish; the physics reports it.
    gm->m_playerRigidBody->SetKinematic(false);
    PlayerT().SetPosition(Finish(root)->transform().position());
    gm->m_playerRigidBody->SetVelocity(Vec3(0.f, -3.f, 0.f));
    Frames(2);
    ASSERT_TRUE(GameState::b_levelTamamlandi);
    EXPECT_GT(glm::length(PlayerT().position() - start->transform().position()), 20.f) << "at the finish";
    ASSERT_NE(ButonManager::i, nullptr);
    ButonManager::i->OnTryAgain();
    EXPECT_TRUE(GameState::gameStarted);
    EXPECT_FALSE(GameState::b_levelTamamlandi);
    ExpectAtStart(start);

    GameState::GameManager->Olay_OyuncuDustu(nullptr, nullptr);
    ExpectAtStart(start);
    const Vec3 placed = PlayerT().position();
    ButonManager::i->OnTryAgain();
    EXPECT_EQ(PlayerT().position(), placed) << "no second shift after a fall";
  }
}

// A nick comes from other players: in the death feed it shows as written, whatever tags it holds.
TEST_F(ShippedLevelTest, TheDeathFeedShowsANickAsWritten) {
  GameState::OyunMode = OyunMode::Casual;
  GameState::mapIdx = 2;
  OpenLevel();
  const std::string nick = "<color=#ff0000>admin</color>";
  DeathControlPanel::AddDeath(nick);
  GameObject* feed = engine->Find("DeathFeed");
  ASSERT_NE(feed, nullptr);
  const Text* shown = nullptr;
  for (Transform* entry : feed->transform().children())
    if (entry->gameObject().activeSelf())
      if (auto* t = entry->gameObject().GetComponentInChildren<Text>(); t && t->text == nick) shown = t;
  ASSERT_NE(shown, nullptr);
  EXPECT_FALSE(shown->richText);
  const auto runs = shown->richText ? ParseRichText(shown->text, shown->color, shown->fontSize)
                                    : PlainTextRuns(shown->text, shown->color, shown->fontSize);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, nick);
}


// The shell's buttons call the level's handlers through the bindings in the document.
TEST_F(ShippedLevelTest, TheShellsButtonsReachTheirHandlers) {
  GameState::OyunMode = OyunMode::Casual;
  GameState::mapIdx = 2;
  OpenLevel();
  GameObject* hud = engine->Find("Minimap/PanelMinimapHud");
  ASSERT_NE(hud, nullptr);
  auto* toggle = engine->Find("Minimap/BtnToggleMinimap")->GetComponent<Button>();
  ASSERT_NE(toggle, nullptr);
  EXPECT_TRUE(toggle->Click());
  EXPECT_FALSE(hud->activeSelf());
  EXPECT_TRUE(toggle->Click());
  EXPECT_TRUE(hud->activeSelf());

  GameObject* panel = nullptr;
  for (GameObject* root : engine->scenes().GetSceneByName("game2")->GetRootGameObjects())
    if (root->name == "PanelRankedEndGame") panel = root;
  ASSERT_NE(panel, nullptr);
  auto* menu = panel->transform().Find("RankedEndButtons/BtnRankedMainMenu")->gameObject().GetComponent<Button>();
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(menu->Click()) << "the panel is hidden";
  panel->SetActive(true);
  ASSERT_NE(ButonManager::i.get(), nullptr);
  ButonManager::i->targetScene.clear();
  EXPECT_TRUE(menu->Click());
  EXPECT_EQ(ButonManager::i->targetScene, "mainmenu");

  // Shown, the end panel dims the whole screen above the scoreboard and keeps its buttons in the middle.
  HeadlessUi ui(1920, 1080);
  ui.Frame(*engine);
  const auto backdrop = ui_draw::LastRect(*panel);
  const auto button = ui_draw::LastRect(menu->gameObject());
  ASSERT_TRUE(backdrop && button);
  EXPECT_EQ(backdrop->size(), Vec2(1920, 1080));
  EXPECT_GT(button->min.x, 960);
  EXPECT_LT(button->max.x, 1920);
  EXPECT_NEAR(button->center().y, 540 + 30 * 3, 0.5f);  // 30 units below the centre, 3 pixels a unit
}

// The HUD of the shell as the window draws it: the time at the top, the speedometer below the
// centre, on a canvas of its own.
TEST_F(ShippedLevelTest, TheHudLaysOutOnItsCanvas) {
  GameState::OyunMode = OyunMode::Casual;
  GameState::mapIdx = 2;
  OpenLevel();
  HeadlessUi ui(1920, 1080);
  engine->Find("HUD/TimeText")->GetComponent<Text>()->text = "00:12";
  ui.Frame(*engine);
  const auto time = ui_draw::LastRect(*engine->Find("HUD/TimeText"));
  const auto speed = ui_draw::LastRect(*engine->Find("HUD/TextSpeed"));
  ASSERT_TRUE(time && speed);
  EXPECT_NEAR(time->center().x, 960, 0.5f);
  EXPECT_LT(time->max.y, 200);
  EXPECT_NEAR(speed->center().x, 960, 0.5f);
  EXPECT_GT(speed->min.y, 700);
  EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
  // The vertical speed the controller hides at start is not laid out.
  GameObject& speedY = engine->Find("HUD")->transform().Find("TextSpeedY")->gameObject();
  EXPECT_FALSE(speedY.activeSelf());
  EXPECT_FALSE(ui_draw::LastRect(speedY).has_value());
}

// After a fall the scoreboard opens on its canvas; a click on its retry button, routed by the
// drawing module as the window routes the pointer, starts the next run.
TEST_F(ShippedLevelTest, TheScoreboardsRetryButtonStartsTheNextRunWhenClicked) {
  GameState::OyunMode = OyunMode::Casual;
  GameState::mapIdx = 2;
  OpenLevel();
  GameObject* root = MapRoot(GameState::CasualCompetitiveSceneName, "Sunset");
  ASSERT_NE(root, nullptr);
  Collision hit;
  hit.gameObject = DeathFloor(root);
  gm->m_player->GetComponent<PlayerDownControl>()->OnCollisionEnter(hit);
  Frames(5);
  ASSERT_FALSE(GameState::gameStarted);
  GameObject* retry = engine->Find("ScoreBoard/ScoreBoardButtons/BtnTryAgain");
  ASSERT_NE(retry, nullptr) << "the scoreboard and its buttons show after the fall";

  HeadlessUi ui(1280, 720);
  ImGuiIO& io = ImGui::GetIO();
  const auto uiFrame = [&] { ui.Frame(*engine); };
  uiFrame();
  const auto rect = ui_draw::LastRect(*retry);
  ASSERT_TRUE(rect.has_value());
  // The scoreboard canvas's reference is 640x360: on 1280x720 everything is twice its size.
  EXPECT_NEAR(rect->size().x, 188, 0.5f);
  io.MousePos = ImVec2(rect->center().x, rect->center().y);
  io.MouseDown[0] = true;
  uiFrame();
  io.MouseDown[0] = false;
  uiFrame();
  EXPECT_TRUE(GameState::gameStarted);
  EXPECT_FALSE(engine->Find("ScoreBoard")) << "the next run hides the scoreboard";
}

}  // namespace
}  // namespace vn::testing

namespace vn::testing {
namespace {

// The shipped shell's on-screen controls, pressed by fingers on a 1920x1080 screen as the window or
// a recording gives them: each control of the chosen scheme sets what it stands for while a finger
// holds it and lets go when the finger lifts.
TEST_F(ShippedLevelTest, TheShellsOnScreenControlsHoldWhileAFingerIsOnThem) {
  const struct {
    ControlTypes scheme;
    Vec2 at;  // in screen pixels, y up (canvas units at this size)
    const char* what;
  } cases[] = {
      {ControlTypes::Analog, {1920 - 260, 260}, "jump"},
      {ControlTypes::Autowalk, {1920 - 260, 260}, "jump"},
      {ControlTypes::Standart, {1920 - 260, 260}, "jump"},
      {ControlTypes::Standart, {300, 300 + 120}, "fwd"},
      {ControlTypes::Standart, {300 + 120, 300}, "right"},
      {ControlTypes::Tap, {260, 260}, "tap left"},
      {ControlTypes::Tap, {1920 - 260, 260}, "tap right"},
  };
  for (const auto& c : cases) {
    GameState::OyunMode = OyunMode::Casual;
    GameState::mapIdx = 2;
    Prefs::SetControlType(c.scheme);
    OpenLevel();
    auto script = std::make_shared<ScriptedInput>();
    Input::Current().SetSource(script);
    script->At(0).Screen(1920, 1080, 96);
    script->At(2).TouchDown(5, c.at);
    script->At(5).TouchUp(5);
    InputData* in = InputManager::i ? InputManager::i->input.get() : nullptr;
    ASSERT_NE(in, nullptr);
    const auto held = [&] {
      const std::string w = c.what;
      if (w == "jump") return in->jump;
      if (w == "fwd") return in->fwd;
      if (w == "right") return in->right;
      if (w == "tap left") return ButonManager::GetTapX() == -1.f;
      return ButonManager::GetTapX() == 1.f;
    };
    Frames(2);
    EXPECT_FALSE(held()) << c.what << " before the finger";
    Frames(2);
    EXPECT_TRUE(held()) << c.what << " with the finger on it";
    Frames(3);
    EXPECT_FALSE(held()) << c.what << " after the finger lifted";
  }
  Prefs::SetControlType(ControlTypes::SplitTouch);
}

// The level's panels as the window lays them out: the death feed's entries one under the other,
// the newest on top, and the quest rows inside their panel one under the other.
TEST_F(ShippedLevelTest, TheDeathFeedAndTheQuestPanelStackTheirRows) {
  GameState::OyunMode = OyunMode::Casual;
  GameState::mapIdx = 2;
  OpenLevel();
  DeathControlPanel::AddDeath("first");
  DeathControlPanel::AddDeath("second");
  HeadlessUi ui(1920, 1080);
  ui.Frame(*engine);
  std::vector<std::pair<std::string, ui_draw::ScreenRect>> entries;
  for (Transform* e : engine->Find("DeathFeed")->transform().children())
    if (e->gameObject().activeSelf())
      if (auto r = ui_draw::LastRect(e->gameObject()))
        entries.emplace_back(e->gameObject().GetComponentInChildren<Text>()->text, *r);
  ASSERT_EQ(entries.size(), 2u);
  const auto& [firstNick, first] = entries[0];
  const auto& [secondNick, second] = entries[1];
  EXPECT_EQ(firstNick, "first");
  EXPECT_LT(second.max.y, first.min.y + 0.5f) << "the newest entry is on top";
  EXPECT_GT(first.min.x, 960) << "the feed is on the right";
  EXPECT_NEAR(first.max.x, second.max.x, 0.5f);

  const auto panel = ui_draw::LastRect(*engine->Find("Quests/QuestPanelMain"));
  ASSERT_TRUE(panel);
  float lastTop = -1;
  for (int n = 1; n <= 4; ++n) {
    const auto row = ui_draw::LastRect(*engine->Find("Quests/QuestPanelMain/Quest" + std::to_string(n)));
    ASSERT_TRUE(row) << n;
    EXPECT_GE(row->min.y, panel->min.y) << n;
    EXPECT_LE(row->max.y, panel->max.y + 0.5f) << n;
    EXPECT_GT(row->min.y, lastTop) << n;
    lastTop = row->max.y - 0.5f;
  }
}

}  // namespace
}  // namespace vn::testing
