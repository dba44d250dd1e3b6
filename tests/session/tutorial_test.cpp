// The tutorial map through the engine loop: the shell scene with the run controller loads the
// tutorial map, whose step triggers freeze the player and play the step's video; falls return to
// the step reached last. Also the offer panel, the hint pages and the video player model.
#include <gtest/gtest.h>

#include <cmath>

#include "movement/control_types_manager.h"
#include "platform/video.h"
#include "run_fixture.h"
#include "session/game_manager_helpers.h"
#include "session/game_manager_tutorial.h"
#include "session/tutorial_canvas.h"

namespace vn::testing {
namespace {

// Four steps; the start point of step n is at x = 100 n. Trigger n sits between the starts of
// steps n-1 and n and shows video n; the final trigger is past step 3.
constexpr const char* kTutorialMap = R"({ "objects": [
  { "name": "Start0", "position": [0, 1, -10] },
  { "name": "Start1", "position": [100, 1, 0] },
  { "name": "Start2", "position": [200, 1, 0] },
  { "name": "Start3", "position": [300, 1, 0] },
  { "name": "Clip0", "components": [ { "type": "VideoClip", "clipName": "walk", "length": 4 } ] },
  { "name": "Clip1", "components": [ { "type": "VideoClip", "clipName": "jump", "length": 4 } ] },
  { "name": "Clip2", "components": [ { "type": "VideoClip", "clipName": "strafe", "length": 4 } ] },
  { "name": "Clip3", "components": [ { "type": "VideoClip", "clipName": "surf", "length": 4 } ] },
  { "name": "VideoPanel", "children": [
      { "name": "VideoScreen", "components": [ { "type": "VideoPlayer" } ] },
      { "name": "VideoText", "components": [ { "type": "Text" } ] } ] },
  { "name": "CompletePanel" },
  { "name": "Trigger1", "position": [50, 0, 0],
    "components": [ { "type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4] },
                    { "type": "TutorialCollusion", "TutorialIdx": 1 } ] },
  { "name": "Trigger2", "position": [150, 0, 0],
    "components": [ { "type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4] },
                    { "type": "TutorialCollusion", "TutorialIdx": 2 } ] },
  { "name": "Trigger3", "position": [250, 0, 0],
    "components": [ { "type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4] },
                    { "type": "TutorialCollusion", "TutorialIdx": 3 } ] },
  { "name": "FinalTrigger", "position": [350, 0, 0],
    "components": [ { "type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4] },
                    { "type": "TutorialCollusion", "TutorialIdx": -1 } ] },
  { "name": "Tutorial", "components": [ { "type": "GameManagerTutorial",
      "baslangiclar": ["Start0", "Start1", "Start2", "Start3"],
      "vc": ["Clip0", "Clip1", "Clip2", "Clip3"], "vp": "VideoScreen", "txtVideo": "VideoText",
      "vidContainer": "VideoPanel", "completeContainer": "CompletePanel" } ] }
] })";

// The menu only has to exist as a loadable scene, because the completion test checks for it by
// scene name.
constexpr const char* kMainMenu = R"({ "objects": [ { "name": "MenuRoot" } ] })";

// Runs the tutorial map through a real engine, one engine per test. A test calls TutorialLevel
// first, since Body, Walk and ExpectAtStart use the pointers it fills in.
// LoadedAloneGoesThroughTheShellAndMakesItsSceneActive fills them itself, and the test without a
// run controller leaves them unset and keeps off those helpers.
class TutorialTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    Write("gameTutorial", kTutorialMap);
    Write("mainmenu", kMainMenu);
    // Mode and map are statics that tell the shell which map to bring in, so they must be set
    // before the shell scene is loaded.
    GameState::OyunMode = OyunMode::Parkour;
    GameState::ParkourMap = ParkourMap::Tutorial;
    // The last trigger touched is a static that outlives a test's engine. Left over from an
    // earlier test, it would take part in this test's repeated-touch check.
    TutorialCollusion::LastTrigger = nullptr;
  }
  void TearDown() override {
    TutorialCollusion::LastTrigger = nullptr;
    GameManagerTutorial::i = nullptr;
    RunTest::TearDown();
  }

