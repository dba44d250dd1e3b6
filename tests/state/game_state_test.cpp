// GameState: server map names both ways, the map-to-scene tables, the death runs and the derived
// flags.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <tuple>

#include "platform/engine.h"
#include "platform/log.h"
#include "state/game_state.h"

using namespace vn;
namespace fs = std::filesystem;

namespace {

// Taken before any test runs: the values the process starts with.
const auto kStartSelection = std::tuple(GameState::OyunMode, GameState::mapIdx, GameState::OyunSeviye,
                                        GameState::ParkourMap, GameState::InfiniteMap, GameState::SpeedrunMap);

// GameState lives for the process; every case puts back the selection it changed.
class GameStateTest : public ::testing::Test {
 protected:
  // Copies the eight static values into saved_ before each case body runs. The tuple holds values,
  // not references, so what a case assigns afterwards does not reach the copy.
  void SetUp() override {
    saved_ = std::tuple(GameState::OyunMode, GameState::mapIdx, GameState::OyunSeviye, GameState::ParkourMap,
                        GameState::InfiniteMap, GameState::SpeedrunMap, GameState::b_SurfModeAnim,
                        GameState::b_SurfModeFizik);
  }
  // std::tie makes a tuple of references, so this one assignment writes every saved value back.
  // The order has to match SetUp and the type of saved_. The last two are both bool, so swapping
  // them would still compile and would quietly exchange the flags.
  void TearDown() override {
    std::tie(GameState::OyunMode, GameState::mapIdx, GameState::OyunSeviye, GameState::ParkourMap,
             GameState::InfiniteMap, GameState::SpeedrunMap, GameState::b_SurfModeAnim, GameState::b_SurfModeFizik) =
        saved_;
  }
  // The expected names are taken from the active catalogue, not spelled out in the cases, so
  // renaming a map in the document does not break them. Cases check the size before they index,
  // because operator[] does not.
  static const std::vector<std::string>& Casual() { return HaritaBilgi::Active().Isimler; }
  static const std::vector<std::string>& Surf() { return HaritaBilgi::Active().IsimlerSurf; }

