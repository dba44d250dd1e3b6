// The level's minimap (one snapshot over the player, the stored switch, Infinite maps) and the game
// services (offline, the local development account, the sign-in callback and the device id).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "persistence/prefs.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/services.h"
#include "session/game_center_manager.h"
#include "session/local_game_services.h"
#include "session/minimap_manager.h"
#include "session_fixture.h"
#include "state/game_state.h"

using namespace vn;
using vn::testing::SessionEngineTest;

namespace {

// Loads small JSON scenes into a real engine and checks what the minimap manager and the
// game-service manager do when they start and when they are called later. A test first sets what
// the start reads (the mode, the stored minimap switch, the account), then loads the scene, then
// runs frames so that the start happens. Mode, preferences, current services, backup hook and
// environment are global to the process, so the fixtures put most of them back. Log captures are
// opened before the step whose messages they check.
constexpr const char* kMinimapHud = R"({ "objects": [
  { "name": "Player", "position": [12, 3, -7], "euler": [0, 30, 0] },
  { "name": "MinimapRig", "position": [0, 0, 0], "children": [
      { "name": "Camera", "components": [ { "type": "Camera" } ] } ] },
  { "name": "HudCamera", "components": [ { "type": "Camera" } ] },
  { "name": "Hud", "children": [
      { "name": "Minimap" }, { "name": "MinimapHud" }, { "name": "MinimapToggle" } ] },
  { "name": "Minimap", "components": [ { "type": "MinimapManager", "go_Player": "Player",
      "go_MinimapPlane": "MinimapRig", "cam_Minimap": "MinimapRig/Camera", "cam_MinimapHud": "HudCamera",
      "go_pnlMinimap": "Hud/Minimap", "go_pnlMinimapHud": "Hud/MinimapHud",
      "go_btnToggleMinimap": "Hud/MinimapToggle" } ] }
] })";

class MinimapTest : public SessionEngineTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, so the mode saved here is the one it leaves behind; TearDown()
    // restores it before the base clears up.
    SessionEngineTest::SetUp();
    savedMode = GameState::OyunMode;
  }
  void TearDown() override {
    GameState::OyunMode = savedMode;
    SessionEngineTest::TearDown();
  }
  // Loads the scene and fetches the manager's objects through its own references, so a broken
  // reference in the JSON shows up as a null pointer. It returns a value, which rules out
  // ASSERT_*, so callers check the result themselves.
  MinimapManager* Load() {
    EXPECT_NE(engine.scenes().LoadSceneFromJson("testMinimapHud", kMinimapHud, LoadSceneMode::Single), nullptr);
    auto* m = engine.FindObjectOfType<MinimapManager>();
    if (m) {
      camera = m->cam_Minimap.get();
      hud = m->go_pnlMinimapHud.get();
      panel = m->go_pnlMinimap.get();
      button = m->go_btnToggleMinimap.get();
    }
    return m;
  }
  OyunMode savedMode{};
  // These four point into the scene of the last Load() and are null before it. A second Load()
  // sets them again, so a test can go on using them after a reload.
  Camera* camera = nullptr;
  GameObject* hud = nullptr;
  GameObject* panel = nullptr;
  GameObject* button = nullptr;
};

TEST_F(MinimapTest, SnapshotIsTakenOnceOverThePlayerAndNeverFollowsLater) {
  GameState::OyunMode = OyunMode::Casual;
  MinimapManager* m = Load();
  ASSERT_NE(m, nullptr);
  ASSERT_NE(camera, nullptr);
  Frames(3);
  EXPECT_EQ(MinimapManager::i.get(), m);
  // The camera's object ends up switched off after its one request, and the count below must stay
  // at 1 for the rest of the test.
  EXPECT_FALSE(camera->gameObject().activeSelf());
  EXPECT_EQ(camera->renderRequests(), 1);
  const Transform& rig = engine.Find("MinimapRig")->transform();
  EXPECT_NEAR(rig.position().x, 12.f, 1e-4f);
  EXPECT_NEAR(rig.position().y, 3.f + MinimapManager::kSnapshotHeight, 1e-4f);
  EXPECT_NEAR(rig.position().z, -7.f, 1e-4f);
  // The rig faces the player's way turned by half a circle: 30 + 180 = 210 degrees.
  EXPECT_NEAR(rig.yaw(), 210.f, 1e-3f);
  // The HUD camera is not the one that takes the picture.
  EXPECT_EQ(m->cam_MinimapHud->renderRequests(), 0);

  // The map does not change under the picture: running on moves neither rig nor picture.
  engine.Find("Player")->transform().SetPosition(Vec3(-40.f, 3.f, 55.f));
  // The player is now at (-40, 3, 55). A rig that followed would leave x 12 and z -7 within these
  // frames, and a repeated picture would raise the count above 1.
  Frames(20);
  EXPECT_EQ(camera->renderRequests(), 1);
  EXPECT_NEAR(rig.position().x, 12.f, 1e-4f);
  EXPECT_NEAR(rig.position().z, -7.f, 1e-4f);
}

