// The mode managers through the real engine: the shell "game2" with the run controller, and a map
// scene holding the mode manager under test, both written to a temporary scenes folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "movement/random_skybox.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "run_fixture.h"
#include "session/game_manager_helpers.h"
#include "session/mode_managers.h"

namespace vn::testing {
namespace {

// The shell of the run tests with the panels and the snow the mode managers switch, a main camera
// and the designer's map multipliers below 1 (so a left-alone multiplier shows).
std::string Shell() {
  // Works on a copy of the shared shell and edits it as text. Both search strings must occur in it
  // exactly as written: a failed search gives npos, and replace() then throws.
  std::string s = kShell;
  const std::string gmKey = R"("type": "GameManager",)";
  // Puts the key back and adds the new fields behind it, so they land inside the GameManager
  // component. The 0.8 and 0.9 here are what the difficulty test finds when nothing overwrites
  // them.
  s.replace(s.find(gmKey), gmKey.size(),
            gmKey + R"( "SkorCarpan": 0.8, "ZpCarpan": 0.9, "ParticleKarlar": "Snow",
        "m_oyunSonuTacAnimasyonu": "Crown", "m_PanelRankedEndGame": "EndPanel",
        "showcaseGizlenecekler": ["Hud"],)");
  const std::string tail = "\n] }";
  // Searching from the end finds the bracket that closes the outer object list. The new objects go
  // in front of it, and the text closes the list again.
  s.replace(s.rfind(tail), tail.size(), R"(,
  { "name": "Snow", "active": false }, { "name": "Crown", "active": false },
  { "name": "EndPanel", "active": false }, { "name": "Hud" },
  { "name": "MainCam", "tag": "MainCamera", "components": [ { "type": "Camera" } ] }
] })");
  return s;
}

// A map with three start points (A, B, C: far apart, each turned), and `manager` (a component object)
// on an object of its own.
std::string MapWith(const std::string& manager, const std::string& extra = "") {
  // `extra` is pasted straight after the Skies object, so it must begin with a comma when it is
  // not empty. `manager` may hold several components separated by commas, which is how two
  // managers come to share one object.
  return R"({ "objects": [
  { "name": "A", "tag": "spawn", "position": [100, 5, 0], "euler": [0, 90, 0], "components": [ { "type": "MeshRenderer" } ] },
  { "name": "B", "tag": "spawn", "position": [200, 6, 0], "euler": [0, 180, 0] },
  { "name": "C", "tag": "spawn", "position": [300, 7, 0], "euler": [0, 0, 0] },
  { "name": "RootA" }, { "name": "RootB" }, { "name": "RootC" },
  { "name": "Skies", "components": [ { "type": "RandomSkybox", "HaritaSkybox": ["sky0", "sky1", "sky2"],
      "HaritaSkyboxCubemap": ["c0", "c1", "c2"], "SkyboxAmbientIntensity": [1, 0.8, 0.6] } ] })" +
         extra + R"(,
  { "name": "Mode", "components": [ )" + manager + R"( ] }
] })";
}

class ModeTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    // Done after the base set-up, so that this version of the shell is the "game2" that Open()
    // loads.
    Write("game2", Shell());
    GameManagerHelpers::editorFixTried = false;
    GameState::randomMap = false;
    GameState::mapIdx = 0;
    // -1 means no sky is remembered, so the first visit draws one. A value left by an earlier test
    // would be reused instead.
    GameState::downRandomSky = -1;
    GameState::scoreBoardRewarded = false;
    GameState::b_casualBaslangicAyarlandi = false;
    GameState::OyunSeviye = OyunSeviye::Normal;
    // Emptied so that a sky name found later must have been set in this test.
    RenderSettings::skybox.clear();
  }
  void TearDown() override {
    // The base clears up first; the static fields set after it then hold for whatever test runs
    // next.
    RunTest::TearDown();
    GameManagerHelpers::editorFixTried = false;
    GameState::randomMap = false;
    GameState::mapIdx = 12;
    GameState::downRandomSky = -1;
    GameState::scoreBoardRewarded = false;
    GameState::OyunSeviye = OyunSeviye::Normal;
    GameState::SpeedrunMap = SpeedrunMap::Go;
    GameState::InfiniteMap = InfiniteMap::Lava;
    RenderSettings::skybox.clear();
  }

  // Writes the selection's map scene, loads the shell with the player and lets the map come in:
  // the mode manager's start places the player and starts the first run.
  void Open(const std::string& mapDoc) {
    // The scene's name is worked out from the selection in GameState, so a test must set the mode
    // and its map before calling Open().
    mapScene = GameState::SelectionSceneName();
    Write(mapScene, mapDoc);
    engine = std::make_unique<Engine>(EngineConfig{.scenesDir = dir.string()});
    ASSERT_NE(engine->scenes().LoadScene("game2"), nullptr);
    sim::PlayerSpec ps;
    // Far from A, B and C, which stand at x 100, 200 and 300. A player found at one of them was
    // placed there by the mode manager.
    ps.position = Vec3(0.f, 50.f, 50.f);
    player = sim::SpawnPlayer(*engine, ps);
    // The map is not loaded by this function: the shell brings it in within these frames, and the
    // checks below confirm that it came.
    Frames(2);
    ASSERT_NE(engine->scenes().GetSceneByName(mapScene), nullptr);
    gm = GameState::gameManagerSingle.get();
    ASSERT_NE(gm, nullptr);
    // May be null if no manager registered. Fall() and Finish() use it unchecked.
    live = GameState::GameManager.get();
  }
  Vec3 Pos() const { return player->transform().position(); }
  // The player stands at start object `name`: its turn exactly, its place up to the run
  // controller's shift (1.5 sideways, 0.5 along the view); a short settle in height is allowed.
  void ExpectAt(const char* name) {
    GameObject* start = Any(name);
    ASSERT_NE(start, nullptr);
    const Transform& s = start->transform();
    // The offset is measured along the start's own right and forward axes, so the same limits hold
    // whichever way the start is turned. The extra 1e-3 allows for rounding.
    const Vec3 d = Pos() - s.position();
    EXPECT_LE(std::abs(glm::dot(d, s.right())), 1.5f + 1e-3f) << name;
    EXPECT_LE(std::abs(glm::dot(d, s.forward())), 0.5f + 1e-3f) << name;
    EXPECT_NEAR(d.y, 0.f, 0.2f) << name;
    EXPECT_NEAR(player->transform().yaw(), s.yaw(), 1e-3f) << name;
  }
  // Calls the manager's fall handler directly, so a test gets a fall at once, without physics and
  // wherever the player stands. Finish() does the same for a completed level.
  void Fall() { live->Olay_OyuncuDustu(nullptr, nullptr); }
  void Finish() { live->Olay_LevelTamamlandi(nullptr, nullptr); }
  // An object that does not exist counts as not shown, so a false result does not prove that the
  // object is there and hidden.
  bool Shown(const char* name) const { return Any(name) && Any(name)->activeSelf(); }

  std::string mapScene;
  // Set by Open() and owned by the engine, so it is dead once the engine is reset or replaced.
  IGameManager* live = nullptr;
};

// ------------------------------------------------------------------------------------ placement

struct PlacementCase {
  const char* label;
  OyunMode mode;
  ParkourMap parkour;
  const char* manager;
  const char* expectedStart;
  // Whether a run and its clock are going after the start; false for Showcase, which places the
  // player but starts nothing.
  bool runs;
};

class Placement : public ModeTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(Placement, StartsAtItsOwnPointAndRegisters) {
  const PlacementCase& c = GetParam();
  GameState::OyunMode = c.mode;
  GameState::ParkourMap = c.parkour;
  // Matters to the managers with a list of starts: index 1 of A, B, C is B. The others have a
  // single start field and ignore it.
  GameState::mapIdx = 1;
  Open(MapWith(c.manager));
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(live->gameObject().name, "Mode");
  // The registered manager must belong to the map scene and not to the shell, which stays loaded
  // beside it.
  EXPECT_EQ(static_cast<Component*>(live)->gameObject().scene()->name(), mapScene);
  ExpectAt(c.expectedStart);
  EXPECT_EQ(GameState::gameStarted, c.runs);
  EXPECT_EQ(gm->m_TimeManager->running, c.runs);
}

// Parkour mode appears twice because the Safebounce map is run by the operation manager through a
// start field of its own. The labels become part of the test names, so they must be unique and
// without spaces.
INSTANTIATE_TEST_SUITE_P(
    Modes, Placement,
    ::testing::Values(
        PlacementCase{"Casual", OyunMode::Casual, ParkourMap::Survival,
                      R"({ "type": "GameManagerCasual", "CasualBaslangiclar": ["A", "B", "C"] })", "B", true},
        PlacementCase{"Competitive", OyunMode::Competitive, ParkourMap::Survival,
                      R"({ "type": "GamaManagerCompetitive", "baslangicCompetitive": "C" })", "C", true},
        PlacementCase{"Surf", OyunMode::Surf, ParkourMap::Survival,
                      R"({ "type": "GamaManagerSurf", "SurfBaslangiclar": ["A", "B", "C"] })", "B", true},
        PlacementCase{"Parkour", OyunMode::Parkour, ParkourMap::Danger,
                      R"({ "type": "GamaManagerParkour", "baslangicParkour": "A" })", "A", true},
        PlacementCase{"Operation", OyunMode::Parkour, ParkourMap::Safebounce,
                      R"({ "type": "GamaManagerOperation", "baslangicOperationSafe": "C" })", "C", true},
        PlacementCase{"Infinite", OyunMode::Infinite, ParkourMap::Survival,
                      R"({ "type": "GamaManagerInfinite", "baslangicInfinite": "A" })", "A", true},
        PlacementCase{"Speedrun", OyunMode::Speedrun, ParkourMap::Survival,
                      R"({ "type": "GamaManagerSpeedrun", "baslangic": "B" })", "B", true},
        PlacementCase{"Showcase", OyunMode::Showcase, ParkourMap::Survival,
                      R"({ "type": "GamaManagerShowcase", "baslangicShowcase": "A" })", "A", false}),
    [](const auto& info) { return std::string(info.param.label); });