  // Same element order as the tuples in SetUp and TearDown; a flag added to one has to be added to
  // all three.
  std::tuple<OyunMode, int, OyunSeviye, ParkourMap, InfiniteMap, SpeedrunMap, bool, bool> saved_;
};

TEST_F(GameStateTest, StartSelectionNamesTheThirteenthCasualMapAtNormal) {
  // kStartSelection was filled during static initialization, before any case could change the
  // selection, so these are the process defaults whatever order the cases run in.
  const auto [mode, idx, seviye, parkour, infinite, speedrun] = kStartSelection;
  EXPECT_EQ(mode, OyunMode::Casual);
  EXPECT_EQ(idx, 12);
  EXPECT_EQ(seviye, OyunSeviye::Normal);
  EXPECT_EQ(parkour, ParkourMap::Survival);
  EXPECT_EQ(infinite, InfiniteMap::Lava);
  EXPECT_EQ(speedrun, SpeedrunMap::Go);

  // Index 12 is read below, so at least 13 names are needed. The fatal form stops the case before
  // an out-of-range read.
  ASSERT_GT(Casual().size(), 12u);
  // Puts the start values in place explicitly. With index 12 and Normal the name has three parts:
  // the mode, Casual()[12] and the difficulty.
  std::tie(GameState::OyunMode, GameState::mapIdx, GameState::OyunSeviye) = std::tuple(mode, idx, seviye);
  EXPECT_EQ(GameState::ServerMapIsimGetir(), "Casual-" + Casual()[12] + "-Normal");
}

TEST_F(GameStateTest, ServerMapNameOfEachMode) {
  // The table below reads Casual()[16] and Surf()[14] while it is being built, so these two checks
  // must come before it.
  ASSERT_GE(Casual().size(), 17u);
  ASSERT_GE(Surf().size(), 15u);
  const struct {
    OyunMode mode;
    // Modes without a catalogue carry 3 here, and their expected names show no trace of it. For
    // Casual and Surf, -1 stands for a map not drawn yet and gives the word Random.
    int idx;
    // Only Casual names end in the difficulty. Surf with Easy still gives just the mode and the
    // map.
    OyunSeviye seviye;
    std::string expected;
  } cases[] = {
      {OyunMode::Casual, 0, OyunSeviye::Easy, "Casual-" + Casual()[0] + "-Easy"},
      {OyunMode::Casual, 16, OyunSeviye::Unset, "Casual-" + Casual()[16] + "-Unset"},
      {OyunMode::Competitive, 3, OyunSeviye::Easy, "Competitive"},
      {OyunMode::Surf, 14, OyunSeviye::Easy, "Surf-" + Surf()[14]},
      {OyunMode::Showcase, 3, OyunSeviye::Normal, "Showcase"},
      {OyunMode::Parkour, 3, OyunSeviye::Easy, "Parkour-Survival"},
      {OyunMode::Infinite, 3, OyunSeviye::Easy, "Infinite-Cyberpunk"},
      {OyunMode::Speedrun, 3, OyunSeviye::Easy, "Speedrun-SpeedTrip"},
      // A map still to be drawn has no catalogue name yet.
      {OyunMode::Casual, -1, OyunSeviye::Normal, "Casual-Random-Normal"},
      {OyunMode::Surf, -1, OyunSeviye::Normal, "Surf-Random"},
  };
  // All three map selections are set at once, to different maps, so each row also shows that a
  // mode reads its own selection and not that of another mode.
  GameState::ParkourMap = ParkourMap::Survival;
  GameState::InfiniteMap = InfiniteMap::Cyberpunk;
  GameState::SpeedrunMap = SpeedrunMap::SpeedTrip;
  for (const auto& c : cases) {
    GameState::OyunMode = c.mode;
    GameState::mapIdx = c.idx;
    GameState::OyunSeviye = c.seviye;
    EXPECT_EQ(GameState::ServerMapIsimGetir(), c.expected);
    // No engine: no menu scene, so the current name is the full one.
    EXPECT_EQ(GameState::ServerMapIsim(), c.expected);
  }
}

TEST_F(GameStateTest, AnIndexOutsideTheCatalogueIsAnIndexError) {
  const struct {
    OyunMode mode;
    // The size of a list is the first index past its end. The negative case is -2 because -1 is a
    // valid value meaning Random.
    int idx;
  } cases[] = {{OyunMode::Casual, static_cast<int>(Casual().size())},
               {OyunMode::Surf, static_cast<int>(Surf().size())},
               {OyunMode::Casual, -2}};
  for (const auto& c : cases) {
    GameState::OyunMode = c.mode;
    GameState::mapIdx = c.idx;
    // The exception type matters: a bad index gives out_of_range, while an unknown word gives
    // invalid_argument in the cases further down.
    EXPECT_THROW(GameState::ServerMapIsimGetir(), std::out_of_range) << c.idx;
  }
}

TEST_F(GameStateTest, MenuCaseAndWheelScenesAreInNoRoom) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // directory.
  const fs::path dir = fs::temp_directory_path() / ("vn_state_scenes_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    // The inner block ends the engine's life before remove_all deletes the directory it was
    // configured with. Without the block the engine would outlive its scenes directory.
    Engine engine(EngineConfig{.scenesDir = dir.string()});
    GameState::OyunMode = OyunMode::Parkour;
    GameState::ParkourMap = ParkourMap::Magma;
    // While one of these scenes is loaded the current name is "-", although Parkour and Magma stay
    // selected. ServerMapIsimGetir looks past the scene and still gives the full name, so the two
    // functions are checked side by side.
    for (const char* scene : {"mainmenu", "kutu", "wheel"}) {
      ASSERT_NE(engine.scenes().LoadSceneFromJson(scene, R"({"objects": []})", LoadSceneMode::Single), nullptr);
      EXPECT_EQ(GameState::ServerMapIsim(), "-") << scene;
      EXPECT_EQ(GameState::ServerMapIsimGetir(), "Parkour-Magma") << scene;
    }
    // With another scene loaded the current name is the full one again, and the selection was not
    // touched in between.
    ASSERT_NE(engine.scenes().LoadSceneFromJson("game2", R"({"objects": []})", LoadSceneMode::Single), nullptr);
    EXPECT_EQ(GameState::ServerMapIsim(), "Parkour-Magma");
  }
  fs::remove_all(dir);
}

struct Parsed {
  // A plain pointer, so a row built from a std::string needs that string to live as long as the
  // table. That is why surf1 and casual3 are named locals.
  const char* name;
  OyunMode mode;
  std::string scene;
  // -1 when the mode has no catalogue index, or when the map name is not in the catalogue. An
  // unknown Casual or Surf map is therefore a result and not an error.
  int idx;
  OyunSeviye seviye;
};

