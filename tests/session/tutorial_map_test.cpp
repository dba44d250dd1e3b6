// The shipped tutorial map under the shipped level shell, loaded from the data folder as the menu
// opens it: its steps in order, each trigger freezing the player on its own video until the
// panel's close button is tapped; falls back to the step reached last; the final trigger's
// completion panel, whose button goes to the menu. The buttons are pressed by fingers through the
// game's own input, as a player or a recording presses them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/common/sim.h"
#include "movement/level_fizik.h"
#include "persistence/prefs.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/video.h"
#include "session/game_manager.h"
#include "session/game_manager_helpers.h"
#include "session/game_manager_tutorial.h"
#include "session/level_sonu.h"
#include "session/score_collision.h"
#include "session_fixture.h"
#include "state/game_state.h"
#include "support/scene_objects.h"

namespace vn::testing {
namespace {

constexpr float kFrame = 0.02f;
constexpr int kSteps = 6;

class TutorialMapTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    sim::RegisterGameComponents();
    saved_ = {GameState::OyunMode, GameState::ParkourMap};
    Reset();
    Random::InitState(4471);
    GameState::OyunMode = OyunMode::Parkour;
    GameState::ParkourMap = ParkourMap::Tutorial;
    engine = std::make_unique<Engine>(EngineConfig{.scenesDir = std::string(VELONAUT_SOURCE_DATA_DIR) + "/scenes"});
    script = std::make_shared<ScriptedInput>();
    Input::Current().SetSource(script);
    script->At(0).Screen(1920, 1080, 96);
    ASSERT_NE(engine->scenes().LoadScene(GameState::GameSceneName), nullptr);
    Frames(4);
    gm = GameState::gameManagerSingle.get();
    ASSERT_NE(gm, nullptr);
    ASSERT_TRUE(gm->m_player && gm->m_playerRigidBody);
    tut = GameManagerTutorial::i.get();
    ASSERT_NE(tut, nullptr);
    ASSERT_EQ(GameState::GameManager.get(), tut) << "the tutorial map runs under its own manager";
  }
  void TearDown() override {
    engine.reset();
    Reset();
    GameState::OyunMode = saved_.mode;
    GameState::ParkourMap = saved_.map;
    SessionTest::TearDown();
  }
  static void Reset() {
    GameState::GameManager = nullptr;
    GameState::b_levelTamamlandi = false;
    GameState::gameStarted = false;
    GameManagerHelpers::editorFixTried = false;
    ScoreCollision::LastTrigger = nullptr;
    TutorialCollusion::LastTrigger = nullptr;
    GameManagerTutorial::i = nullptr;
    LevelSonu::KaydedilenPuan = 0;
    LevelFizik::MaxHizYDisabled = false;
  }
  void Frames(int n) { engine->Run(n, kFrame); }
  GameObject* Obj(const std::string& name) { return AnyObject(*engine, name); }
  Transform& PlayerT() { return gm->m_player->transform(); }
  Rigidbody& Body() { return *gm->m_playerRigidBody; }
  bool Shown(const std::string& name) {
    GameObject* go = Obj(name);
    return go && go->activeInHierarchy();
  }
  // The player comes into a trigger (moved there, as a hop would carry it) and the physics reports it.
  void Touch(const std::string& trigger) {
    GameObject* go = Obj(trigger);
    ASSERT_NE(go, nullptr) << trigger;
    Body().SetVelocity(Vec3(0.f));
    PlayerT().SetPosition(go->transform().position() + Vec3(0.f, 10.f, 0.f));  // clear of it first
    Frames(1);
    Body().SetVelocity(Vec3(0.f));
    PlayerT().SetPosition(go->transform().position());
    Frames(2);
  }
  // A finger taps the middle of a widget: down one frame, up the next.
  void Tap(const std::string& widget) {
    GameObject* go = Obj(widget);
    ASSERT_NE(go, nullptr) << widget;
    const std::optional<UiRect> r = ScreenRectOf(*go, Vec2(1920.f, 1080.f));
    ASSERT_TRUE(r) << widget << " is not on the screen";
    script->At(script->frame()).TouchDown(3, (r->min + r->max) * 0.5f);
    script->At(script->frame() + 1).TouchUp(3);
    Frames(3);
  }
  // The player drops onto the map's death floor.
  void FallOff() {
    GameObject* floor = Obj("gameTutorialZemin");
    ASSERT_NE(floor, nullptr);
    Body().SetKinematic(false);
    Body().SetVelocity(Vec3(0.f));
    PlayerT().SetPosition(floor->transform().position() + Vec3(0.f, 2.f, 0.f));
    Frames(40);
  }
  void ExpectAtStart(int step) {
    GameObject* start = Obj("gameTutorialStep" + std::to_string(step) + "Start");
    ASSERT_NE(start, nullptr);
    const Transform& s = start->transform();
    const Vec3 d = PlayerT().position() - s.position();
    EXPECT_LE(std::abs(glm::dot(d, s.right())), 1.5f + 1e-3f) << "step " << step;
    EXPECT_LE(std::abs(glm::dot(d, s.forward())), 0.5f + 1e-3f) << "step " << step;
    EXPECT_NEAR(d.y, 0.f, 0.3f) << "step " << step;
  }
  VideoPlayer& Video() { return *Obj("gameTutorialVideoScreen")->GetComponent<VideoPlayer>(); }
  std::string Title() { return Obj("gameTutorialVideoTitle")->GetComponent<Text>()->text; }