// One start-up case: the mode and the stored "disabled" switch go in, and the three visibility
// flags are what must hold after the start.
struct MinimapStart {
  OyunMode mode;
  bool storedOff;
  // Kept apart because the switch hides the HUD alone: with the minimap stored as off on a Surf
  // map, the panel and the button still show, so the player can turn it on again.
  bool hudShown, panelShown, buttonShown;
};

class MinimapStartTest : public MinimapTest, public ::testing::WithParamInterface<MinimapStart> {};

TEST_P(MinimapStartTest, HudFollowsTheStoredSwitchExceptOnInfiniteMaps) {
  const MinimapStart& c = GetParam();
  GameState::OyunMode = c.mode;
  // Must be stored before Load(), since the manager picks the HUD's state from it when it starts.
  Prefs::SetIsMinimapDisabled(c.storedOff);
  ASSERT_NE(Load(), nullptr);
  Frames(3);
  EXPECT_EQ(hud->activeSelf(), c.hudShown);
  EXPECT_EQ(panel->activeSelf(), c.panelShown);
  EXPECT_EQ(button->activeSelf(), c.buttonShown);
  // Starting never rewrites the player's choice.
  EXPECT_EQ(Prefs::IsMinimapDisabled(), c.storedOff);
  // Infinite maps still get their (unused) snapshot; only the HUD is off.
  EXPECT_EQ(camera->renderRequests(), 1);
}

// Casual and Surf cover the switch in both positions. Infinite is listed with both too, because
// there everything is hidden whatever is stored.
INSTANTIATE_TEST_SUITE_P(Cases, MinimapStartTest,
                         ::testing::Values(MinimapStart{OyunMode::Casual, false, true, true, true},
                                           MinimapStart{OyunMode::Surf, true, false, true, true},
                                           MinimapStart{OyunMode::Infinite, false, false, false, false},
                                           MinimapStart{OyunMode::Infinite, true, false, false, false}));

TEST_F(MinimapTest, SwitchAndSettingsFlipTheHudAndStoreTheChoice) {
  GameState::OyunMode = OyunMode::Parkour;
  // Starts from "off", so the first click has to turn the map on. The preference holds the
  // negative: a visible HUD goes with IsMinimapDisabled() being false.
  Prefs::SetIsMinimapDisabled(true);
  MinimapManager* m = Load();
  ASSERT_NE(m, nullptr);
  Frames(2);
  ASSERT_FALSE(hud->activeSelf());

  m->On_MinimapToggle_Click();
  EXPECT_TRUE(hud->activeSelf());
  EXPECT_FALSE(Prefs::IsMinimapDisabled());
  m->On_MinimapToggle_Click();
  EXPECT_FALSE(hud->activeSelf());
  EXPECT_TRUE(Prefs::IsMinimapDisabled());

  // Sets the state outright where the click flips it: true shows the HUD and stores "not
  // disabled", false does the reverse. Both ways in have to keep HUD and preference in step.
  m->SetMinimapStatus(true);
  EXPECT_TRUE(hud->activeSelf());
  EXPECT_FALSE(Prefs::IsMinimapDisabled());
  m->SetMinimapStatus(false);
  EXPECT_FALSE(hud->activeSelf());
  EXPECT_TRUE(Prefs::IsMinimapDisabled());
  // The choice outlives the level.
  Load();
  // Load() has pointed hud at the new scene's object, so the check below reads the fresh level and
  // not the old one.
  Frames(2);
  EXPECT_FALSE(hud->activeSelf());
}

// ---------------------------------------------------------------- game services