// The Casual and Competitive managers share a scene; only the one of the selected mode acts.
TEST_F(ModeTest, SharedSceneOnlyTheSelectedModeActs) {
  GameState::OyunMode = OyunMode::Competitive;
  // The two would place the player differently: Casual at A, as mapIdx is 0, and Competitive at C.
  // The position therefore shows which one acted, besides the type of the registered manager.
  Open(MapWith(R"({ "type": "GameManagerCasual", "CasualBaslangiclar": ["A", "B", "C"] },
                  { "type": "GamaManagerCompetitive", "baslangicCompetitive": "C" })"));
  ASSERT_NE(live, nullptr);
  EXPECT_NE(dynamic_cast<GamaManagerCompetitive*>(live), nullptr);
  ExpectAt("C");
}

TEST_F(ModeTest, MissingControllerAndPlatformGroupsAreLogged) {
  log::Capture cap;
  GameState::OyunMode = OyunMode::Casual;
  // This map has no object tagged "kutular", so the Casual manager finds no platforms to adjust.
  // It logs an error and the level still opens.
  Open(MapWith(R"({ "type": "GameManagerCasual", "CasualBaslangiclar": ["A"] })"));
  EXPECT_TRUE(cap.Contains("m_CasualKutular not found, please report to Quennel", log::Level::Error));

  // A manager created with no run controller about.
  GameState::gameManagerSingle = nullptr;
  // Created straight in the running engine with the controller reference cleared. It reports the
  // missing controller but still registers as the live manager.
  auto* orphan = engine->CreateObject("Orphan")->AddComponent<GamaManagerSpeedrun>();
  Frames(1);
  EXPECT_TRUE(cap.Contains("GamaManagerOperation couldn't find global GameManager", log::Level::Error));
  EXPECT_EQ(GameState::GameManager.get(), orphan);
}

// --------------------------------------------------------------------------------- Casual maps

// A random Casual map: the first run and each run after a fall or a finish draws a map; a retry
// after a fall keeps the placement the fall made.
TEST_F(ModeTest, RandomCasualMapIsDrawnPerRun) {
  // The manager logs one line per draw, so counting that line tells a new draw from a kept index,
  // even when the draw lands on the same map.
  log::Capture cap;
  GameState::OyunMode = OyunMode::Casual;
  GameState::randomMap = true;
  // An index no map has: it must be replaced by 0, 1 or 2 before the player can be placed.
  GameState::mapIdx = -1;
  Open(MapWith(R"({ "type": "GameManagerCasual", "CasualBaslangiclar": ["A", "B", "C"] })"));
  const char* starts[] = {"A", "B", "C"};
  EXPECT_EQ(cap.Count("GameState.OyunMode == OyunMode.Casual"), 1u);
  ASSERT_GE(GameState::mapIdx, 0);
  ASSERT_LT(GameState::mapIdx, 3);
  ExpectAt(starts[GameState::mapIdx]);

  std::vector<int> drawn{GameState::mapIdx};
  for (int run = 0; run < 6; ++run) {
    Fall();
    // One draw at the opening plus one per fall: 2 after the first fall (run 0) and 7 after the
    // last (run 5). The retry further down must not add to it.
    EXPECT_EQ(cap.Count("GameState.OyunMode == OyunMode.Casual"), 2u + run);
    ExpectAt(starts[GameState::mapIdx]);
    // The fall has already placed the player at the new map. The retry has to leave this exact
    // position alone, since placing again would shift it.
    const Vec3 placed = Pos();
    RunRestart::Retry();
    EXPECT_EQ(Pos(), placed) << "the retry places once more";
    EXPECT_TRUE(GameState::gameStarted);
    drawn.push_back(GameState::mapIdx);
  }
  // Seven seeded draws over three maps do not all land on one.
  EXPECT_NE(std::count(drawn.begin(), drawn.end(), drawn.front()), static_cast<long>(drawn.size()));

  // A finish opens the scoreboard without placing; the retry draws and places.
  Finish();
  EXPECT_TRUE(Shown("ScoreBoard"));
  // Taken after the finish, which draws nothing, so the one extra line must come from the retry.
  // This is the reverse of a fall, where the draw comes first and the retry reuses it.
  const size_t before = cap.Count("GameState.OyunMode == OyunMode.Casual");
  RunRestart::Retry();
  EXPECT_EQ(cap.Count("GameState.OyunMode == OyunMode.Casual"), before + 1);
  ExpectAt(starts[GameState::mapIdx]);
  EXPECT_FALSE(GameState::b_levelTamamlandi);
}

TEST_F(ModeTest, ChosenCasualMapKeepsItsIndex) {
  log::Capture cap;
  GameState::OyunMode = OyunMode::Casual;
  // With randomMap false, index 2 selects C, and neither the fall nor the retry may change it or
  // log a draw.
  GameState::mapIdx = 2;
  Open(MapWith(R"({ "type": "GameManagerCasual", "CasualBaslangiclar": ["A", "B", "C"] })"));
  ExpectAt("C");
  Fall();
  RunRestart::Retry();
  EXPECT_EQ(GameState::mapIdx, 2);
  ExpectAt("C");
  EXPECT_FALSE(cap.Contains("GameState.OyunMode == OyunMode.Casual"));
}

// Platforms: a group with a platform of parts (widened part by part) and a plain one.
constexpr const char* kPlatforms = R"(,
  { "name": "Group", "tag": "kutular", "children": [
      { "name": "Built", "scale": [2, 3, 4], "children": [
          { "name": "PartA", "scale": [1, 1, 1] }, { "name": "PartB", "scale": [2, 0.5, 2] } ] },
      { "name": "Plain", "scale": [4, 2, 8] } ] })";

