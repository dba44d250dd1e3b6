// The scoreboard's buttons in a running level: retries go through the live mode manager, the menu
// and random buttons leave for their scene a moment later, and the random pick covers every mode
// within its ranges.
#include <gtest/gtest.h>

#include <set>

#include "movement/buton_manager.h"
#include "run_fixture.h"

namespace vn::testing {
namespace {

// Presses the scoreboard's buttons in a level running in a real engine and checks the global run
// state, the starts counted by the mode manager, and the scenes that get loaded. A retry acts
// within the call, while leaving the level first names its target scene and loads it in a later
// frame. The fixture writes the menu scene before any level opens and puts the shared GameState
// fields back afterwards. The random pick is also tested without an engine, straight on GameState.
constexpr const char* kMainMenu = R"({ "objects": [ { "name": "MenuRoot" } ] })";

class InLevelButtonsTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    // The menu button and the back key load this scene by name, so it has to be in the scenes
    // folder before either is used.
    Write("mainmenu", kMainMenu);
  }
  void TearDown() override {
    GameState::scoreBoardRewarded = false;
    GameState::ScoreboardRandom = false;
    GameState::mapIdx = 12;
    GameState::randomMap = false;
    GameState::OyunSeviye = OyunSeviye::Normal;
    GameState::InfiniteMap = InfiniteMap::Lava;
    GameState::SpeedrunMap = SpeedrunMap::Go;
    RunTest::TearDown();
  }
  // Opens the level before adding the buttons, which are created in that level's engine, then runs
  // one frame so the new component has started. Calling it again gives a later case a new level.
  void Buttons() {
    Level();
    buttons = engine->CreateObject("Buttons")->AddComponent<ButonManager>();
    Frames(1);
  }
  ButonManager* buttons = nullptr;
};

TEST_F(InLevelButtonsTest, TryAgainClearsTheRunFlagsAndRestartsThroughTheModeManager) {
  Buttons();
  // Read after Buttons(), because opening the level has already started one run; the retry must
  // add exactly one to that.
  const int starts = mode->starts;
  GameState::scoreBoardRewarded = true;
  GameState::b_levelTamamlandi = true;
  buttons->OnTryAgain();
  EXPECT_FALSE(GameState::scoreBoardRewarded);
  EXPECT_FALSE(GameState::b_levelTamamlandi);
  EXPECT_EQ(mode->starts, starts + 1);
  EXPECT_TRUE(GameState::gameStarted);
}

TEST_F(InLevelButtonsTest, RewardedRetryKeepsTheRewardFlag) {
  Buttons();
  const int starts = mode->starts;
  buttons->OnRewardedButton();
  EXPECT_TRUE(GameState::scoreBoardRewarded);
  EXPECT_EQ(mode->starts, starts + 1);
}

TEST_F(InLevelButtonsTest, RetryWithoutModeManagerDoesNothing) {
  Buttons();
  GameState::GameManager = nullptr;
  // Set so that its clearing can be seen: without a manager the retry still resets the flag, but
  // the start count stays at the 1 from opening the level.
  GameState::b_levelTamamlandi = true;
  buttons->OnTryAgain();
  EXPECT_FALSE(GameState::b_levelTamamlandi);
  EXPECT_EQ(mode->starts, 1);
}

TEST_F(InLevelButtonsTest, MainMenuReportsTheExitHidesTheBoardAndLoadsTheMenuLater) {
  Buttons();
  std::string event;
  // The hook writes to a local string, so it is removed right after the press, before that string
  // goes out of scope.
  AnalyticsService::CustomEvent = [&](const std::string& name, const auto&) { event = name; };
  // The board is shown first, or finding it hidden after the press would prove nothing.
  Board().Show(10);
  log::Capture cap;
  buttons->OnMainMenu();
  AnalyticsService::CustomEvent = nullptr;
  EXPECT_EQ(event, "level_exit");
  EXPECT_EQ(buttons->targetScene, "mainmenu");
  EXPECT_TRUE(cap.Contains("加载中..."));
  EXPECT_FALSE(Any("ScoreBoard")->activeSelf());
  // Not in the press's own frame: the loading screen is drawn first.
  EXPECT_EQ(engine->scenes().GetSceneByName("mainmenu"), nullptr);
  // Time for the delayed load. The menu then replaces the level, so the shell "game2" must be
  // gone.
  Frames(2);
  EXPECT_NE(engine->scenes().GetSceneByName("mainmenu"), nullptr);
  EXPECT_EQ(engine->scenes().GetSceneByName("game2"), nullptr);
}

