// The score keeper and the personal records: the HUD label and the server's copy of the score, a
// keeper without its label, best score and longest run kept apart, and records and totals that
// survive a restart of the preference store.
#include <gtest/gtest.h>

#include <memory>

#include "persistence/cached_prefs.h"
#include "persistence/prefs_fixture.h"
#include "platform/log.h"
#include "platform/prefs_store.h"
#include "platform/ui.h"
#include "session/game_manager_helpers.h"
#include "session/score_manager.h"
#include "session_fixture.h"
#include "state/game_state.h"

using namespace vn;
using vn::testing::SessionEngineTest;
using vn::testing::SessionTest;
using vn::testing::TempDir;

namespace {

class ScoreKeeperTest : public SessionEngineTest {
 protected:
  void SetUp() override {
    SessionEngineTest::SetUp();
    keeper = engine.CreateObject("RunController")->AddComponent<ScoreManager>();
    GameState::ServerScore = -1;
  }
  ScoreManager* keeper = nullptr;
};

TEST_F(ScoreKeeperTest, ScoreGoesToTheHudAndToTheServerCopy) {
  auto* label = engine.CreateObject("ScoreText")->AddComponent<Text>();
  keeper->UITextScore = label;
  log::Capture cap;

  keeper->SetScore(60);
  EXPECT_EQ(keeper->Score(), 60);
  EXPECT_EQ(label->text, "60");
  EXPECT_EQ(GameState::ServerScore, 60);

  keeper->SetScore(keeper->Score() + 1234);
  EXPECT_EQ(label->text, "1294");
  EXPECT_EQ(GameState::ServerScore, 1294);

  keeper->SetScore(0);  // a new run
  EXPECT_EQ(label->text, "0");
  EXPECT_EQ(GameState::ServerScore, 0);
  EXPECT_FALSE(cap.Contains("UITextScore", log::Level::Error));
}

TEST_F(ScoreKeeperTest, WithoutLabelEveryChangeIsLoggedAndTheScoreKept) {
  log::Capture cap;
  keeper->SetScore(10);
  keeper->SetScore(25);
  EXPECT_EQ(cap.Count("ScoreManager icin UITextScore belirtilmemis"), 2u);
  EXPECT_TRUE(cap.Contains("ScoreManager icin UITextScore belirtilmemis", log::Level::Error));
  EXPECT_EQ(keeper->Score(), 25);
  EXPECT_EQ(GameState::ServerScore, 25);
}

using RecordsTest = SessionTest;

TEST_F(RecordsTest, BestScoreAndLongestRunAreKeptApart) {
  struct Case {
    const char* what;
    int hiScore, hiTime;  // stored before the run
    int score, seconds;   // the run
    int wantScore, wantTime;
  };
  const Case cases[] = {
      {"higher score, shorter run", 500, 90, 800, 60, 800, 90},
      {"lower score, longer run", 500, 90, 300, 120, 500, 120},
      {"both higher", 500, 90, 501, 91, 501, 91},
      {"ties change nothing", 500, 90, 500, 90, 500, 90},
      {"both lower", 500, 90, 0, 0, 500, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CachedPrefs::SetInt(PInt::hiScore, c.hiScore);
    CachedPrefs::SetInt(PInt::hiTime, c.hiTime);
    GameManagerHelpers::ScoreRegister(c.score, c.seconds);
    EXPECT_EQ(store->GetInt("hiScore"), c.wantScore);
    EXPECT_EQ(store->GetInt("hiTime"), c.wantTime);
  }
}

TEST_F(RecordsTest, AnEmptyRunOnAFreshStoreStoresNothing) {
  GameManagerHelpers::ScoreRegister(0, 0);
  EXPECT_FALSE(store->HasKey("hiScore"));
  EXPECT_FALSE(store->HasKey("hiTime"));

  GameManagerHelpers::ScoreRegister(1, 0);
  EXPECT_EQ(store->GetInt("hiScore"), 1);
  EXPECT_FALSE(store->HasKey("hiTime"));
}

TEST_F(RecordsTest, RecordsAndTotalsSurviveARestartOfTheStore) {
  TempDir dir;
  const auto file = dir.path() / "prefs.db";
  auto open = [&] {
    auto s = std::make_shared<SqlitePrefStore>(file);
    EXPECT_TRUE(s->persistent());
    CachedPrefs::UseStore(s);
  };

  open();
  GameManagerHelpers::ScoreRegister(750, 42);
  Totals(4000, 10, 300);
  ASSERT_EQ(GameManagerHelpers::RankBelirle(), "Silver IV");

  // The store goes away with the process; the next one opens the same file.
  CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
  open();
  EXPECT_EQ(CachedPrefs::GetInt(PInt::hiScore), 750);
  EXPECT_EQ(CachedPrefs::GetInt(PInt::hiTime), 42);
  EXPECT_EQ(GameManagerHelpers::RankBelirle(), "Silver IV");

  // A worse but longer run after the restart raises only the longest run.
  GameManagerHelpers::ScoreRegister(600, 50);
  CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
  open();
  EXPECT_EQ(CachedPrefs::GetInt(PInt::hiScore), 750);
  EXPECT_EQ(CachedPrefs::GetInt(PInt::hiTime), 50);
}

}  // namespace