TEST_F(GameStateTest, MapIsimInfoReadsServerMapNames) {
  ASSERT_GE(Casual().size(), 4u);
  ASSERT_GE(Surf().size(), 2u);
  const std::string surf1 = "Surf-" + Surf()[1];
  // The difficulty is in lower case on purpose: it must be matched without regard to case, as the
  // Parkour and Speedrun map words in the table are.
  const std::string casual3 = "Casual-" + Casual()[3] + "-normal";
  const Parsed cases[] = {
      {"Parkour-survival", OyunMode::Parkour, "gameSurvival", -1, OyunSeviye::Unset},
      {"Speedrun-SPEEDTRIP", OyunMode::Speedrun, "game1peedTrip", -1, OyunSeviye::Unset},
      {"Infinite-Lava", OyunMode::Infinite, "infiniteLava", -1, OyunSeviye::Unset},
      {surf1.c_str(), OyunMode::Surf, "gameSurf", 1, OyunSeviye::Unset},
      {"Surf-NoSuchMap", OyunMode::Surf, "gameSurf", -1, OyunSeviye::Unset},
      {"Casual-NoSuchMap-Easy", OyunMode::Casual, "gameCasualCompetitive", -1, OyunSeviye::Easy},
      {casual3.c_str(), OyunMode::Casual, "gameCasualCompetitive", 3, OyunSeviye::Normal},
      // An unknown mode word parses to the defaults rather than nothing.
      {"Arcade-Level1", OyunMode::Showcase, "--", -1, OyunSeviye::Unset},
  };
  for (const auto& c : cases) {
    // A new capture for each row, so that a line logged for an earlier row cannot satisfy the
    // checks of this one.
    log::Capture cap;
    const auto r = GameState::MapIsimInfo(c.name);
    // Fatal, because the lines below dereference the optional.
    ASSERT_TRUE(r.has_value()) << c.name;
    EXPECT_EQ(r->mode, c.mode) << c.name;
    EXPECT_EQ(r->scene, c.scene) << c.name;
    EXPECT_EQ(r->idx, c.idx) << c.name;
    EXPECT_EQ(r->seviye, c.seviye) << c.name;
    // Each of the four parsed values is expected in the log at warning level, also when it is only
    // a default such as scene "--" or idx -1.
    EXPECT_TRUE(cap.Contains("mode: " + std::string(EnumName(c.mode)), log::Level::Warning)) << c.name;
    EXPECT_TRUE(cap.Contains("scene: " + c.scene, log::Level::Warning)) << c.name;
    EXPECT_TRUE(cap.Contains("idx: " + std::to_string(c.idx), log::Level::Warning)) << c.name;
    EXPECT_TRUE(cap.Contains("seviye: " + std::string(EnumName(c.seviye)), log::Level::Warning)) << c.name;
  }
}

TEST_F(GameStateTest, MapIsimInfoWritesTheParsedMapOfItsMode) {
  // Parkour starts on a map other than the parsed one, so the write is visible. Speedrun and the
  // mode are set to known values to show that they stay as they are.
  GameState::ParkourMap = ParkourMap::Highline;
  GameState::SpeedrunMap = SpeedrunMap::Go;
  GameState::OyunMode = OyunMode::Surf;
  // The returned value is dropped; this case is about what the call does to GameState.
  GameState::MapIsimInfo("Parkour-survival");
  EXPECT_EQ(GameState::ParkourMap, ParkourMap::Survival);
  EXPECT_EQ(GameState::SpeedrunMap, SpeedrunMap::Go);
  EXPECT_EQ(GameState::OyunMode, OyunMode::Surf);  // the caller sets the mode from the result
}

TEST_F(GameStateTest, NamesWithoutADashDoNotParse) {
  // The first two are what the name builder gives for those modes, so a correct server name of a
  // mode without maps does not parse back. A caller has to handle the empty result.
  for (const char* name : {"Showcase", "Competitive", ""}) {
    log::Capture cap;
    EXPECT_FALSE(GameState::MapIsimInfo(name).has_value()) << name;
    EXPECT_TRUE(cap.Contains("mapisim taninanamadi")) << name;
  }
}