struct DifficultyCase {
  const char* label;
  OyunSeviye seviye;
  // Expected score and zp multipliers, and the factor by which platforms grow in x and z; their
  // height stays as it is.
  float skor, zp, widen;
  const char* badge;
};

class Difficulty : public ModeTest, public ::testing::WithParamInterface<DifficultyCase> {};

TEST_P(Difficulty, MultipliersPlatformsAndBadge) {
  const DifficultyCase& c = GetParam();
  GameState::OyunMode = OyunMode::Casual;
  GameState::OyunSeviye = c.seviye;
  Open(MapWith(R"({ "type": "GameManagerCasual", "CasualBaslangiclar": ["A"] })", kPlatforms));
  // Both are read from the run controller, which the manager writes to when it starts. For Unset
  // it writes nothing, and the values from Shell() stay.
  EXPECT_FLOAT_EQ(gm->SkorCarpan, c.skor);
  EXPECT_FLOAT_EQ(gm->ZpCarpan, c.zp);
  EXPECT_TRUE(Shown(c.badge));
  // However many runs follow, the platforms are widened once in the visit.
  for (int run = 0; run < 3; ++run) {
    // Repeated runs would multiply the size each time if the widening were not held to once. On
    // Easy, PartB goes from x 2 to 2.5; a second pass would make it 3.125.
    Fall();
    RunRestart::Retry();
  }
  const float w = c.widen;
  // Scaling Built as well would widen its parts twice over, since children inherit their parent's
  // scale. Plain has no parts and is scaled itself: on Easy (4, 2, 8) becomes (5, 2, 10).
  EXPECT_EQ(Any("Built")->transform().localScale(), Vec3(2, 3, 4)) << "a platform of parts keeps its own scale";
  EXPECT_EQ(Any("PartA")->transform().localScale(), Vec3(1 * w, 1, 1 * w));
  EXPECT_EQ(Any("PartB")->transform().localScale(), Vec3(2 * w, 0.5f, 2 * w));
  EXPECT_EQ(Any("Plain")->transform().localScale(), Vec3(4 * w, 2, 8 * w));
  EXPECT_TRUE(Shown(c.badge));
}

// Normal and Unset show the same badge and the same platforms, so the multipliers tell them apart:
// Normal writes 1 and 1, while Unset leaves 0.8 and 0.9.
INSTANTIATE_TEST_SUITE_P(Casual, Difficulty,
                         ::testing::Values(DifficultyCase{"Easy", OyunSeviye::Easy, 0.35f, 0.5f, 1.25f, "BtnEasy"},
                                           DifficultyCase{"Normal", OyunSeviye::Normal, 1.f, 1.f, 1.f, "BtnPro"},
                                           DifficultyCase{"Unset", OyunSeviye::Unset, 0.8f, 0.9f, 1.f, "BtnPro"}),
                         [](const auto& info) { return std::string(info.param.label); });

// ------------------------------------------------------------------------------------------- sky