  // The ASSERT macros need a function returning void, so the results go into the fields engine,
  // player, gm and tut. The player is spawned after the shell is loaded but before any frame runs,
  // so it is already there when the shell starts.
  void TutorialLevel() {
    engine = std::make_unique<Engine>(EngineConfig{.scenesDir = dir.string()});
    ASSERT_NE(engine->scenes().LoadScene("game2"), nullptr);
    sim::PlayerSpec ps;
    // Well clear of the triggers: they are centred on y = 0 and z = 0 with size 4, so they reach
    // only 2 units each way.
    ps.position = Vec3(0.f, 30.f, 30.f);
    player = sim::SpawnPlayer(*engine, ps);
    Frames(3);  // the shell starts, the map goes in, the tutorial manager starts the first run
    gm = GameState::gameManagerSingle.get();
    ASSERT_NE(gm, nullptr);
    ASSERT_NE(GameManagerTutorial::i, nullptr);
    tut = GameManagerTutorial::i.get();
    // Without gravity the player stays where a test puts it, so position checks don't depend on
    // how many frames have run.
    engine->physics().SetGravity(Vec3(0.f));
  }
  Rigidbody& Body() { return *gm->m_playerRigidBody; }
  // The player walks into a trigger and out again (the body moves freely while it walks).
  void Walk(const char* trigger) {
    // One frame inside the box gives the touch, and one frame outside ends it, so the next Walk
    // counts as a new entry. The player ends at (0, 30, 30) and, if the trigger froze it, is still
    // frozen there.
    GameObject* go = engine->Find(trigger);
    ASSERT_NE(go, nullptr) << trigger;
    // An earlier trigger may have left the body kinematic. Tests that walk several times without
    // closing the video depend on this release.
    Body().SetKinematic(false);
    Body().SetVelocity(Vec3(0.f));
    player->transform().SetPosition(go->transform().position());
    Frames(1);
    player->transform().SetPosition(Vec3(0.f, 30.f, 30.f));
    Frames(1);
  }
  // Raises the fall event directly on the registered manager, so no kill zone is needed in the
  // map. Both arguments are null, which the handler has to accept.
  void Fall() {
    ASSERT_TRUE(GameState::GameManager);
    GameState::GameManager->Olay_OyuncuDustu(nullptr, nullptr);
  }
  // The start point of a step, allowing for the random start shift of the run controller.
  void ExpectAtStart(int step) {
    // The shift is allowed on x and z only; height must match to 0.1. Start points lie 100 apart,
    // so step 3 accepts x from 298.4 to 301.6 and can't be mistaken for a neighbour.
    const Vec3 start = engine->Find(("Start" + std::to_string(step)).c_str())->transform().position();
    const Vec3 p = player->transform().position();
    EXPECT_NEAR(p.x, start.x, 1.6f) << "step " << step;
    EXPECT_NEAR(p.y, start.y, 0.1f) << "step " << step;
    EXPECT_NEAR(p.z, start.z, 1.6f) << "step " << step;
  }
  // The screen sits under VideoPanel, which is off while no video is shown. The lookup therefore
  // uses Any, which these tests also use for objects that are switched off.
  VideoPlayer& Video() { return *Any("VideoScreen")->GetComponent<VideoPlayer>(); }