TEST_F(GameStateTest, MapIsimInfoRaisesTheArgumentErrorForANonMember) {
  GameState::ParkourMap = ParkourMap::Arena;
  // In order: an unknown map, nothing after the dash, a member with a trailing digit, an unknown
  // difficulty, and a Casual name with no difficulty at all. An unknown Casual map with a valid
  // difficulty does not throw; it gives idx -1.
  for (const char* name : {"Parkour-Nowhere", "Speedrun-", "Infinite-Lava2", "Casual-Harbor-Hard", "Casual-Harbor"}) {
    EXPECT_THROW(GameState::MapIsimInfo(name), std::invalid_argument) << name;
  }
  // A parse that throws leaves the earlier selection alone.
  EXPECT_EQ(GameState::ParkourMap, ParkourMap::Arena);
}

// Parsing the name built for a map gives back the same mode and map, for every map.
TEST_F(GameStateTest, EveryMapRoundTripsThroughItsServerName) {
  // Walks the enum by number from 0 to the count, so it relies on the members being numbered
  // without gaps.
  for (int i = 0; i < EnumCount<ParkourMap>(); ++i) {
    const auto map = static_cast<ParkourMap>(i);
    const std::string name = GameState::GetServerMapIsim("Parkour", EnumName(map), 0, OyunSeviye::Unset);
    // Selects a different map first, otherwise the check below could pass without MapIsimInfo
    // writing anything. Highline is the usual other map; when Highline itself is tested, Infinity
    // takes its place.
    GameState::ParkourMap = ParkourMap::Highline == map ? ParkourMap::Infinity : ParkourMap::Highline;
    const auto r = GameState::MapIsimInfo(name);
    ASSERT_TRUE(r) << name;
    EXPECT_EQ(r->mode, OyunMode::Parkour);
    EXPECT_EQ(GameState::ParkourMap, map) << name;
    // at() throws for a map without an entry, so an enum member missing from the scene table fails
    // here too.
    EXPECT_EQ(r->scene, GameState::ParkourSceneNames.at(map));
  }
  for (int i = 0; i < EnumCount<InfiniteMap>(); ++i) {
    const auto map = static_cast<InfiniteMap>(i);
    const std::string name = GameState::GetServerMapIsim("Infinite", EnumName(map), 0, OyunSeviye::Unset);
    // Same precaution as for Parkour: the selection starts on a map other than the one about to be
    // parsed.
    GameState::InfiniteMap = InfiniteMap::Columns == map ? InfiniteMap::Helena : InfiniteMap::Columns;
    const auto r = GameState::MapIsimInfo(name);
    ASSERT_TRUE(r) << name;
    EXPECT_EQ(r->mode, OyunMode::Infinite);
    EXPECT_EQ(GameState::InfiniteMap, map) << name;
    EXPECT_EQ(r->scene, GameState::InfiniteSceneNames.at(map));
  }
  for (int i = 0; i < EnumCount<SpeedrunMap>(); ++i) {
    const auto map = static_cast<SpeedrunMap>(i);
    const std::string name = GameState::GetServerMapIsim("Speedrun", EnumName(map), 0, OyunSeviye::Unset);
    // Again a different map first, with Mood standing in when Careful is the one tested.
    GameState::SpeedrunMap = SpeedrunMap::Careful == map ? SpeedrunMap::Mood : SpeedrunMap::Careful;
    const auto r = GameState::MapIsimInfo(name);
    ASSERT_TRUE(r) << name;
    EXPECT_EQ(r->mode, OyunMode::Speedrun);
    EXPECT_EQ(GameState::SpeedrunMap, map) << name;
    EXPECT_EQ(r->scene, GameState::SpeedrunSceneNames.at(map));
  }
  for (int idx = 0; idx < static_cast<int>(Casual().size()); ++idx) {
    for (OyunSeviye s : {OyunSeviye::Easy, OyunSeviye::Normal}) {
      // Casual takes its map from the index, so the map word stays empty.
      const std::string name = GameState::GetServerMapIsim("Casual", "", idx, s);
      const auto r = GameState::MapIsimInfo(name);
      ASSERT_TRUE(r) << name;
      EXPECT_EQ(r->mode, OyunMode::Casual);
      // Getting the same index back depends on the names in the list being unique; with two equal
      // names the text could not tell their indices apart.
      EXPECT_EQ(r->idx, idx) << name;
      EXPECT_EQ(r->seviye, s) << name;
    }
  }
  for (int idx = 0; idx < static_cast<int>(Surf().size()); ++idx) {
    // Surf names carry no difficulty, so only the mode and the index are compared after parsing.
    const std::string name = GameState::GetServerMapIsim("Surf", "", idx, OyunSeviye::Unset);
    const auto r = GameState::MapIsimInfo(name);
    ASSERT_TRUE(r) << name;
    EXPECT_EQ(r->mode, OyunMode::Surf);
    EXPECT_EQ(r->idx, idx) << name;
  }
}

