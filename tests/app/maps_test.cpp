// The shipped map scenes: every scene the game can select loads cleanly, comes in under the level
// shell for its selection with its mode manager registered and the player on that map's start, and
// has a finish where its mode has one. One case per map (each Casual and Surf map of the shared
// scenes is its own case), so a broken map names itself.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <ostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../session/session_fixture.h"
#include "app/common/sim.h"
#include "movement/level_fizik.h"
#include "movement/traps.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/render.h"
#include "session/i_game_manager.h"
#include "session/level_sonu.h"
#include "session/score_collision.h"
#include "state/game_state.h"

namespace vn::testing {
namespace {

struct MapCase {
  std::string label;  // test name
  std::string scene;
  std::string root;   // the map's root object in the scene
  OyunMode mode;
  std::function<void()> select;  // writes the selection into GameState
  bool finish;
  bool traps = false;  // a death run: its traps go through a TrapManager
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.label; }

std::vector<MapCase> Cases() {
  std::vector<MapCase> out;
  for (auto& [m, scene] : GameState::ParkourSceneNames) {
    const ParkourMap map = m;
    out.push_back({scene, scene, scene, OyunMode::Parkour, [map] { GameState::ParkourMap = map; }, true,
                   GameState::IsDeathrunMap(map)});
  }
  for (auto& [m, scene] : GameState::InfiniteSceneNames) {
    const InfiniteMap map = m;
    out.push_back({scene, scene, scene, OyunMode::Infinite, [map] { GameState::InfiniteMap = map; }, false});
  }
  for (auto& [m, scene] : GameState::SpeedrunSceneNames) {
    const SpeedrunMap map = m;
    out.push_back({scene, scene, scene, OyunMode::Speedrun, [map] { GameState::SpeedrunMap = map; }, true});
  }
  out.push_back({"Showcase", std::string(GameState::ShowcaseSceneName), "Showcase", OyunMode::Showcase, [] {}, false});
  out.push_back({"Competitive", std::string(GameState::CasualCompetitiveSceneName), "Competitive",
                 OyunMode::Competitive, [] {}, true});
  std::ifstream in(std::string(VELONAUT_SOURCE_DATA_DIR) + "/harita_bilgi.json");
  const auto catalogue = nlohmann::json::parse(in, nullptr, false);
  if (catalogue.is_discarded()) return out;
  int idx = 0;
  for (auto& n : catalogue["Isimler"]) {
    const int i = idx++;
    out.push_back({"Casual" + n.get<std::string>(), std::string(GameState::CasualCompetitiveSceneName),
                   n.get<std::string>(), OyunMode::Casual, [i] { GameState::mapIdx = i; }, true});
  }
  idx = 0;
  for (auto& n : catalogue["IsimlerSurf"]) {
    const int i = idx++;
    out.push_back({"Surf" + n.get<std::string>(), std::string(GameState::SurfSceneName), n.get<std::string>(),
                   OyunMode::Surf, [i] { GameState::mapIdx = i; }, true});
  }
  return out;
}

// The run controller reports its retired per-map Surf sky step at error level on every Surf start;
// that line is the controller's, not a fault of the map.
std::string Errors(const log::Capture& cap) {
  std::string out;
  for (auto& e : cap.Entries())
    if (e.level >= log::Level::Error && e.text != "SurfSkyboxAyarla iptal edildi") out += e.text + "\n";
  return out;
}

class MapsTest : public SessionTest, public ::testing::WithParamInterface<MapCase> {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    sim::RegisterGameComponents();
    saved = {GameState::OyunMode, GameState::ParkourMap, GameState::InfiniteMap, GameState::SpeedrunMap,
             GameState::mapIdx, GameState::randomMap};
    GameState::randomMap = false;
    GameState::b_levelTamamlandi = false;
    GameState::gameStarted = false;
    LevelFizik::MaxHizYDisabled = false;
  }
  void TearDown() override {
    engine.reset();
    GameState::GameManager = nullptr;
    GameState::OyunMode = saved.mode;
    GameState::ParkourMap = saved.parkour;
    GameState::InfiniteMap = saved.infinite;
    GameState::SpeedrunMap = saved.speedrun;
    GameState::mapIdx = saved.idx;
    GameState::randomMap = saved.random;
    GameState::b_levelTamamlandi = false;
    GameState::gameStarted = false;
    LevelFizik::MaxHizYDisabled = false;
    SessionTest::TearDown();
  }
  void NewEngine() {
    engine.reset();
    engine = std::make_unique<Engine>(EngineConfig{.scenesDir = std::string(VELONAUT_SOURCE_DATA_DIR) + "/scenes"});
  }
  GameObject* Root(Scene* sc, const std::string& name) {
    for (GameObject* go : sc->GetRootGameObjects())
      if (go->name == name) return go;
    return nullptr;
  }