  // Not owned. It points into the loaded map, so it must not be used once the map is unloaded, as
  // happens after OnCloseTutorial.
  GameManagerTutorial* tut = nullptr;
};

// The registered manager must be the tutorial's own and not the shell's run controller, because
// falls and restarts are sent to whatever is registered. The log capture opens before loading so
// that startup errors are caught too.
TEST_F(TutorialTest, StartRegistersAndPlacesPlayerAtFirstStep) {
  log::Capture cap;
  TutorialLevel();
  EXPECT_EQ(GameState::GameManager.get(), tut);
  EXPECT_FALSE(Any("VideoPanel")->activeSelf());
  EXPECT_FALSE(Any("CompletePanel")->activeSelf());
  EXPECT_EQ(tut->idxTutorial, 0);
  ExpectAtStart(0);
  EXPECT_EQ(engine->scenes().GetActiveScene(), engine->scenes().GetSceneByName("gameTutorial"));
  EXPECT_FALSE(cap.Contains("couldn't find global GameManager"));
}

// Loaded on its own (a room join or a link to the tutorial), the tutorial map goes through the
// shipped shell like every other map: it selects itself, the shell brings it in once on top, and
// its own scene is the active one, also after a fall.
TEST_F(TutorialTest, LoadedAloneGoesThroughTheShellAndMakesItsSceneActive) {
  // Overwrites the fixture's game2 with the shipped one, so the test covers the real shell scene,
  // including the player it brings along.
  std::filesystem::copy_file(std::filesystem::path(VELONAUT_SOURCE_DATA_DIR) / "scenes" / "game2.json", dir / "game2.json",
                             std::filesystem::copy_options::overwrite_existing);
  // This flag is static, so it is cleared before loading to keep an earlier test from influencing
  // this one, and cleared again after the frames for the tests that follow.
  GameManagerHelpers::editorFixTried = false;
  // Deliberately the wrong mode and map: the checks for Parkour and Tutorial below can then pass
  // only if the loaded map selects itself.
  GameState::OyunMode = OyunMode::Casual;
  GameState::ParkourMap = ParkourMap::Survival;
  log::Capture cap;
  engine = std::make_unique<Engine>(EngineConfig{.scenesDir = dir.string()});
  ASSERT_NE(engine->scenes().LoadScene("gameTutorial"), nullptr);
  Frames(4);
  GameManagerHelpers::editorFixTried = false;

  EXPECT_EQ(GameState::OyunMode, OyunMode::Parkour);
  EXPECT_EQ(GameState::ParkourMap, ParkourMap::Tutorial);
  // Counts every loaded scene of that name. A lookup by name would not reveal a second copy, which
  // could arise if the shell added the map while the first one was still loaded.
  auto count = [this](std::string_view name) {
    int n = 0;
    for (Scene* s : engine->scenes().LoadedScenes()) n += s->name() == name;
    return n;
  };
  EXPECT_EQ(count("game2"), 1);
  EXPECT_EQ(count("gameTutorial"), 1);
  ASSERT_NE(GameManagerTutorial::i, nullptr);
  tut = GameManagerTutorial::i.get();
  EXPECT_EQ(GameState::GameManager.get(), tut);
  EXPECT_EQ(tut->gameObject().scene()->name(), "gameTutorial");
  EXPECT_EQ(engine->scenes().ActiveSceneName(), "gameTutorial");
  EXPECT_FALSE(cap.Contains("couldn't find global GameManager"));
  gm = GameState::gameManagerSingle.get();
  ASSERT_NE(gm, nullptr);
  ASSERT_TRUE(gm->m_player);
  // No player is spawned by the test here; the shell's own is taken over so that ExpectAtStart can
  // measure it.
  player = gm->m_playerController.get();
  EXPECT_TRUE(GameState::gameStarted);
  ExpectAtStart(0);

  // A fall (the shell's own way back to the step) keeps the map's scene active.
  engine->scenes().SetActiveScene(engine->scenes().GetSceneByName("game2"));
  // game2 was made the active scene just above, so the next check passes only if the fall itself
  // switches back to the map.
  Fall();
  EXPECT_EQ(engine->scenes().ActiveSceneName(), "gameTutorial");
  ExpectAtStart(0);
}

// Follows one step from touch to close. Trigger 2 is touched straight from step 0, so steps need
// not be reached in order.
TEST_F(TutorialTest, TriggerFreezesPlayerAndPlaysStepVideoUntilClosed) {
  TutorialLevel();
  log::Capture cap;
  Walk("Trigger2");
  EXPECT_TRUE(Body().isKinematic);
  EXPECT_EQ(tut->idxTutorial, 2);
  EXPECT_TRUE(Any("VideoPanel")->activeSelf());
  // The caption counts from one while the step index counts from zero: index 2 reads "Tutorial 3"
  // and plays the third clip, "strafe".
  EXPECT_EQ(Any("VideoText")->GetComponent<Text>()->text, "Tutorial 3");
  ASSERT_TRUE(Video().clip);
  EXPECT_EQ(Video().clip->clipName, "strafe");
  EXPECT_TRUE(Video().isPlaying());
  EXPECT_TRUE(cap.Contains("TutorialCollusion OnCollisionEnter 2", log::Level::Warning));

  // Walk has already moved the frozen player out of the box, so x is 0 here. Step 2 starts at x =
  // 200, so a wrong jump to the start point would show clearly.
  const Vec3 frozenAt = player->transform().position();
  tut->OnBtnCloseClicked();
  EXPECT_TRUE(cap.Contains("OnBtnCloseClicked", log::Level::Warning));
  EXPECT_FALSE(Video().isPlaying());
  EXPECT_FALSE(Any("VideoPanel")->activeSelf());
  EXPECT_FALSE(Body().isKinematic);
  // The player goes on from where it froze, not from a start point.
  EXPECT_EQ(player->transform().position().x, frozenAt.x);
}

// The trigger touched last is remembered and ignored when touched again; a fall clears that
// memory. The log line is counted because it is written once for each touch that takes effect.
TEST_F(TutorialTest, SameTriggerActsOnceUntilAFall) {
  TutorialLevel();
  log::Capture cap;
  Walk("Trigger1");
  tut->OnBtnCloseClicked();
  Walk("Trigger1");
  // Still one after two walks, so the second touch was dropped before it could log, freeze the
  // player or open the panel.
  EXPECT_EQ(cap.Count("TutorialCollusion OnCollisionEnter 1"), 1u);
  EXPECT_FALSE(Any("VideoPanel")->activeSelf()) << "the second touch must not reopen the video";
  EXPECT_FALSE(Body().isKinematic);

  Fall();
  Walk("Trigger1");
  EXPECT_EQ(cap.Count("TutorialCollusion OnCollisionEnter 1"), 2u);
  EXPECT_TRUE(Any("VideoPanel")->activeSelf());
}

// Only the latest trigger is remembered, so touching 2 makes 1 work again. The step index follows
// the last trigger, not the highest: after 1, 2, 1 it is back at 1.
TEST_F(TutorialTest, TouchingAnotherTriggerReArmsTheFirst) {
  TutorialLevel();
  log::Capture cap;
  Walk("Trigger1");
  Walk("Trigger2");
  Walk("Trigger1");
  EXPECT_EQ(cap.Count("TutorialCollusion OnCollisionEnter 1"), 2u);
  EXPECT_EQ(tut->idxTutorial, 1);
}

// Step 2 is skipped on purpose: the return point comes from the last trigger touched and not from
// a count of triggers passed.
TEST_F(TutorialTest, FallReturnsToStartOfStepReachedLast) {
  TutorialLevel();
  Walk("Trigger1");
  tut->OnBtnCloseClicked();
  Walk("Trigger3");
  tut->OnBtnCloseClicked();
  // Below the map and 30 units short of Start3, far outside the 1.6 tolerance, so ExpectAtStart
  // can't pass unless the fall moves the player.
  player->transform().SetPosition(Vec3(270.f, -40.f, 5.f));
  Fall();
  ExpectAtStart(3);
  // A new run (the scoreboard's try-again) starts at the same step.
  GameState::GameManager->StartGame();
  ExpectAtStart(3);
  EXPECT_EQ(tut->idxTutorial, 3);
}

// The final trigger carries index -1, which leads to the completion panel instead of a video. The
// player is frozen all the same, but idxTutorial keeps its value, so -1 never becomes a step to
// return to.
TEST_F(TutorialTest, FinalTriggerShowsCompletionAndItsButtonReturnsToMenu) {
  TutorialLevel();
  log::Capture cap;
  Walk("FinalTrigger");
  EXPECT_TRUE(cap.Contains("TutorialComplete", log::Level::Warning));
  EXPECT_TRUE(Any("CompletePanel")->activeSelf());
  EXPECT_FALSE(Any("VideoPanel")->activeSelf());
  EXPECT_TRUE(Body().isKinematic);
  EXPECT_EQ(tut->idxTutorial, 0) << "the final trigger is no step";

  tut->OnCloseTutorial();
  // The scene change is given a frame to take effect. Loading the menu replaces the tutorial map,
  // so tut must not be used from here on.
  Frames(1);
  EXPECT_NE(engine->scenes().GetSceneByName("mainmenu"), nullptr);
  EXPECT_EQ(engine->scenes().GetSceneByName("gameTutorial"), nullptr);
}

// The crate has a collider and a moving body and is placed at the trigger's centre, so it really
// overlaps the box. Only the check for the player can keep the trigger quiet.
TEST_F(TutorialTest, OnlyThePlayerSetsOffATrigger) {
  TutorialLevel();
  log::Capture cap;
  GameObject* crate = engine->CreateObject("Crate");
  auto* cl = crate->AddComponent<SphereCollider>();
  cl->radius = 0.5f;
  auto* body = crate->AddComponent<Rigidbody>();
  // Keeps the crate inside the box for both frames.
  body->useGravity = false;
  crate->transform().SetPosition(engine->Find("Trigger2")->transform().position());
  Frames(2);
  EXPECT_FALSE(cap.Contains("TutorialCollusion OnCollisionEnter"));
  EXPECT_FALSE(Any("VideoPanel")->activeSelf());
}

// The manager must register itself and play videos even when there is no player to freeze. gm,
// player and tut stay null here, so the test goes through GameManagerTutorial::i.
TEST_F(TutorialTest, MissingRunControllerIsLoggedAndTheMapStillWorks) {
  log::Capture cap;
  engine = std::make_unique<Engine>(EngineConfig{.scenesDir = dir.string()});
  // A shell without a run controller (a map alone would go through the real shell instead).
  ASSERT_NE(engine->scenes().LoadSceneFromJson("emptyShell", R"({ "objects": [] })", LoadSceneMode::Single), nullptr);
  ASSERT_NE(engine->scenes().LoadScene("gameTutorial", LoadSceneMode::Additive), nullptr);
  Frames(1);
  EXPECT_TRUE(cap.Contains("GamaManagerParkour couldn't find global GameManager", log::Level::Error));
  ASSERT_NE(GameManagerTutorial::i, nullptr);
  EXPECT_EQ(GameState::GameManager.get(), GameManagerTutorial::i.get());
  GameManagerTutorial::i->OnTutorialCollusion(1);  // nothing to freeze: the video still plays
  EXPECT_TRUE(Any("VideoScreen")->GetComponent<VideoPlayer>()->isPlaying());
  // Nothing is checked afterwards: the fall only has to return without a run controller or player
  // to act on.
  GameState::GameManager->Olay_OyuncuDustu(nullptr, nullptr);
}

// The map has steps 0 to 3, so 7 has neither a clip nor a start point. The player is frozen even
// though no video opens, so closing must still release it or the run would be stuck.
TEST_F(TutorialTest, StepWithoutVideoIsLoggedAndCanBeClosed) {
  TutorialLevel();
  log::Capture cap;
  tut->OnTutorialCollusion(7);
  EXPECT_TRUE(cap.Contains("no video for step 7", log::Level::Error));
  EXPECT_TRUE(Body().isKinematic);
  tut->OnBtnCloseClicked();
  EXPECT_FALSE(Body().isKinematic);
  // A fall then has no start point for step 7: logged, the player stays where the fall left it.
  player->transform().SetPosition(Vec3(5.f, 2.f, 5.f));
  Fall();
  EXPECT_TRUE(cap.Contains("no start point for step 7", log::Level::Error));
}

// ---------------------------------------------------------------------------------- offer panel

class TutorialCanvasTest : public SessionEngineTest {
 protected:
  // The switch is static, and the table test ends with it set to false, so it is put back for
  // later tests.
  void TearDown() override {
    TutorialCanvas::tutorial_enabled = true;
    SessionEngineTest::TearDown();
  }
};

// Covers all four combinations; the panel shows only for "not declined and enabled". A true
// tutorial status means the player declined.
TEST_F(TutorialCanvasTest, PanelShowsOnlyForPlayersWhoHaveNotDeclinedWhileEnabled) {
  struct Case {
    bool declined, enabled, shown;
  } cases[] = {{false, true, true}, {false, false, false}, {true, true, false}, {true, false, false}};
  for (const Case& c : cases) {
    Prefs::SetTutorialStatus(c.declined);
    TutorialCanvas::tutorial_enabled = c.enabled;
    // Each case gets a new panel and canvas, because the canvas decides when it starts. Earlier
    // ones remain in the engine, so the check uses the pointer and not the name.
    GameObject* panel = engine.CreateObject("OfferPanel");
    auto* canvas = engine.CreateObject("Canvas")->AddComponent<TutorialCanvas>();
    canvas->tutorialPanel = panel;
    Frames(1);
    EXPECT_EQ(panel->activeSelf(), c.shown) << "declined " << c.declined << " enabled " << c.enabled;
  }
}

TEST_F(TutorialCanvasTest, DontShowAgainIsStored) {
  Prefs::SetTutorialStatus(false);
  GameObject* panel = engine.CreateObject("OfferPanel");
  auto* canvas = engine.CreateObject("Canvas")->AddComponent<TutorialCanvas>();
  canvas->tutorialPanel = panel;
  Frames(1);
  // The panel must be seen on first, or its being off after DontShowAgain would prove nothing.
  ASSERT_TRUE(panel->activeSelf());
  canvas->DontShowAgain();
  EXPECT_TRUE(Prefs::TutorialStatus());
  EXPECT_FALSE(panel->activeSelf());
}

// ----------------------------------------------------------------------------------- hint pages

class TutorialHintTest : public SessionEngineTest {
 protected:
  // hintShown is static: once one test has finished the hints, the next would begin with them
  // already marked as shown.
  void SetUp() override {
    SessionEngineTest::SetUp();
    TutorialHintManager::hintShown = false;
  }
  void TearDown() override {
    TutorialHintManager::hintShown = false;
    TutorialHintLink::i = nullptr;
    SessionEngineTest::TearDown();
  }
  // The HUD: a frozen-until-read player, the hint panel with four pages.
  TutorialHintManager* Hud(int pages = 4) {
    // Builds everything the manager reads when it starts, so it must be called before the first
    // frame. The manager is handed no player; the object only carries the "Player" tag.
    GameObject* p = engine.CreateObject("Player");
    p->tag = "Player";
    body = p->AddComponent<Rigidbody>();
    body->useGravity = false;
    panel = engine.CreateObject("HintPanel");
    // The panel is put off centre, and the pages are spaced 5 apart, so the tests can see the
    // manager move them to x = 0.
    panel->transform().SetPosition(Vec3(40.f, 10.f, 0.f));
    container = engine.CreateObject("HintPages");
    GameObject* host = engine.CreateObject("Hints");
    auto* h = host->AddComponent<TutorialHintManager>();
    h->pnlTutorialHint = panel;
    h->pnlIngameHints = container;
    for (int n = 0; n < pages; ++n) {
      GameObject* page = engine.CreateObject("Page" + std::to_string(n));
      page->transform().SetParent(&container->transform());
      page->transform().SetLocalPosition(Vec3(5.f * n, 0.f, 0.f));
      h->goIngameHints.push_back(page);
    }
    return h;
  }
  // Gives the index of the only visible page, or a negative number if there isn't exactly one:
  // none visible gives -1, two give -3. A plain comparison with the expected page therefore also
  // catches overlapping pages.
  int Shown(const TutorialHintManager& h) const {
    int shown = -1, count = 0;
    for (size_t n = 0; n < h.goIngameHints.size(); ++n)
      if (h.goIngameHints[n]->activeSelf()) shown = static_cast<int>(n), ++count;
    return count == 1 ? shown : -1 - count;
  }
  Rigidbody* body = nullptr;
  GameObject* panel = nullptr;
  GameObject* container = nullptr;
};

// Four pages make three turns and one close. Spread evenly over 12 seconds, that is 3 seconds a
// page.
TEST_F(TutorialHintTest, FourPagesWithoutTapsEndTwelveSecondsIn) {
  Prefs::SetInGameHintsSayac(1);
  TutorialHintManager* h = Hud();
  Frames(1);
  // Taken after the first frame, because the hints start running in that frame and not when they
  // are created.
  const float started = engine.time();
  EXPECT_EQ(TutorialHintLink::i.get(), h);
  EXPECT_EQ(Shown(*h), 0);
  EXPECT_TRUE(body->isKinematic);
  EXPECT_EQ(panel->transform().localPosition().x, 0.f);
  EXPECT_EQ(h->goIngameHints[2]->transform().localPosition().x, 0.f);

  int turns = 0, last = 0;
  // The time limit ends the loop if the hints never finish, so the test fails instead of hanging.
  while (!TutorialHintManager::hintShown && engine.time() < 20.f) {
    Frames(1);
    // Closing is not counted as a turn, hence the second look at hintShown. Only the changes 0 to
    // 1, 1 to 2 and 2 to 3 count.
    if (!TutorialHintManager::hintShown && h->idx != last) {
      ++turns;
      last = h->idx;
      EXPECT_EQ(Shown(*h), h->idx);
    }
  }
  EXPECT_EQ(turns, 3);
  EXPECT_FLOAT_EQ(engine.time() - started, 12.f);
  EXPECT_TRUE(h->HintShown());
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_FALSE(container->activeSelf());
  EXPECT_FALSE(body->isKinematic);
  EXPECT_EQ(Prefs::InGameHintsSayac(), 2);
  // The repeating call is gone: nothing more is counted.
  Frames(20);
  EXPECT_EQ(Prefs::InGameHintsSayac(), 2);
}

// Taps one to three turn to pages 1 to 3, and the fourth closes the hints and frees the player.
// The fifth comes too late and must not raise the stored count again.
TEST_F(TutorialHintTest, TapsTurnPagesAndALateTapCountsNothing) {
  TutorialHintManager* h = Hud();
  Frames(1);
  for (int tap = 1; tap <= 3; ++tap) {
    h->OnTutorialHintPanelClicked();
    EXPECT_EQ(Shown(*h), tap);
  }
  EXPECT_FALSE(TutorialHintManager::hintShown);
  h->OnTutorialHintPanelClicked();
  EXPECT_TRUE(TutorialHintManager::hintShown);
  EXPECT_FALSE(body->isKinematic);
  h->OnTutorialHintPanelClicked();
  // Lets time run on so that a page timer still alive after the close would show up as a count
  // above 1.
  Frames(16);
  EXPECT_EQ(Prefs::InGameHintsSayac(), 1);
}

// Hints run only when they are not disabled and have been seen fewer than three times: 2 still
// runs, 3 does not. Skipped hints report themselves as shown and leave the player free to move.
TEST_F(TutorialHintTest, SkippedWhenSwitchedOffOrSeenThreeTimes) {
  struct Case {
    bool disabled;
    int seen;
    bool runs;
  } cases[] = {{true, 0, false}, {false, 3, false}, {false, 2, true}, {false, 0, true}};
  for (const Case& c : cases) {
    TutorialHintManager::hintShown = false;
    Prefs::SetInGameHintsDisabled(c.disabled);
    Prefs::SetInGameHintsSayac(c.seen);
    TutorialHintManager* h = Hud();
    Frames(1);
    EXPECT_EQ(panel->activeSelf(), c.runs) << "disabled " << c.disabled << " seen " << c.seen;
    EXPECT_EQ(body->isKinematic, c.runs) << "disabled " << c.disabled << " seen " << c.seen;
    EXPECT_EQ(h->HintShown(), !c.runs);
    // Removes this round's manager and tagged player, so the next Hud call isn't mixed up with
    // them. The frame after it lets the removal take effect.
    engine.Destroy(&h->gameObject());
    engine.Destroy(&body->gameObject());
    Frames(1);
  }
}

// Both texts are switched off first, so that showCont itself has to turn them on.
TEST_F(TutorialHintTest, ShowContRevealsBothInvitations) {
  TutorialHintManager* h = Hud();
  GameObject* a = engine.CreateObject("Cont1");
  GameObject* b = engine.CreateObject("Cont2");
  h->txt_cont1 = a->AddComponent<Text>();
  h->txt_cont2 = b->AddComponent<Text>();
  a->SetActive(false);
  b->SetActive(false);
  Frames(1);
  h->showCont();
  EXPECT_TRUE(a->activeSelf());
  EXPECT_TRUE(b->activeSelf());
  EXPECT_TRUE(h->waited);
}

// --------------------------------------------------------------------------------- video player

class VideoPlayerTest : public SessionEngineTest {};

// Depends on the fixture's frame step: three frames must stay below the clip's 1 second and five
// must reach it, so the step has to lie roughly between 0.2 and 0.33 seconds.
TEST_F(VideoPlayerTest, ClipEndsAfterItsLengthUnlessLooping) {
  auto* clip = engine.CreateObject("Clip")->AddComponent<VideoClip>();
  clip->clipName = "jump";
  clip->length = 1.f;
  auto* vp = engine.CreateObject("Screen")->AddComponent<VideoPlayer>();
  auto* loop = engine.CreateObject("Loop")->AddComponent<VideoPlayer>();
  loop->isLooping = true;
  Frames(1);
  vp->clip = clip;
  loop->clip = clip;
  vp->Play();
  loop->Play();
  Frames(3);
  EXPECT_TRUE(vp->isPlaying());
  EXPECT_GT(vp->time(), 0.f);
  Frames(2);
  EXPECT_FALSE(vp->isPlaying());
  EXPECT_TRUE(loop->isPlaying());
  // A looping clip starts over at its end, so its time stays below the length even after more than
  // a full pass.
  EXPECT_LT(loop->time(), 1.f);
  loop->Stop();
  EXPECT_FALSE(loop->isPlaying());
}

// With the time scale at zero, game time stands still, yet five frames still finish the 1-second
// clip.
TEST_F(VideoPlayerTest, RunsOnUnscaledTime) {
  auto* clip = engine.CreateObject("Clip")->AddComponent<VideoClip>();
  clip->length = 1.f;
  auto* vp = engine.CreateObject("Screen")->AddComponent<VideoPlayer>();
  vp->clip = clip;
  Frames(1);
  vp->Play();
  Time::SetTimeScale(0.f);
  Frames(5);
  // The scale is global, so it is restored before the check and can't slow down later tests.
  Time::SetTimeScale(1.f);
  EXPECT_FALSE(vp->isPlaying());
}

// Play refuses a missing clip and a clip without a length, each with its own error. The same clip
// works once it has a length, so the length is looked at on Play and not when the clip is
// assigned.
TEST_F(VideoPlayerTest, BadClipsAreLoggedAndNothingPlays) {
  auto* empty = engine.CreateObject("Empty")->AddComponent<VideoClip>();
  auto* vp = engine.CreateObject("Screen")->AddComponent<VideoPlayer>();
  Frames(1);
  log::Capture cap;
  vp->Play();
  EXPECT_FALSE(vp->isPlaying());
  EXPECT_TRUE(cap.Contains("has no clip", log::Level::Error));
  vp->clip = empty;
  vp->Play();
  EXPECT_FALSE(vp->isPlaying());
  EXPECT_TRUE(cap.Contains("has no length", log::Level::Error));
  // Switched off with its panel: a running clip stops.
  empty->length = 2.f;
  vp->Play();
  ASSERT_TRUE(vp->isPlaying());
  // No frame runs between this and the check, so switching off has to stop the video at once.
  vp->gameObject().SetActive(false);
  EXPECT_FALSE(vp->isPlaying());
}

}  // namespace
}  // namespace vn::testing