TEST_F(GameStateTest, GetServerMapIsimTakesExactNamesOnly) {
  // Competitive has no map part: neither the odd map word nor index 99 is an error there.
  EXPECT_EQ(GameState::GetServerMapIsim("Competitive", "anything", 99, OyunSeviye::Easy), "Competitive");
  // Building is stricter than parsing. MapIsimInfo accepts "Parkour-survival", but here both the
  // mode and the map must be spelled exactly as the enum names them.
  EXPECT_THROW(GameState::GetServerMapIsim("parkour", "Survival", 0, OyunSeviye::Unset), std::invalid_argument);
  EXPECT_THROW(GameState::GetServerMapIsim("Parkour", "survival", 0, OyunSeviye::Unset), std::invalid_argument);
  EXPECT_THROW(GameState::GetServerMapIsim("Speedrun", "", 0, OyunSeviye::Unset), std::invalid_argument);
  EXPECT_THROW(GameState::GetServerMapIsim("Arcade", "", 0, OyunSeviye::Unset), std::invalid_argument);
  EXPECT_THROW(GameState::GetServerMapIsim("Surf", "", 1000, OyunSeviye::Unset), std::out_of_range);
}

TEST_F(GameStateTest, DeathRunsAreTheMarkedParkourMapsInParkourMode) {
  // Written out by hand, independent of the code under test. A new death run map has to be added
  // here as well.
  const std::set<ParkourMap> deathRuns = {ParkourMap::Eztrap, ParkourMap::Arena,    ParkourMap::Skyscraper,
                                          ParkourMap::Danger, ParkourMap::Square,   ParkourMap::DontFall,
                                          ParkourMap::Magma,  ParkourMap::Pool,     ParkourMap::Survival};
  // Every mode is paired with every Parkour map. The Parkour selection keeps its value in other
  // modes, so a map from the set must not count as a death run there.
  for (int m = 0; m < EnumCount<OyunMode>(); ++m) {
    GameState::OyunMode = static_cast<OyunMode>(m);
    for (int i = 0; i < EnumCount<ParkourMap>(); ++i) {
      GameState::ParkourMap = static_cast<ParkourMap>(i);
      const bool expected = GameState::OyunMode == OyunMode::Parkour && deathRuns.count(GameState::ParkourMap) > 0;
      EXPECT_EQ(GameState::isDeathrun(), expected) << EnumName(GameState::OyunMode) << " " << EnumName(GameState::ParkourMap);
    }
  }
  GameState::OyunMode = OyunMode::Parkour;
  // Also covered by the loop above; named here so that these two show up by themselves if they are
  // ever marked.
  for (ParkourMap notOne : {ParkourMap::TrapTest, ParkourMap::Edge}) {
    GameState::ParkourMap = notOne;
    EXPECT_FALSE(GameState::isDeathrun());
  }
}

TEST_F(GameStateTest, SurfAnimationAndPhysicsFollowTheModeOrTheLevel) {
  const struct {
    OyunMode mode;
    // The first two are the level's own flags, the last two the expected answers. Each answer is
    // true in Surf mode or when its own flag is set: Parkour with only levelAnim set gives
    // animation but no physics.
    bool levelAnim, levelFizik, anim, fizik;
  } cases[] = {
      {OyunMode::Surf, false, false, true, true},
      {OyunMode::Parkour, false, false, false, false},
      {OyunMode::Parkour, true, false, true, false},
      {OyunMode::Casual, false, true, false, true},
  };
  for (const auto& c : cases) {
    GameState::OyunMode = c.mode;
    GameState::b_SurfModeAnim = c.levelAnim;
    GameState::b_SurfModeFizik = c.levelFizik;
    EXPECT_EQ(GameState::SurfModeAnim(), c.anim);
    EXPECT_EQ(GameState::SurfModeFizik(), c.fizik);
  }
}