  struct Saved {
    OyunMode mode;
    ParkourMap parkour;
    InfiniteMap infinite;
    SpeedrunMap speedrun;
    int idx;
    bool random;
  } saved{};
  std::unique_ptr<Engine> engine;
};

TEST_P(MapsTest, LoadsAloneWithoutErrorsAndHasItsParts) {
  const MapCase& c = GetParam();
  NewEngine();
  log::Capture cap;
  Scene* sc = engine->scenes().LoadScene(c.scene);
  ASSERT_NE(sc, nullptr) << Errors(cap);
  EXPECT_EQ(Errors(cap), "");
  GameObject* root = Root(sc, c.root);
  ASSERT_NE(root, nullptr) << c.root;
  EXPECT_NE(root->GetComponentInChildren<ScoreCollision>(true), nullptr) << "no scoring surface";
  bool deathFloor = false;
  for (Transform* t : root->transform().children())
    if (t->gameObject().tag == "zemin") deathFloor = true;
  EXPECT_TRUE(deathFloor) << "no death floor under " << c.root;
  EXPECT_EQ(root->GetComponentInChildren<LevelSonu>(true) != nullptr, c.finish) << "finish";
  if (c.mode == OyunMode::Surf) {
    bool slope = false;
    for (auto& go : sc->objects())
      if (go->tag == "surfslide" && go->GetComponent<ConvexCollider>() && go->transform().IsChildOf(root->transform()))
        slope = true;
    EXPECT_TRUE(slope) << "no surf ramp";
  }
  if (c.traps) {
    TrapManager* traps = nullptr;
    for (auto& go : sc->objects())
      if (auto* t = go->GetComponent<TrapManager>()) traps = t;
    ASSERT_NE(traps, nullptr) << "death run without a TrapManager";
    ASSERT_FALSE(traps->ListTraps.empty());
    for (auto& t : traps->ListTraps) EXPECT_TRUE(t) << "trap reference left unresolved";
  }
  bool fizik = false;
  for (auto& go : sc->objects())
    if (go->GetComponent<LevelFizik>()) fizik = true;
  EXPECT_TRUE(fizik);
}

// Every map is drawn in a theme of its own, and its platforms (and ramps) read against its sky and
// its death floor: the colours lie well apart.
TEST_P(MapsTest, HasAThemeWhoseSurfacesStandOutFromItsSkyAndDeathFloor) {
  const MapCase& c = GetParam();
  NewEngine();
  Scene* sc = engine->scenes().LoadScene(c.scene);
  ASSERT_NE(sc, nullptr);
  GameObject* root = Root(sc, c.root);
  ASSERT_NE(root, nullptr) << c.root;
  const MapTheme* theme = root->GetComponent<MapTheme>();
  ASSERT_NE(theme, nullptr) << c.root << " has no theme: data/map_themes.json lacks it";
  EXPECT_FALSE(theme->palette.empty());
  const Color* floor = &theme->deathFloor;
  ASSERT_TRUE(MapTheme::IsSet(theme->skyHorizon)) << theme->palette;
  ASSERT_TRUE(MapTheme::IsSet(*floor)) << theme->palette;
  ASSERT_TRUE(MapTheme::IsSet(theme->platform)) << theme->palette;
  auto apart = [](const Color& a, const Color& b) { return std::hypot(a.r - b.r, a.g - b.g, a.b - b.b); };
  const struct {
    const char* what;
    const Color* colour;
  } surfaces[] = {
      {"platform", &theme->platform},
      {"scoring platform", MapTheme::IsSet(theme->scoring) ? &theme->scoring : &theme->platform},
      {"surf ramp", c.mode == OyunMode::Surf || c.scene.rfind("gameSurf", 0) == 0 ? &theme->surfRamp : nullptr},
  };
  for (const auto& s : surfaces) {
    if (!s.colour) continue;
    ASSERT_TRUE(MapTheme::IsSet(*s.colour)) << theme->palette << ": no " << s.what << " colour";
    EXPECT_GE(apart(*s.colour, theme->skyHorizon), 0.25f) << theme->palette << ": " << s.what << " against the horizon";
    EXPECT_GE(apart(*s.colour, *floor), 0.35f) << theme->palette << ": " << s.what << " against the death floor";
  }
}

TEST_P(MapsTest, ComesInUnderTheShellWithItsModeManager) {
  const MapCase& c = GetParam();
  GameState::OyunMode = c.mode;
  c.select();
  ASSERT_EQ(GameState::SelectionSceneName(), c.scene);
  NewEngine();
  log::Capture cap;
  ASSERT_NE(engine->scenes().LoadScene(GameState::GameSceneName), nullptr) << Errors(cap);
  engine->Run(4, 0.02f);
  Scene* sc = engine->scenes().GetSceneByName(c.scene);
  ASSERT_NE(sc, nullptr) << Errors(cap);
  ASSERT_TRUE(GameState::GameManager) << Errors(cap);
  EXPECT_EQ(GameState::GameManager->gameObject().scene(), sc);
  EXPECT_EQ(Errors(cap), "");
}

INSTANTIATE_TEST_SUITE_P(All, MapsTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<MapCase>& i) { return i.param.label; });

}  // namespace
}  // namespace vn::testing