  struct Saved {
    OyunMode mode;
    ParkourMap map;
  } saved_{};
  std::unique_ptr<Engine> engine;
  std::shared_ptr<ScriptedInput> script;
  GameManager* gm = nullptr;
  GameManagerTutorial* tut = nullptr;
};

TEST_F(TutorialMapTest, EachStepFreezesThePlayerOnItsOwnClipUntilTheCloseButtonIsTapped) {
  EXPECT_FALSE(Shown("gameTutorialVideoPanel"));
  EXPECT_FALSE(Shown("gameTutorialCompletePanel"));
  ExpectAtStart(0);
  ASSERT_EQ(tut->vc.size(), static_cast<size_t>(kSteps));
  log::Capture cap;
  for (int k = 0; k < kSteps; ++k) {
    SCOPED_TRACE("step " + std::to_string(k));
    Touch("gameTutorialStep" + std::to_string(k));
    EXPECT_EQ(tut->idxTutorial, k);
    EXPECT_TRUE(Body().isKinematic) << "frozen while the video shows";
    EXPECT_TRUE(Shown("gameTutorialVideoPanel"));
    EXPECT_EQ(Title(), "Tutorial " + std::to_string(k + 1));
    ASSERT_TRUE(Video().clip);
    EXPECT_EQ(Video().clip.get(), tut->vc[static_cast<size_t>(k)].get());
    EXPECT_EQ(Video().clip->gameObject().name, "gameTutorialClip" + std::to_string(k));
    EXPECT_TRUE(Video().isPlaying());
    const Vec3 frozenAt = PlayerT().position();
    Tap("gameTutorialVideoClose");
    EXPECT_FALSE(Shown("gameTutorialVideoPanel"));
    EXPECT_FALSE(Video().isPlaying());
    EXPECT_FALSE(Body().isKinematic) << "the player goes on";
    EXPECT_NEAR(PlayerT().position().x, frozenAt.x, 0.2f) << "from where it froze";
    EXPECT_NEAR(PlayerT().position().z, frozenAt.z, 0.2f) << "from where it froze";
  }
  EXPECT_EQ(cap.Count("OnBtnCloseClicked"), static_cast<size_t>(kSteps));
  EXPECT_FALSE(Shown("gameTutorialCompletePanel"));
}

TEST_F(TutorialMapTest, TouchingTheSameTriggerAgainShowsItsVideoOnce) {
  log::Capture cap;
  Touch("gameTutorialStep2");
  Tap("gameTutorialVideoClose");
  Touch("gameTutorialStep2");
  EXPECT_EQ(cap.Count("TutorialCollusion OnCollisionEnter 2"), 1u);
  EXPECT_FALSE(Shown("gameTutorialVideoPanel"));
  EXPECT_FALSE(Body().isKinematic);
}

// After a fall the run restarts at the start point of the step reached last, past that step's
// trigger: the player goes on with the step, not with its video again.
TEST_F(TutorialMapTest, AFallRestartsAtTheStartOfTheStepReachedLast) {
  for (int k : {3, 1, 5}) {
    SCOPED_TRACE("step " + std::to_string(k));
    log::Capture cap;
    Touch("gameTutorialStep" + std::to_string(k));
    Tap("gameTutorialVideoClose");
    FallOff();
    EXPECT_TRUE(cap.Contains("speedList")) << "the fall ends the run";
    EXPECT_EQ(tut->idxTutorial, k);
    ExpectAtStart(k);
    // The scoreboard's try again starts the next run at the same step.
    GameState::GameManager->StartGame();
    Frames(10);
    ExpectAtStart(k);
    EXPECT_FALSE(Shown("gameTutorialVideoPanel")) << "the start point lies past the trigger";
    EXPECT_EQ(cap.Count("TutorialCollusion OnCollisionEnter"), 1u);
  }
}

// The final trigger shares the end pad with the finish: the run completes as the completion panel
// opens over the scoreboard, and the panel's button goes to the menu.
TEST_F(TutorialMapTest, TheFinalTriggerCompletesTheRunAndItsPanelGoesToTheMenu) {
  log::Capture cap;
  Touch("gameTutorialStepFinal");
  EXPECT_TRUE(cap.Contains("TutorialComplete", log::Level::Warning));
  EXPECT_TRUE(Shown("gameTutorialCompletePanel"));
  EXPECT_FALSE(Shown("gameTutorialVideoPanel"));
  EXPECT_TRUE(GameState::b_levelTamamlandi) << "the finish was reached with it";
  EXPECT_TRUE(Body().isKinematic);
  Tap("gameTutorialCompleteClose");
  Frames(2);
  EXPECT_NE(engine->scenes().GetSceneByName("mainmenu"), nullptr);
  EXPECT_EQ(engine->scenes().GetSceneByName("gameTutorial"), nullptr);
}

// Every clip the tutorial lists is shipped: its pictures decode, and it has as many frames as its
// length plays at the clips' frame rate.
TEST_F(TutorialMapTest, EveryClipIsShippedWithTheFramesItsLengthPlays) {
  std::uintmax_t bytes = 0;
  for (const Ref<VideoClip>& clip : tut->vc) {
    ASSERT_TRUE(clip);
    SCOPED_TRACE(clip->clipName);
    const VideoFrames* f = Videos().Find(clip->clipName);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->count, static_cast<int>(std::lround(clip->length * kVideoFrameRate)));
    EXPECT_GE(f->count, static_cast<int>(2 * kVideoFrameRate)) << "a clip shows a few seconds";
    bytes += std::filesystem::file_size(Videos().directory() / (clip->clipName + ".png"));
  }
  EXPECT_LT(bytes, 1000000u) << "the clips together stay small";
}

}  // namespace
}  // namespace vn::testing
