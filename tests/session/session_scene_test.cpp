// The session components as a level designer places them: a scene document names the types and
// their fields, and the loaded HUD runs.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/ui.h"
#include "session/rank_resim_gosterici.h"
#include "session/score_manager.h"
#include "session/time_manager.h"
#include "session_fixture.h"

using namespace vn;
using vn::testing::SessionEngineTest;

namespace {

// UITextTime and UITextScore hold object names, and the loader must turn each into the Text
// component on that object. RunController comes before both targets, so the references point
// forward in the document.
constexpr const char* kHud = R"({ "objects": [
  { "name": "RunController", "components": [
      { "type": "TimeManager", "UITextTime": "TimeText" },
      { "type": "ScoreManager", "UITextScore": "ScoreText" } ] },
  { "name": "TimeText", "components": [ { "type": "Text", "text": "--:--" } ] },
  { "name": "ScoreText", "components": [ { "type": "Text", "text": "" } ] },
  { "name": "RankBadge", "components": [
      { "type": "Image", "sprite": "rank-none" },
      { "type": "RankResimGosterici", "replaceImages": ["", "silver1", "silver2", "silver3"] } ] }
] })";

using SessionSceneTest = SessionEngineTest;

TEST_F(SessionSceneTest, HudDocumentLoadsAndRuns) {
  ASSERT_NE(engine.scenes().LoadSceneFromJson("testSessionHud", kHud, LoadSceneMode::Single), nullptr);
  auto* timer = engine.FindObjectOfType<TimeManager>();
  auto* keeper = engine.FindObjectOfType<ScoreManager>();
  auto* shower = engine.FindObjectOfType<RankResimGosterici>();
  // Fatal on purpose: the lines below dereference all three pointers.
  ASSERT_TRUE(timer && keeper && shower);
  auto* timeText = engine.Find("TimeText")->GetComponent<Text>();
  auto* scoreText = engine.Find("ScoreText")->GetComponent<Text>();
  auto* image = engine.Find("RankBadge")->GetComponent<Image>();
  EXPECT_EQ(timer->UITextTime.get(), timeText);
  EXPECT_EQ(keeper->UITextScore.get(), scoreText);
  // No frame has run yet, so this pins the sprite exactly as the document gave it.
  EXPECT_EQ(image->sprite, "rank-none");

  // Seven frames of 0.25 s make 1.75 s, yet the timer is expected to show 1.500, six frames'
  // worth: one of the seven adds nothing to the displayed time.
  Frames(7);
  EXPECT_EQ(timeText->text, "00:01.500");
  // No frame runs between the call and the check, so SetScore itself has to write the text.
  keeper->SetScore(42);
  EXPECT_EQ(scoreText->text, "42");
  // The rank indexes replaceImages directly, counting from 0: 3 picks the fourth entry, "silver3".
  shower->RankResmiDegistir(3);
  EXPECT_EQ(image->sprite, "silver3");
  EXPECT_TRUE(image->enabled());
}

}  // namespace