class Sky : public ModeTest, public ::testing::WithParamInterface<OyunMode> {
 protected:
  // Both managers sit in the scene with the same sky list, and the mode from the test parameter
  // decides which one acts. The sky tests thus hold for each without a scene of its own.
  void OpenWithSkies() {
    GameState::OyunMode = GetParam();
    Open(MapWith(R"({ "type": "GameManagerCasual", "CasualBaslangiclar": ["A"], "randomSkybox": "Skies" },
                    { "type": "GamaManagerCompetitive", "baslangicCompetitive": "A", "randomSkybox": "Skies" })"));
  }
};

TEST_P(Sky, FirstVisitDrawsASky) {
  OpenWithSkies();
  // The map lists three skies, so a draw gives 0 to 2, and the name shown has to be the entry at
  // that index: 2 gives "sky2".
  ASSERT_GE(GameState::downRandomSky, 0);
  ASSERT_LT(GameState::downRandomSky, 3);
  EXPECT_EQ(RenderSettings::skybox, "sky" + std::to_string(GameState::downRandomSky));
  EXPECT_TRUE(Shown("Snow"));
}

TEST_P(Sky, SameSkyUntilAFallThenANewDraw) {
  // A remembered index the map cannot show tells the reuse apart from a new draw: only a draw
  // brings it back into range.
  GameState::downRandomSky = 7;
  // Opened before the level, because the unusable index 7 is reported while the map starts.
  log::Capture cap;
  OpenWithSkies();
  EXPECT_EQ(GameState::downRandomSky, 7);
  EXPECT_TRUE(cap.Contains("no sky 7", log::Level::Error));
  Fall();
  ASSERT_GE(GameState::downRandomSky, 0);
  ASSERT_LT(GameState::downRandomSky, 3);
  EXPECT_EQ(RenderSettings::skybox, "sky" + std::to_string(GameState::downRandomSky));
}

TEST_P(Sky, RemembersThePickedSkyBeforeAnyFall) {
  // A usable index this time: the start must show "sky1" and keep the 1, so the sky stays the same
  // when a map is opened again.
  GameState::downRandomSky = 1;
  OpenWithSkies();
  EXPECT_EQ(GameState::downRandomSky, 1);
  EXPECT_EQ(RenderSettings::skybox, "sky1");
}

INSTANTIATE_TEST_SUITE_P(CasualCompetitive, Sky, ::testing::Values(OyunMode::Casual, OyunMode::Competitive),
                         [](const auto& info) { return std::string(EnumName(info.param)); });

// ------------------------------------------------------------------------------------- completion

TEST_F(ModeTest, CompetitiveFinishShowsCrownAndEndPanelNotTheScoreboard) {
  GameState::OyunMode = OyunMode::Competitive;
  Open(MapWith(R"({ "type": "GamaManagerCompetitive", "baslangicCompetitive": "A" })"));
  // The board must be closed before the finish, or the check after it could not tell who had left
  // it closed or open.
  ASSERT_FALSE(Shown("ScoreBoard"));
  Finish();
  EXPECT_TRUE(GameState::b_levelTamamlandi);
  EXPECT_TRUE(Shown("Crown"));
  EXPECT_TRUE(Shown("EndPanel"));
  EXPECT_FALSE(Shown("ScoreBoard"));
}

TEST_F(ModeTest, DeathRunFinishOpensTheScoreboardWithoutAnAd) {
  log::Capture cap;
  GameState::OyunMode = OyunMode::Parkour;
  GameState::ParkourMap = ParkourMap::Danger;
  Open(MapWith(R"({ "type": "GamaManagerParkour", "baslangicParkour": "A" })"));
  // Compared exactly below: placing the player again would add a new shift, so an unchanged
  // position shows that a finish does not place.
  const Vec3 at = Pos();
  Finish();
  EXPECT_TRUE(GameState::b_levelTamamlandi);
  EXPECT_TRUE(Shown("ScoreBoard"));
  EXPECT_TRUE(cap.Contains("deathrun level tamamlandi reklam yok."));
  EXPECT_EQ(Pos(), at) << "a finish is no fall: the player is not placed again";
  RunRestart::Retry();
  ExpectAt("A");
  EXPECT_FALSE(GameState::b_levelTamamlandi);
  EXPECT_TRUE(GameState::gameStarted);
}

TEST_F(ModeTest, SafebounceFinishIsStored) {
  GameState::OyunMode = OyunMode::Parkour;
  GameState::ParkourMap = ParkourMap::Safebounce;
  Open(MapWith(R"({ "type": "GamaManagerOperation", "baslangicOperationSafe": "A" })"));
  // Starts from "not stored", so the 1 at the end comes from this finish. The fall in between
  // shows that ending a run without reaching the goal stores nothing.
  ASSERT_EQ(CachedPrefs::GetInt(PInt::OperationTamamlandiSafeBounce), 0);
  Fall();
  EXPECT_EQ(CachedPrefs::GetInt(PInt::OperationTamamlandiSafeBounce), 0);
  RunRestart::Retry();
  Finish();
  EXPECT_EQ(CachedPrefs::GetInt(PInt::OperationTamamlandiSafeBounce), 1);
  EXPECT_TRUE(Shown("ScoreBoard"));
  EXPECT_TRUE(Shown("Snow"));
  EXPECT_EQ(engine->scenes().ActiveSceneName(), "gameOperationSafebounce");
}

// ---------------------------------------------------------------------------------------- Parkour

TEST_F(ModeTest, ParkourMapSetsSnowDepthAndItsOwnScene) {
  for (bool snow : {true, false}) {
    SCOPED_TRACE(snow);
    GameState::OyunMode = OyunMode::Parkour;
    GameState::ParkourMap = ParkourMap::Iceworld;
    // The counter is static and runs on through both passes, so it is compared with its value just
    // before this map opens.
    const int envBefore = RenderSettings::environmentUpdates();
    Open(MapWith(std::string(R"({ "type": "GamaManagerParkour", "baslangicParkour": "B", "cameraDepthMode": true,
                                  "particle_karlar": )") +
                 (snow ? "true" : "false") + " }"));
    EXPECT_EQ(Shown("Snow"), snow);
    // The map's cameraDepthMode has to arrive in two places: as a flag on the run controller and
    // as the depth texture of the main camera.
    EXPECT_TRUE(gm->cameraDepthActive);
    EXPECT_TRUE(Camera::main()->depthTexture);
    EXPECT_EQ(engine->scenes().ActiveSceneName(), "gameIceworld");
    EXPECT_GT(RenderSettings::environmentUpdates(), envBefore);
    // Destroys this engine before the next pass. Otherwise Open() would build the new one while
    // the old one still lives, as the assignment comes after the construction.
    engine.reset();
  }
}

// ------------------------------------------------------------------------------------------- Surf

TEST_F(ModeTest, SurfDrawsAMapShowsOnlyItsRootAndReturnsThereAfterAFall) {
  GameState::OyunMode = OyunMode::Surf;
  // -1 asks the manager to draw one of its three maps; the tests below follow whichever index
  // comes out.
  GameState::mapIdx = -1;
  Open(MapWith(R"({ "type": "GamaManagerSurf", "SurfBaslangiclar": ["A", "B", "C"],
                    "SurfHaritalar": ["RootA", "RootB", "RootC"] })"));
  const char* starts[] = {"A", "B", "C"};
  const char* roots[] = {"RootA", "RootB", "RootC"};
  const int idx = GameState::mapIdx;
  ASSERT_GE(idx, 0);
  ASSERT_LT(idx, 3);
  ExpectAt(starts[idx]);
  // The root of the drawn map is on and the other two are off, so maps sharing the scene do not
  // show through each other.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Shown(roots[k]), k == idx) << roots[k];
  // The start markers are hidden once the run is on.
  EXPECT_FALSE(Any("A")->GetComponent<MeshRenderer>()->enabled());

  // Moved well away first, so that standing at the start again can only be the fall's doing.
  player->transform().SetPosition(Vec3(0.f, 40.f, 40.f));
  Fall();
  // A fall keeps the drawn Surf map, unlike a random Casual map, which is drawn anew on each fall.
  EXPECT_EQ(GameState::mapIdx, idx);
  ExpectAt(starts[idx]);
  const Vec3 placed = Pos();
  RunRestart::Retry();
  EXPECT_EQ(Pos(), placed) << "after a fall the retry keeps the fall's placement";
}

TEST_F(ModeTest, WarmSurfMapsShowNoSnow) {
  // Sixteen entries on one start point: only the index matters here.
  std::string list;
  // Gives "A", "A" and so on, with no comma before the first entry. Sixteen entries make 15 the
  // last valid index.
  for (int k = 0; k < 16; ++k) list += std::string(k ? ", " : "") + "\"A\"";
  GameState::OyunMode = OyunMode::Surf;
  // Both edges of the range without snow: 9 and 15 lie just outside and show it, while 10, 12 and
  // 14 lie inside and do not.
  for (int idx : {9, 10, 12, 14, 15}) {
    SCOPED_TRACE(idx);
    GameState::mapIdx = idx;
    Open(MapWith(R"({ "type": "GamaManagerSurf", "SurfBaslangiclar": [)" + list + "] }"));
    EXPECT_EQ(Shown("Snow"), idx < 10 || idx > 14);
    engine.reset();
  }
}

// -------------------------------------------------------------------------------------- Showcase

TEST_F(ModeTest, ShowcaseNeverStartsARun) {
  GameState::OyunMode = OyunMode::Showcase;
  Open(MapWith(R"({ "type": "GamaManagerShowcase", "baslangicShowcase": "B" })"));
  ExpectAt("B");
  // Enough time for a late start, or for gravity to pull the player off the start; the kinematic
  // body is what keeps it in place.
  Frames(20);
  EXPECT_FALSE(GameState::gameStarted);
  EXPECT_FALSE(gm->m_TimeManager->running);
  EXPECT_FALSE(Shown("ScoreBoard"));
  // The shell lists Hud among the objects to hide for a showcase, so it goes off although it is
  // active in the scene.
  EXPECT_FALSE(Shown("Hud"));
  EXPECT_TRUE(gm->m_playerRigidBody->isKinematic);
  ExpectAt("B");
}

// ------------------------------------------------------------------------- rewarded continue, retry

struct ContinueCase {
  const char* label;
  OyunMode mode;
  const char* manager;
  // The scene and the main camera's view distance expected for the map chosen in the test, which
  // differ by mode: 30 for Infinite and 3000 for Speedrun.
  const char* sceneName;
  float farClip;
};

class Continue : public ModeTest, public ::testing::WithParamInterface<ContinueCase> {};

TEST_P(Continue, RewardedKeepsTheFallsPlacementRetryPlacesAgain) {
  const ContinueCase& c = GetParam();
  GameState::OyunMode = c.mode;
  // Both maps are selected in every case; the mode decides which of them names the scene.
  GameState::InfiniteMap = InfiniteMap::Helena;
  GameState::SpeedrunMap = SpeedrunMap::Mood;
  Open(MapWith(c.manager));
  EXPECT_EQ(engine->scenes().ActiveSceneName(), c.sceneName);
  EXPECT_EQ(Camera::main()->farClipPlane, c.farClip);
  EXPECT_FALSE(Shown("Snow"));

  // Away from B, so the next check sees the placement made by the fall and not the one from the
  // start.
  player->transform().SetPosition(Vec3(0.f, 40.f, 40.f));
  Fall();
  ExpectAt("B");
  const Vec3 placed = Pos();

  // Takes up the run from where the fall put the player. Placing again here would add another
  // shift to the position.
  RunRestart::RewardedContinue();
  EXPECT_TRUE(GameState::gameStarted);
  EXPECT_EQ(Pos(), placed) << "no second shift";
  EXPECT_TRUE(GameState::scoreBoardRewarded);

  // The next fall places again (and clears the continue); a retry after it shifts once more.
  Fall();
  EXPECT_FALSE(GameState::scoreBoardRewarded);
  const Vec3 afterFall = Pos();
  // In these two modes a plain retry places the player anew, unlike Casual and Surf, where it
  // keeps the fall's placement. The new shift makes the position differ while it stays within the
  // limits of ExpectAt().
  RunRestart::Retry();
  ExpectAt("B");
  EXPECT_NE(Pos(), afterFall) << "the retry places the player again";
  EXPECT_TRUE(GameState::gameStarted);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Continue,
    ::testing::Values(ContinueCase{"Infinite", OyunMode::Infinite,
                                   R"({ "type": "GamaManagerInfinite", "baslangicInfinite": "B" })",
                                   "infiniteHelena", 30.f},
                      ContinueCase{"Speedrun", OyunMode::Speedrun, R"({ "type": "GamaManagerSpeedrun", "baslangic": "B" })",
                                   "gameMood", 3000.f}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ModeTest, LiveInstancesOfInfiniteAndSpeedrun) {
  GameState::OyunMode = OyunMode::Speedrun;
  GameState::SpeedrunMap = SpeedrunMap::Mood;
  // The map holds a Speedrun manager and no Infinite one, so one pointer must match the registered
  // manager and the other must be null.
  Open(MapWith(R"({ "type": "GamaManagerSpeedrun", "baslangic": "B" })"));
  EXPECT_EQ(static_cast<IGameManager*>(GamaManagerSpeedrun::i.get()), live);
  EXPECT_EQ(GamaManagerInfinite::i.get(), nullptr);
}

// ------------------------------------------------------------------------------- direct start

class DirectStart : public ModeTest {
 protected:
  // Loads `scene` alone, as a room join or a designer does, and lets the shell come in and load
  // the map on top.
  void LoadAlone(const std::string& scene, const std::string& doc) {
    Write(scene, doc);
    // No shell is loaded and no player is spawned here; the map scene has to bring in the shell by
    // itself.
    engine = std::make_unique<Engine>(EngineConfig{.scenesDir = dir.string()});
    ASSERT_NE(engine->scenes().LoadScene(scene), nullptr);
    // Twice as many frames as Open() runs, because the way is longer: the map starts alone, asks
    // for the shell, and the shell then loads the map again.
    Frames(4);
  }
  bool Loaded(const std::string& name) const { return engine->scenes().GetSceneByName(name) != nullptr; }
};

TEST_F(DirectStart, ParkourSceneAloneSelectsItselfAndGoesThroughTheShell) {
  log::Capture cap;
  // A selection that does not fit the scene, so finding Parkour and Danger afterwards shows that
  // they were taken from the scene's name.
  GameState::OyunMode = OyunMode::Casual;
  LoadAlone("gameDanger", MapWith(R"({ "type": "GamaManagerParkour", "baslangicParkour": "A" })"));
  EXPECT_EQ(GameState::OyunMode, OyunMode::Parkour);
  EXPECT_EQ(GameState::ParkourMap, ParkourMap::Danger);
  EXPECT_TRUE(Loaded("game2"));
  EXPECT_TRUE(Loaded("gameDanger"));
  EXPECT_EQ(engine->scenes().LoadedScenes().size(), 3u);  // shell, map, and the survivors' scene
  // The map's second coming meets the tried flag and goes on as a normal load.
  EXPECT_TRUE(cap.Contains("Editorden baslatma zaten denendi. Build settingse sahne ekli mi?", log::Level::Warning));
  // The first copy of the map went away with the switch to the shell, so the registered manager
  // must be the one from the second load, with a run going.
  ASSERT_NE(GameState::GameManager.get(), nullptr);
  EXPECT_EQ(GameState::GameManager->gameObject().scene()->name(), "gameDanger");
  EXPECT_TRUE(GameState::gameStarted);
}

TEST_F(DirectStart, SpeedrunSceneAloneSelectsItself) {
  GameState::OyunMode = OyunMode::Casual;
  // The Speedrun scenes are recognised by name as well: "gameNiwa" turns the Casual selection into
  // Speedrun with the Niwa map.
  LoadAlone("gameNiwa", MapWith(R"({ "type": "GamaManagerSpeedrun", "baslangic": "A" })"));
  EXPECT_EQ(GameState::OyunMode, OyunMode::Speedrun);
  EXPECT_EQ(GameState::SpeedrunMap, SpeedrunMap::Niwa);
  EXPECT_TRUE(Loaded("game2"));
  EXPECT_TRUE(Loaded("gameNiwa"));
}

TEST_F(DirectStart, OtherMapScenesKeepTheSelectionInGameState) {
  struct Case {
    OyunMode mode;
    const char* manager;
  } cases[] = {
      {OyunMode::Casual, R"({ "type": "GameManagerCasual", "CasualBaslangiclar": ["A", "B"] })"},
      {OyunMode::Infinite, R"({ "type": "GamaManagerInfinite", "baslangicInfinite": "A" })"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EnumName(c.mode));
    // The first pass leaves the flag set, which would stop the second pass from going through the
    // shell.
    GameManagerHelpers::editorFixTried = false;
    GameState::OyunMode = c.mode;
    // Used by the Infinite case to name its scene; the Casual case goes by mode and index and is
    // not affected.
    GameState::InfiniteMap = InfiniteMap::Cyberpunk;
    GameState::mapIdx = 1;
    const std::string scene = GameState::SelectionSceneName();
    // One capture per pass, so the warning from the Casual case cannot satisfy the check for the
    // Infinite one.
    log::Capture cap;
    LoadAlone(scene, MapWith(c.manager));
    EXPECT_TRUE(cap.Contains("sahne ismi ParkourSceneNames ve SpeedrunSceneNames de bulunamadi, eklemeyi unuttuk mu?",
                             log::Level::Warning));
    // These scene names are in neither list, so the selection cannot be worked out from them. It
    // has to come through the trip to the shell unchanged.
    EXPECT_EQ(GameState::OyunMode, c.mode);
    EXPECT_EQ(GameState::mapIdx, 1);
    EXPECT_TRUE(Loaded("game2"));
    EXPECT_TRUE(Loaded(scene));
    engine.reset();
  }
}

// Inside the shell the fix does nothing: the normal way in logs nothing and loads nothing more.
TEST_F(ModeTest, NormalLoadLeavesTheFixAlone) {
  log::Capture cap;
  GameState::OyunMode = OyunMode::Parkour;
  GameState::ParkourMap = ParkourMap::Danger;
  Open(MapWith(R"({ "type": "GamaManagerParkour", "baslangicParkour": "A" })"));
  // Some frames more than Open() runs, so that a late reload of the map would show here.
  Frames(3);
  EXPECT_FALSE(GameManagerHelpers::editorFixTried);
  EXPECT_FALSE(cap.Contains("Editorden baslatma"));
  EXPECT_TRUE(engine->scenes().GetSceneByName("gameDanger"));
  // Still the manager that Open() found, so the map was not loaded a second time.
  EXPECT_EQ(GameState::GameManager.get(), live);
}

}  // namespace
}  // namespace vn::testing