class GameServicesTest : public SessionEngineTest {
 protected:
  void SetUp() override {
    SessionEngineTest::SetUp();
    // With nothing installed, Current() gives the offline services, so each test starts signed out
    // and installs an account itself if it needs one.
    GameServices::Install(nullptr);
    // The hook captures this fixture, so TearDown() has to clear it; left in place, it would write
    // to a destroyed object in a later test.
    GameCenterManager::sendSaveData = [this] { ++backups; };
  }
  void TearDown() override {
    GameServices::Install(nullptr);
    GameCenterManager::sendSaveData = nullptr;
    unsetenv("VELONAUT_SIGN_IN");
    SessionEngineTest::TearDown();
  }
  GameCenterManager* LoadManager() {
    EXPECT_NE(engine.scenes().LoadSceneFromJson(
                  "testGameCenter", R"({ "objects": [ { "name": "GC", "components": [ { "type": "GameCenterManager" } ] } ] })",
                  LoadSceneMode::Single),
              nullptr);
    return engine.FindObjectOfType<GameCenterManager>();
  }
  // How often a save backup was asked for, counted by the hook set in SetUp().
  int backups = 0;
};

TEST_F(GameServicesTest, OfflineIsNeverSignedInAndSendsNoBackup) {
  EXPECT_NE(dynamic_cast<OfflineGameServices*>(&GameServices::Current()), nullptr);
  // Opened before the scene loads, because the start and the failed sign-in are logged in the
  // frames right after it.
  log::Capture cap;
  ASSERT_NE(LoadManager(), nullptr);
  Frames(3);
  EXPECT_TRUE(cap.Contains("++ GameCenterManager START"));
  EXPECT_TRUE(cap.Contains("-- GameCenterManager START"));
  EXPECT_TRUE(cap.Contains("GameCenterManager: Failed to authenticate"));
  EXPECT_FALSE(cap.Contains("Authenticated, checking achievements"));
  EXPECT_EQ(backups, 0);
  EXPECT_FALSE(GameServices::Current().IsSignedIn());
  EXPECT_EQ(GameServices::Current().LocalUserId(), "");
  // With no account, scores and achievements are turned down with false, so a caller can tell that
  // nothing was recorded.
  EXPECT_FALSE(GameCenterManager::ReportScore("casual", 100));
  EXPECT_FALSE(GameCenterManager::UnlockAchievement("first_finish"));
}

TEST_F(GameServicesTest, LocalAccountSignsInWithTheGivenIdAndQueuesOneBackup) {
  // Has to come before LoadManager(): the manager signs in when it starts, and by then the account
  // must be installed.
  ASSERT_TRUE(UseLocalGameServices("dev-player-7"));
  EXPECT_TRUE(GameServices::Current().IsSignedIn());
  EXPECT_EQ(GameServices::Current().LocalUserId(), "dev-player-7");

  log::Capture cap;
  GameCenterManager* gc = LoadManager();
  ASSERT_NE(gc, nullptr);
  Frames(3);
  EXPECT_TRUE(cap.Contains("GameCenterManager: Authenticated, checking achievements"));
  EXPECT_TRUE(cap.Contains("dev-player-7"));
  // The sign-in at the start queued one backup. From here the count goes 1, still 1 right after
  // the callback, 2 after one more frame, and stays 2 once the hook is gone.
  EXPECT_EQ(backups, 1);

  // The callback itself does no work: the backup waits for the main thread's next drain.
  gc->ProcessAuthentication(true);
  EXPECT_EQ(backups, 1);
  Frames(1);
  EXPECT_EQ(backups, 2);

  // Without a main-menu session nothing is sent, and nothing breaks.
  GameCenterManager::sendSaveData = nullptr;
  gc->ProcessAuthentication(true);
  Frames(1);
  EXPECT_EQ(backups, 2);
}

TEST_F(GameServicesTest, AFailedSignInCallbackSendsNothing) {
  ASSERT_TRUE(UseLocalGameServices("dev-player-7"));
  GameCenterManager* gc = LoadManager();
  ASSERT_NE(gc, nullptr);
  Frames(2);
  // The successful sign-in at the start has already sent a backup, so the failed callback is
  // measured against this count and not against 0.
  const int before = backups;
  log::Capture cap;
  gc->ProcessAuthentication(false);
  Frames(2);
  EXPECT_EQ(backups, before);
  EXPECT_TRUE(cap.Contains("GameCenterManager: Failed to authenticate"));
  EXPECT_EQ(GameServices::Current().LocalUserId(), "dev-player-7");
}