TEST_F(InLevelButtonsTest, BackKeyOnMobileLeavesButNotInTheEditor) {
  struct Case {
    // Of the three pairs, a mobile device outside the editor is the one that leaves; in the editor
    // or on a desktop the same key does nothing.
    bool mobile, editor, leaves;
  } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
  for (const Case& c : cases) {
    Buttons();
    Input& in = Input::Current();
    in.SetPlatform(PlatformInfo{.isMobile = c.mobile, .isEditor = c.editor, .operatingSystem = {}});
    auto script = std::make_shared<ScriptedInput>();
    script->At(0).KeyDown(KeyCode::Escape);
    in.SetSource(script);
    Frames(3);
    EXPECT_EQ(engine->scenes().GetSceneByName("mainmenu") != nullptr, c.leaves)
        << "mobile " << c.mobile << " editor " << c.editor;
    // Input outlives each case's level, so platform and script are reset before the next one sets
    // its own.
    in.SetPlatform(PlatformInfo{});
    in.SetSource(nullptr);
  }
}

TEST_F(InLevelButtonsTest, RandomLoadsTheShellForTheDrawnMap) {
  Write("mainmenu", kMainMenu);
  Buttons();
  log::Capture cap;
  buttons->OnRandomClicked();
  EXPECT_TRUE(GameState::ScoreboardRandom);
  // The target is the shell whatever map was drawn: the pick itself is left in GameState, where
  // the level reads it.
  EXPECT_EQ(buttons->targetScene, "game2");
  EXPECT_TRUE(cap.Contains("Loading, please wait."));
  EXPECT_FALSE(Any("ScoreBoard")->activeSelf());
}

// The ranges of the random pick, over many seeded draws: every mode comes up, each with its own
// fields in range, and a Casual pick never leaves the difficulty unset.
TEST(RandomMapPick, EveryModeWithinItsRanges) {
  // A fixed seed gives the same draws on each run, so the counts at the end cannot fail by chance.
  Random::InitState(4242);
  std::set<OyunMode> modes;
  std::set<int> casualMaps;
  std::set<ParkourMap> parkour;
  for (int n = 0; n < 4000; ++n) {
    // Starting values the checks below reject: 99 is neither in 0 to 16 nor -1. A branch that
    // forgets to write its field is caught, even if the draw before it had written a good value.
    GameState::mapIdx = 99;
    GameState::randomMap = true;
    GameState::OyunSeviye = OyunSeviye::Unset;
    ButonManager::PickRandomMap();
    const OyunMode m = GameState::OyunMode;
    modes.insert(m);
    switch (m) {
      case OyunMode::Casual:
        EXPECT_NE(GameState::OyunSeviye, OyunSeviye::Unset);
        EXPECT_FALSE(GameState::randomMap);
        EXPECT_GE(GameState::mapIdx, 0);
        EXPECT_LE(GameState::mapIdx, 16);
        casualMaps.insert(GameState::mapIdx);
        break;
      case OyunMode::Surf:
        // -1 leaves the choice open; the Surf manager draws the map itself when the level starts.
        EXPECT_EQ(GameState::mapIdx, -1);
        EXPECT_FALSE(GameState::randomMap);
        break;
      case OyunMode::Parkour:
        parkour.insert(GameState::ParkourMap);
        break;
      case OyunMode::Infinite:
        EXPECT_LT(static_cast<int>(GameState::InfiniteMap), 4);
        break;
      case OyunMode::Speedrun:
        EXPECT_LT(static_cast<int>(GameState::SpeedrunMap), 18);
        break;
      default:
        ADD_FAILURE() << "mode " << EnumName(m);
    }
  }
  // Five modes, and casual indices 0 to 16, which makes 17. Fewer would mean a value the pick can
  // never reach.
  EXPECT_EQ(modes.size(), 5u);
  EXPECT_EQ(casualMaps.size(), 17u);
  EXPECT_EQ(parkour.size(), EnumNames<ParkourMap>::names.size());
  // No fixture clears up after this test, so it sets the shared fields back itself.
  GameState::OyunMode = OyunMode::Casual;
  GameState::ParkourMap = ParkourMap::Survival;
  GameState::mapIdx = 12;
  GameState::randomMap = false;
  GameState::OyunSeviye = OyunSeviye::Normal;
}

}  // namespace
}  // namespace vn::testing