TEST_F(GameStateTest, SceneOfEachSelection) {
  // One map is chosen for each of the three modes that have their own scenes per map. The other
  // modes are expected to give a fixed scene, shared by Casual and Competitive.
  GameState::ParkourMap = ParkourMap::Safebounce;
  GameState::InfiniteMap = InfiniteMap::Helena;
  GameState::SpeedrunMap = SpeedrunMap::SpeedTrip;
  const std::pair<OyunMode, std::string> cases[] = {
      {OyunMode::Casual, "gameCasualCompetitive"}, {OyunMode::Competitive, "gameCasualCompetitive"},
      {OyunMode::Surf, "gameSurf"},                {OyunMode::Showcase, "gameShowcase"},
      {OyunMode::Parkour, "gameOperationSafebounce"}, {OyunMode::Infinite, "infiniteHelena"},
      {OyunMode::Speedrun, "game1peedTrip"},
  };
  for (const auto& [mode, scene] : cases) {
    GameState::OyunMode = mode;
    EXPECT_EQ(GameState::SelectionSceneName(), scene) << EnumName(mode);
  }
}

TEST_F(GameStateTest, ParseEnumIgnoresCaseAndRefusesNonMembers) {
  EXPECT_EQ(GameState::ParseEnum<ParkourMap>("dontfall"), ParkourMap::DontFall);
  EXPECT_EQ(GameState::ParseEnum<OyunSeviye>("EASY"), OyunSeviye::Easy);
  EXPECT_EQ(GameState::ParseEnum<ControlTypes>("standart"), ControlTypes::Standart);
  // Only whole names count: an empty text, a prefix, a trailing space and a trailing digit are all
  // refused.
  for (const char* bad : {"", "Surviv", "Survival ", "Survival2"})
    EXPECT_THROW(GameState::ParseEnum<ParkourMap>(bad), std::invalid_argument) << '"' << bad << '"';
}

// Values are stored as integers (control scheme, case kind), so each member keeps its number.
TEST(GameStateEnums, MembersKeepTheirStoredNumbers) {
  // Inserting a member in the middle of an enum would shift all numbers after it, and values
  // stored earlier would then mean something else. The checks near the end of an enum catch such a
  // shift.
  EXPECT_EQ(static_cast<int>(ParkourMap::TrapTest), 13);
  EXPECT_EQ(static_cast<int>(ParkourMap::Survival), 20);
  EXPECT_EQ(static_cast<int>(ParkourMap::SurfThrone), 36);
  EXPECT_EQ(static_cast<int>(SpeedrunMap::Go), 12);
  EXPECT_EQ(static_cast<int>(SpeedrunMap::HyperCasual), 17);
  EXPECT_EQ(static_cast<int>(InfiniteMap::Lava), 3);
  EXPECT_EQ(static_cast<int>(ControlTypes::Standart), 4);
  EXPECT_EQ(static_cast<int>(ControlTypes::Analog), 6);
  EXPECT_EQ(static_cast<int>(KutuCesidi::Booster), 3);
  EXPECT_EQ(static_cast<int>(OyunMode::Speedrun), 6);
  EXPECT_EQ(static_cast<int>(OyunSeviye::Unset), 2);
  // The member names matter as well as the numbers, because EnumName supplies the map and
  // difficulty words of server map names.
  EXPECT_EQ(EnumName(ParkourMap::Survival), "Survival");
  EXPECT_EQ(EnumName(ParkourMap::SurfThrone), "SurfThrone");
  EXPECT_EQ(EnumName(SpeedrunMap::HyperCasual), "HyperCasual");
  EXPECT_EQ(EnumName(ControlTypes::Analog), "Analog");
  EXPECT_EQ(EnumName(KutuCesidi::Booster), "Booster");
}

TEST(GameStatePlatform, NotAnIphoneAndNoOfferWall) {
  log::Capture cap;
  EXPECT_FALSE(GameState::iOS());
  EXPECT_TRUE(cap.Contains("iOS false"));
  // Setting the flag has no effect on the answer here: the getter still gives false and logs a
  // warning about the check.
  GameState::SetMorvikInstalled(true);
  EXPECT_FALSE(GameState::MorvikInstalled());
  EXPECT_TRUE(cap.Contains("WebOfferWall.ready olmadan kontrol yapildi", log::Level::Warning));
}

}  // namespace