TEST_F(GameServicesTest, ABadAccountIdIsLoggedAndChangesNothing) {
  // Besides the empty one, these ids hold a space, hold a tab, or run to 65 characters. Each gets
  // a capture of its own, so an earlier refusal's message cannot pass for this one's.
  for (const char* bad : {"", "two words", "tab\there", "0123456789012345678901234567890123456789012345678901234567890123X"}) {
    log::Capture cap;
    EXPECT_FALSE(UseLocalGameServices(bad)) << bad;
    EXPECT_TRUE(cap.Contains("is no account id", log::Level::Error)) << bad;
    EXPECT_FALSE(GameServices::Current().IsSignedIn()) << bad;
  }
  // A refused id must not sign out the account already in use: "keeper" stays current after "no
  // good" is turned down.
  ASSERT_TRUE(UseLocalGameServices("keeper"));
  EXPECT_FALSE(UseLocalGameServices("no good"));
  EXPECT_EQ(GameServices::Current().LocalUserId(), "keeper");
}

TEST_F(GameServicesTest, TheEnvironmentSettingSignsIn) {
  EXPECT_FALSE(UseLocalGameServicesFromSetting());
  EXPECT_FALSE(GameServices::Current().IsSignedIn());
  // The last argument, 1, overwrites a value that is already there. TearDown() unsets the
  // variable, as the environment outlives the test.
  setenv("VELONAUT_SIGN_IN", "from-setting", 1);
  EXPECT_TRUE(UseLocalGameServicesFromSetting());
  EXPECT_EQ(GameServices::Current().LocalUserId(), "from-setting");
}

struct DeviceIdCase {
  const char* account;  // nullptr: offline
  bool usesAccount;
};

class DeviceIdTest : public GameServicesTest, public ::testing::WithParamInterface<DeviceIdCase> {};

// The limit is tried from both sides: "abcdef" has six characters and becomes the device id,
// "abcde" has five and does not. Offline there is no account to compare with, so that case checks
// just that an id exists.
TEST_P(DeviceIdTest, UsesTheSignedInIdOnlyFromSixCharacters) {
  const DeviceIdCase& c = GetParam();
  if (c.account) ASSERT_TRUE(UseLocalGameServices(c.account));
  const std::string id = Prefs::DeviceID();
  EXPECT_FALSE(id.empty());
  if (c.usesAccount)
    EXPECT_EQ(id, c.account);
  else if (c.account)
    EXPECT_NE(id, c.account);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceIdTest,
                         ::testing::Values(DeviceIdCase{"abcdef", true}, DeviceIdCase{"dev-player-7", true},
                                           DeviceIdCase{"abcde", false}, DeviceIdCase{nullptr, false}));

TEST_F(GameServicesTest, LocalLeaderboardsKeepTheBestAndAchievementsUnlockOnce) {
  ASSERT_TRUE(UseLocalGameServices("dev-player-7"));
  LocalGameServices* local = CurrentLocalGameServices();
  ASSERT_NE(local, nullptr);
  EXPECT_FALSE(local->BestScore("surf").has_value());
  // The surf board is sent 900, 400 and 1200, and its best reads 900 after the first two and 1200
  // after the third. The lower score is still accepted with true, and casual keeps its own best of
  // 50.
  EXPECT_TRUE(GameCenterManager::ReportScore("surf", 900));
  EXPECT_TRUE(GameCenterManager::ReportScore("surf", 400));
  EXPECT_TRUE(GameCenterManager::ReportScore("casual", 50));
  EXPECT_EQ(local->BestScore("surf"), 900);
  EXPECT_EQ(local->BestScore("casual"), 50);
  EXPECT_TRUE(GameCenterManager::ReportScore("surf", 1200));
  EXPECT_EQ(local->BestScore("surf"), 1200);

  // Unlocking twice succeeds both times, so callers need not remember what is unlocked; the set
  // still holds one entry.
  EXPECT_TRUE(GameCenterManager::UnlockAchievement("first_finish"));
  EXPECT_TRUE(GameCenterManager::UnlockAchievement("first_finish"));
  EXPECT_TRUE(local->IsAchievementUnlocked("first_finish"));
  EXPECT_FALSE(local->IsAchievementUnlocked("hundred_runs"));
  EXPECT_EQ(local->achievements().size(), 1u);

  // An account that never signed in records nothing.
  LocalGameServices signedOut("");
  EXPECT_FALSE(signedOut.IsSignedIn());
  EXPECT_EQ(signedOut.LocalUserId(), "");
  EXPECT_FALSE(signedOut.ReportScore("surf", 5));
  EXPECT_FALSE(signedOut.BestScore("surf").has_value());
  EXPECT_FALSE(signedOut.UnlockAchievement("first_finish"));
}

}  // namespace
