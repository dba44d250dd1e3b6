// The level run controller through the engine: a level's shell and map scenes, the real player and
// physics, scoring surfaces, falls, the finish, banking, the scoreboard and the interstitial.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "persistence/cached_prefs.h"
#include "persistence/prefs.h"
#include "run_fixture.h"
#include "session/game_manager_helpers.h"
#include "session/player_down_control.h"
#include "session/quest_manager.h"
#include "movement/network_link.h"

using namespace vn;
using vn::testing::RunTest;

namespace {

TEST_F(RunTest, StartUpLoadsTheMapAndARunStartsCleanAndMovable) {
  Totals(0, 0);
  GameState::DieOnLevelComplete = true;
  GameState::SurfSliding = true;
  GameState::b_levelTamamlandi = true;
  GameState::JumpForceKolaylastir = 1.4f;
  Prefs::SetFirstStart(true);
  log::Capture cap;
  Level();

  EXPECT_FALSE(Prefs::FirstStart());
  EXPECT_EQ(GameState::gameManagerSingle.get(), gm);
  EXPECT_EQ(RunLink::i.get(), static_cast<RunLink*>(gm));
  ASSERT_TRUE(gm->m_player && gm->m_playerController && gm->m_playerRigidBody && gm->directionalLight);
  EXPECT_TRUE(gm->m_TimeManager && gm->m_ScoreManager && gm->m_ScoreBoardManager);
  EXPECT_EQ(gm->m_player.get(), &player->gameObject());

  EXPECT_TRUE(GameState::gameStarted);
  EXPECT_FALSE(GameState::DieOnLevelComplete);
  EXPECT_FALSE(GameState::SurfSliding);
  EXPECT_FALSE(GameState::b_levelTamamlandi);
  EXPECT_EQ(player->MaxHizY, 15.f);
  EXPECT_EQ(Score(), 0);
  EXPECT_TRUE(gm->m_TimeManager->running);
  // No hints and no options panel hold the player back.
  EXPECT_FALSE(gm->m_playerRigidBody->isKinematic);
  // Start markers are not drawn; difficulty badges are hidden.
  EXPECT_FALSE(engine->Find("Start")->GetComponent<MeshRenderer>()->enabled());
  EXPECT_FALSE(Any("BtnEasy")->activeSelf());
  // A new player gets the jump easing.
  EXPECT_EQ(GameState::JumpForceCarpan, 1.4f);
  EXPECT_TRUE(cap.Contains("KolaylastirKontrol aktif"));
  EXPECT_EQ(Input::Current().cursorLockState(), CursorLockMode::Locked);
  // The visit's seconds tick from one second after start-up.
  Frames(100);
  EXPECT_EQ(gm->say_sn, 2);
  GameState::JumpForceKolaylastir = 1.f;
  GameState::JumpForceCarpan = 1.f;
}

TEST_F(RunTest, ShellWithoutPlayerOrLightOrMapLogsAndRunsOn) {
  std::filesystem::remove(dir / "gameCasualCompetitive.json");
  std::string shell = vn::testing::kShell;
  shell.replace(shell.find("\"mainLight\""), 11, "\"Untagged\"");
  Write("game2", shell);
  log::Capture cap;
  engine = std::make_unique<Engine>(EngineConfig{.scenesDir = dir.string()});
  ASSERT_NE(engine->scenes().LoadScene("game2"), nullptr);
  Frames(2);
  gm = GameState::gameManagerSingle.get();
  ASSERT_NE(gm, nullptr);
  EXPECT_TRUE(cap.Contains("Player not found, please report to Quennel", log::Level::Error));
  EXPECT_TRUE(cap.Contains("directionalLight not found, please report to Quennel", log::Level::Error));
  EXPECT_EQ(engine->scenes().GetSceneByName("gameCasualCompetitive"), nullptr);
  // The run's own bookkeeping still works without the player.
  gm->StartGame();
  EXPECT_TRUE(GameState::gameStarted);
  gm->Olay_OyuncuDustu(nullptr, nullptr);
  EXPECT_EQ(gm->say_dusme, 1);
  EXPECT_EQ(CachedPrefs::GetInt(PInt::toplam_oyun), 1);
}

TEST_F(RunTest, EasingIsOffForAnExperiencedPlayer) {
  Totals(GameState::JumpForceKolaylastirPuan, 3);
  log::Capture cap;
  Level();
  EXPECT_EQ(GameState::JumpForceCarpan, 1.f);
  EXPECT_TRUE(cap.Contains("KolaylastirKontrol pasif"));
}

TEST_F(RunTest, OnlyAChangeOfSurfaceScoresWithExactPointsAndCoins) {
  Totals(0, 0);
  InventoryHelpers::SetCoin(100);
  Level();
  Random::InitState(kSeed);

  struct Step {
    const char* surface;
    int points;  // what the landing adds: 2 x 30 on A, 1 x 30 on B
  };
  // The first surface of the level scores nothing; landing on it again scores nothing either.
  const Step steps[] = {{"SurfaceA", 0}, {"SurfaceA", 0}, {"SurfaceB", 30}, {"SurfaceA", 60}};
  int expectedScore = 0;
  for (const Step& s : steps) {
    Touch(s.surface);
    expectedScore += s.points;
    EXPECT_EQ(Score(), expectedScore) << s.surface;
    EXPECT_EQ(ScoreCollision::LastPlane, s.surface);
  }
  EXPECT_EQ(GameState::LastPlane, "SurfaceA");
  EXPECT_FALSE(GameState::SurfSliding);

  Random::InitState(kSeed);
  const int coins = Coins(30.f) + Coins(60.f);
  EXPECT_GE(coins, 9 + 19);
  EXPECT_LE(coins, 10 + 21);
  EXPECT_EQ(gm->say_coin, coins);
  EXPECT_EQ(InventoryHelpers::Coin(), 100 + coins);
  EXPECT_EQ(gm->totalcoin, 100 + coins);
  EXPECT_EQ(gm->coinstart, 100);
  // Points are banked as they come.
  EXPECT_EQ(CachedPrefs::GetInt(PInt::toplam_puan), 90);
}

TEST_F(RunTest, MultipliersAndBoostScaleTheLanding) {
  Level();
  gm->SkorCarpan = 0.5f;
  gm->ZpCarpan = 0.f;
  GameState::ActiveBoost = 3.f;
  Touch("SurfaceB");
  Touch("SurfaceA", 41.9f);  // raw 2 x 41 x 0.5 = 41, boosted 123
  EXPECT_EQ(Score(), 123);
  EXPECT_EQ(gm->say_coin, 0);
  Touch("SurfaceB", 30.f);  // a surf ramp
  EXPECT_TRUE(GameState::SurfSliding);
}

TEST_F(RunTest, EveryPointIsBankedOnceOverLandingsFallsAndRuns) {
  Totals(1000, 4, 100);
  Level();
  Touch("SurfaceA");
  Touch("SurfaceB");  // 30
  Touch("SurfaceA");  // 60
  const int firstRun = Score();
  gm->Olay_OyuncuDustu(nullptr, nullptr);
  EXPECT_EQ(CachedPrefs::GetInt(PInt::toplam_puan), 1000 + firstRun);
  // A second report of the same fall banks nothing new.
  gm->ToplamPuanGuncelle();
  EXPECT_EQ(CachedPrefs::GetInt(PInt::toplam_puan), 1000 + firstRun);

  mode->StartGame();
  EXPECT_EQ(LevelSonu::KaydedilenPuan, 0);
  Touch("SurfaceB");  // 30
  Touch("SurfaceA");  // 60
  gm->Olay_LevelTamamlandi(nullptr, nullptr);
  gm->Olay_OyuncuDustu(nullptr, nullptr);
  EXPECT_EQ(CachedPrefs::GetInt(PInt::toplam_puan), 1000 + firstRun + 90);
}

TEST_F(RunTest, AFallStoresTotalsRecordsAndDailyCounters) {
  Totals(0, 4, 100);
  CachedPrefs::SetInt(PInt::hiScore, 10);
  Prefs::SetLuckyWheelTimer(7);
  InventoryHelpers::SetCoin(50);
  Level();
  Touch("SurfaceB");
  Touch("SurfaceA");  // 60
  Frames(150);        // 3 s more on the clock
  const int seconds = gm->m_TimeManager->Seconds();
  ASSERT_GE(seconds, 3);
  const int coins = InventoryHelpers::Coin() - 50;
  // This run's seconds just reach the booster target of 1200 s.
  Prefs::SetBoostCaseTimer(1200 - seconds);

  gm->Olay_OyuncuDustu(nullptr, nullptr);
  EXPECT_FALSE(GameState::gameStarted);
  EXPECT_EQ(gm->say_dusme, 1);
  EXPECT_TRUE(gm->m_playerRigidBody->isKinematic);
  EXPECT_FALSE(gm->m_TimeManager->running);
  EXPECT_EQ(mode->placements, 2);  // the run start and the fall
  EXPECT_EQ(mode->skies, 1);
  EXPECT_EQ(gm->m_player->transform().position(), vn::testing::TestModeManager::kStart);

  EXPECT_EQ(CachedPrefs::GetInt(PInt::toplam_oyun), 5);
  EXPECT_EQ(CachedPrefs::GetInt(PInt::toplam_sure), 100 + seconds);
  EXPECT_EQ(gm->toplam_oyun, 5);
  EXPECT_EQ(CachedPrefs::GetInt(PInt::hiScore), 60);
  EXPECT_EQ(CachedPrefs::GetInt(PInt::hiTime), seconds);
  EXPECT_EQ(Prefs::QuestDailyGameCount(), 1);
  EXPECT_EQ(Prefs::QuestDailyScore(), 60);
  EXPECT_EQ(Prefs::QuestDailyPlayTime(), seconds);
  EXPECT_EQ(Prefs::LuckyWheelTimer(), 7 + seconds);
  // Reaching the booster target earns one case, and the timer starts over.
  EXPECT_EQ(Prefs::BoostCaseCount(), 1);
  EXPECT_EQ(Prefs::BoostCaseTimer(), 0);

  EXPECT_EQ(Any("CoinTotalText")->GetComponent<Text>()->text, std::to_string(50 + coins));
  EXPECT_EQ(Any("CoinText")->GetComponent<Text>()->text, "+" + std::to_string(coins) + " zp");
  EXPECT_TRUE(Any("ScoreBoard")->activeSelf());
  EXPECT_TRUE(Any("Buttons")->activeSelf());
  EXPECT_EQ(Input::Current().cursorLockState(), CursorLockMode::None);
  EXPECT_TRUE(Input::Current().cursorVisible());
  // The player's own nick goes to the death feed.
  ASSERT_EQ(engine->Find("DeathFeed")->transform().children().size(), 2u);  // template + entry
}

// A booster case takes 1200 s of play: a run that ends a second short earns none.
TEST_F(RunTest, BoosterCaseIsEarnedAtTwelveHundredSeconds) {
  struct Case {
    int shortBy;  // seconds the timer ends below 1200
    int cases;
    int timerAfter;
  };
  for (const Case c : {Case{1, 0, 1199}, Case{0, 1, 0}}) {
    SCOPED_TRACE(c.shortBy);
    CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
    Level();
    Frames(150);
    const int seconds = gm->m_TimeManager->Seconds();
    ASSERT_GE(seconds, 3);
    Prefs::SetBoostCaseTimer(1200 - c.shortBy - seconds);
    gm->Olay_OyuncuDustu(nullptr, nullptr);
    EXPECT_EQ(Prefs::BoostCaseCount(), c.cases);
    EXPECT_EQ(Prefs::BoostCaseTimer(), c.timerAfter);
    engine.reset();
  }
}

// A balance near the top of the int range: a run's coins and a quest's reward leave it at the
// largest balance, never wrapped to a negative one.
TEST_F(RunTest, CoinsFromLandingsAndQuestRewardsStayAtTheLargestBalance) {
  InventoryHelpers::SetCoin(INT_MAX - 5);
  // "Play 10 runs" of the shipped quests pays 50 at the next fall.
  Prefs::SetQuestDailyGameCount(9);
  Level();
  engine->CreateObject("Quests")->AddComponent<QuestManager>();
  Frames(1);
  ASSERT_TRUE(QuestManager::i);
  ASSERT_EQ(InventoryHelpers::Coin(), INT_MAX - 5);  // nothing paid yet

  Touch("SurfaceB");
  Touch("SurfaceA");  // 60 points, about 20 coins
  EXPECT_EQ(InventoryHelpers::Coin(), INT_MAX);
  EXPECT_EQ(gm->totalcoin, INT_MAX);
  EXPECT_GE(gm->say_coin, 19);

  InventoryHelpers::SetCoin(INT_MAX - 20);
  gm->Olay_OyuncuDustu(nullptr, nullptr);
  EXPECT_EQ(Prefs::QuestDailyGameCount_Complete(), 1);
  EXPECT_EQ(InventoryHelpers::Coin(), INT_MAX);
  EXPECT_EQ(Any("CoinTotalText")->GetComponent<Text>()->text, std::to_string(INT_MAX));
}

// A designer's enormous multiplier: the landing's points and coins are held at the limit, and so
// are the score, the banked total and the balance; the log names the surface.
TEST_F(RunTest, HugeMultipliersHoldTheLandingAtTheLimit) {
  struct Case {
    const char* label;
    float surface, map, coin;  // 1e9 on SurfaceA's own multiplier, the map's score or coin multiplier
    int score;                 // after landings on B (first, nothing), A, B, A: ordinarily 60 + 30 + 60
    int coins;                 // -1: the ordinary draw, 19..21 + 9..10 + 19..21
  };
  const Case cases[] = {
      {"surface", 1e9f, 1.f, 1.f, INT_MAX, INT_MAX},
      {"map", 1.f, 1e9f, 1.f, INT_MAX, INT_MAX},
      {"coins", 1.f, 1.f, 1e9f, 150, INT_MAX},
      {"none", 1.f, 1.f, 1.f, 150, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
    ScoreCollision::LastTrigger = nullptr;
    Level();
    engine->Find("SurfaceA")->GetComponent<ScoreCollision>()->SkorCarpani = 2.f * c.surface;
    gm->SkorCarpan = c.map;
    gm->ZpCarpan = c.coin;
    log::Capture cap;
    for (const char* surface : {"SurfaceB", "SurfaceA", "SurfaceB", "SurfaceA"}) Touch(surface);
    EXPECT_EQ(Score(), c.score);
    EXPECT_EQ(CachedPrefs::GetInt(PInt::toplam_puan), c.score);
    if (c.coins < 0) {
      EXPECT_GE(InventoryHelpers::Coin(), 47);
      EXPECT_LE(InventoryHelpers::Coin(), 52);
    } else {
      EXPECT_EQ(InventoryHelpers::Coin(), c.coins);
      EXPECT_EQ(gm->say_coin, c.coins);
    }
    EXPECT_EQ(cap.Contains("scoring surface SurfaceA", log::Level::Error), c.score == INT_MAX);
    engine.reset();
  }
}

// Stored counters already at the top of the int range stay there when a run adds to them.
TEST_F(RunTest, StoredCountersAtTheirLimitStayThere) {
  struct Counter {
    const char* name;
    std::function<void(int)> set;
    std::function<int()> get;
    int start;     // one below the limit for what grows by points or seconds, the limit for counts
    int expected;  // after a run of 60 points and 3 s that is completed and then ends in its fall
  };
  const auto set = [](PInt key) { return [key](int v) { CachedPrefs::SetInt(key, v); }; };
  const auto get = [](PInt key) { return [key] { return CachedPrefs::GetInt(key); }; };
  const Counter counters[] = {
      {"toplam_puan", set(PInt::toplam_puan), get(PInt::toplam_puan), INT_MAX - 1, INT_MAX},
      {"toplam_oyun", set(PInt::toplam_oyun), get(PInt::toplam_oyun), INT_MAX, INT_MAX},
      {"toplam_sure", set(PInt::toplam_sure), get(PInt::toplam_sure), INT_MAX - 1, INT_MAX},
      {"QuestDailyScore", Prefs::SetQuestDailyScore, Prefs::QuestDailyScore, INT_MAX - 1, INT_MAX},
      {"QuestDailyGameCount", Prefs::SetQuestDailyGameCount, Prefs::QuestDailyGameCount, INT_MAX, INT_MAX},
      {"QuestDailyPlayTime", Prefs::SetQuestDailyPlayTime, Prefs::QuestDailyPlayTime, INT_MAX - 1, INT_MAX},
      {"QuestDailyLevelComplete", Prefs::SetQuestDailyLevelComplete, Prefs::QuestDailyLevelComplete, INT_MAX,
       INT_MAX},
      {"LuckyWheelTimer", Prefs::SetLuckyWheelTimer, Prefs::LuckyWheelTimer, INT_MAX - 1, INT_MAX},
      // Held at the limit it is past the target: one case is earned and the timer starts over.
      {"BoostCaseTimer", Prefs::SetBoostCaseTimer, Prefs::BoostCaseTimer, INT_MAX - 1, 0},
      {"GamesWon", Prefs::SetGamesWon, Prefs::GamesWon, INT_MAX, INT_MAX},
  };
  for (const Counter& c : counters) {
    SCOPED_TRACE(c.name);
    CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
    ScoreCollision::LastTrigger = nullptr;
    c.set(c.start);
    Level();
    Touch("SurfaceB");
    Touch("SurfaceA");  // 60 points
    Frames(150);        // 3 s
    Touch("Finish");
    ASSERT_TRUE(GameState::b_levelTamamlandi);
    gm->Olay_OyuncuDustu(nullptr, nullptr);
    EXPECT_EQ(c.get(), c.expected);
    EXPECT_EQ(Prefs::BoostCaseCount(), std::string_view(c.name) == "BoostCaseTimer" ? 1 : 0);
    engine.reset();
  }
  // A case count at the limit stays there too.
  CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
  Prefs::SetBoostCaseCount(INT_MAX);
  Prefs::SetBoostCaseTimer(1199);
  Level();
  Frames(100);
  gm->Olay_OyuncuDustu(nullptr, nullptr);
  EXPECT_EQ(Prefs::BoostCaseCount(), INT_MAX);
  EXPECT_EQ(Prefs::BoostCaseTimer(), 0);
}

// A run ends once, whatever reports the end: a second death floor, the height check after a floor,
// the finish touched again. The fall that follows a finish (the mode manager's, so the scoreboard
// opens) belongs to that one end. The next run counts again.
TEST_F(RunTest, ARunEndsOnceWhateverReportsIt) {
  enum Report { kFall, kFinish };
  const struct {
    const char* what;
    std::vector<Report> reports;
    int wins;
  } cases[] = {
      {"two death floors", {kFall, kFall}, 0},
      {"a floor, then the height check and another floor", {kFall, kFall, kFall}, 0},
      {"a fall, then the finish", {kFall, kFinish}, 0},
      {"the finish and its fall", {kFinish, kFall}, 1},
      {"the finish and its fall, twice", {kFinish, kFall, kFinish, kFall}, 1},
      {"the finish, its fall and a death floor", {kFinish, kFall, kFall}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Totals(0, 0);
    Prefs::SetGamesWon(0);
    Prefs::SetQuestDailyGameCount(0);
    Prefs::SetQuestDailyLevelComplete(0);
    ScoreCollision::LastTrigger = nullptr;
    Level();
    for (Report r : c.reports) {
      if (r == kFall) gm->Olay_OyuncuDustu(nullptr, nullptr);
      if (r == kFinish) gm->Olay_LevelTamamlandi(nullptr, nullptr);
    }
    EXPECT_EQ(CachedPrefs::GetInt(PInt::toplam_oyun), 1);
    EXPECT_EQ(gm->say_dusme, 1);
    EXPECT_EQ(Prefs::QuestDailyGameCount(), 1);
    EXPECT_EQ(Prefs::GamesWon(), c.wins);
    EXPECT_EQ(Prefs::QuestDailyLevelComplete(), c.wins);
    EXPECT_EQ(mode->placements, c.wins ? 1 : 2) << "only a fall that ends an unfinished run places again";

    mode->StartGame();
    gm->Olay_OyuncuDustu(nullptr, nullptr);
    EXPECT_EQ(CachedPrefs::GetInt(PInt::toplam_oyun), 2) << "the next run";
    engine.reset();
  }
}

TEST_F(RunTest, ScoreboardIsTallerAfterARunThatReachedANewRank) {
  struct Case {
    int storedPoints;
    int expectedHeight;
  };
  // 240 + 60 crosses the first rank's 250 points; 0 + 60 does not.
  for (const Case c : {Case{240, 122}, Case{0, 107}}) {
    SCOPED_TRACE(c.storedPoints);
    Totals(c.storedPoints, 0);
    ScoreCollision::LastTrigger = nullptr;
    Level();
    Touch("SurfaceB");
    Touch("SurfaceA");
    const bool newRank = c.expectedHeight == 122;
    EXPECT_EQ(gm->NewRankAktif, newRank);
    EXPECT_EQ(engine->Find("RankPanel3D") != nullptr, newRank);
    gm->Olay_OyuncuDustu(nullptr, nullptr);
    EXPECT_EQ(BoardHeight(), static_cast<float>(c.expectedHeight));
    EXPECT_EQ(Any("Background")->GetComponent<RectTransform>()->sizeDelta.x, 300.f);
    EXPECT_FALSE(gm->NewRankAktif);
    EXPECT_EQ(engine->Find("PanelNewRank")->GetComponent<Animator>()->IsTriggerSet("Oynat"), newRank);
    if (newRank) {
      EXPECT_EQ(Any("OldRank")->GetComponent<Image>()->sprite, "");
      EXPECT_EQ(Any("NewRank")->GetComponent<Image>()->sprite, "silver1");
      EXPECT_EQ(Any("RankText")->GetComponent<Text>()->text, "SILVER I");
      EXPECT_EQ(gm->rank_id, 1);
      // The sign goes after eight seconds.
      Frames(401);
      EXPECT_EQ(engine->Find("RankPanel3D"), nullptr);
    }
    engine.reset();
  }
}

TEST_F(RunTest, DeathRunCompletionShowsNoInterstitialAndStaysAtTheFinish) {
  GameState::OyunMode = OyunMode::Parkour;
  std::vector<ParkourMap> deathRuns;
  for (int m = 0; m < static_cast<int>(EnumNames<ParkourMap>::names.size()); ++m)
    if (GameState::IsDeathrunMap(static_cast<ParkourMap>(m))) deathRuns.push_back(static_cast<ParkourMap>(m));
  ASSERT_FALSE(deathRuns.empty());
  GameState::ParkourMap = deathRuns.front();
  // The shell loads the death run's own scene: give it the test map.
  Write(GameState::SelectionSceneName(), vn::testing::kMap);

  engine = std::make_unique<Engine>(EngineConfig{.scenesDir = dir.string()});
  ASSERT_NE(engine->scenes().LoadScene("game2"), nullptr);
  GameObject* ads = engine->CreateObject("Ads");
  GameObject* panel = engine->CreateObject("HousePanel");
  auto* interstitial = ads->AddComponent<ReklamInterstitial>();
  interstitial->housePanel = panel;
  sim::PlayerSpec ps;
  ps.position = vn::testing::TestModeManager::kStart;
  player = sim::SpawnPlayer(*engine, ps);
  mode = engine->CreateObject("ModeManager")->AddComponent<vn::testing::TestModeManager>();
  GameState::GameManager = mode;
  Frames(2);
  gm = GameState::gameManagerSingle.get();
  ASSERT_NE(gm, nullptr);
  engine->physics().SetGravity(Vec3(0.f));
  mode->StartGame();
  GameState::reklam_beklendi = true;  // one is due

  log::Capture cap;
  Touch("Finish");
  EXPECT_TRUE(GameState::b_levelTamamlandi);
  EXPECT_EQ(Prefs::GamesWon(), 1);
  EXPECT_EQ(Prefs::QuestDailyLevelComplete(), 1);
  const int placements = mode->placements;
  // The mode manager follows the completion with its fall.
  gm->Olay_OyuncuDustu(nullptr, nullptr);
  EXPECT_TRUE(cap.Contains("deathrun level tamamlandi reklam yok."));
  EXPECT_FALSE(interstitial->IsShowing());
  EXPECT_EQ(GameState::AdShowSession, 0);
  EXPECT_EQ(mode->placements, placements);
  EXPECT_EQ(mode->skies, 0);

  // A death-run fall that was not completed does ask for one.
  mode->StartGame();
  gm->Olay_OyuncuDustu(nullptr, nullptr);
  EXPECT_TRUE(interstitial->IsShowing());
  EXPECT_EQ(GameState::AdShowSession, 1);
}

TEST_F(RunTest, FallWithoutInterstitialControllerIsLoggedAndButtonsWaitWhenAnAdIsDue) {
  Level();
  GameState::reklam_beklendi = true;
  GameState::ScoreboardReklamBekle = 0.5f;
  log::Capture cap;
  gm->Olay_OyuncuDustu(nullptr, nullptr);
  EXPECT_TRUE(cap.Contains("!! GameState.ReklamInterstitial null"));
  EXPECT_FALSE(Any("Buttons")->activeSelf());
  Frames(30);
  EXPECT_TRUE(Any("Buttons")->activeSelf());
  GameState::ScoreboardReklamBekle = 0.1f;
}

TEST_F(RunTest, HousePanelIsPacedCountedAndClosed) {
  Level();
  GameObject* panel = engine->CreateObject("HousePanel");
  GameObject* label = engine->CreateObject("HouseText");
  auto* text = label->AddComponent<Text>();
  auto* ads = engine->CreateObject("Ads")->AddComponent<ReklamInterstitial>();
  ads->housePanel = panel;
  ads->housePanelText = text;
  ads->messages = {"Tip: land on a new surface to score"};
  GameState::reklam_sayac = 3;
  Prefs::SetAdShowTotal(5);
  Frames(1);
  EXPECT_FALSE(panel->activeSelf());

  // Not due yet: nothing is shown.
  ads->ReklamiGoster();
  EXPECT_FALSE(ads->IsShowing());
  Frames(100);  // two seconds of play
  EXPECT_EQ(GameState::reklam_sayac, 1);
  EXPECT_FALSE(GameState::reklam_beklendi);
  Frames(50);
  EXPECT_EQ(GameState::reklam_sayac, 0);
  EXPECT_TRUE(GameState::reklam_beklendi);

  gm->Olay_OyuncuDustu(nullptr, nullptr);
  EXPECT_TRUE(ads->IsShowing());
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_EQ(text->text, "Tip: land on a new surface to score");
  EXPECT_EQ(GameState::AdShowSession, 1);
  EXPECT_EQ(Prefs::AdShowTotal(), 6);
  EXPECT_FALSE(GameState::reklam_beklendi);
  EXPECT_EQ(GameState::reklam_sayac, ReklamInterstitial::wait);
  EXPECT_EQ(GameState::AdCallbackSession, 0);

  ads->Close();
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_EQ(GameState::AdCallbackSession, 1);
  EXPECT_EQ(Prefs::AdCallbackTotal(), 1);
  ads->Close();  // a second close counts nothing
  EXPECT_EQ(GameState::AdCallbackSession, 1);
  // The next fall comes before the count ran out: nothing shows.
  mode->StartGame();
  gm->Olay_OyuncuDustu(nullptr, nullptr);
  EXPECT_FALSE(ads->IsShowing());
  EXPECT_EQ(GameState::AdShowSession, 1);
}

TEST_F(RunTest, CountWaitsInTheMenuScenes) {
  for (const char* scene : {"mainmenu", "kutu", "wheel", "game2"}) {
    SCOPED_TRACE(scene);
    Engine e(EngineConfig{.scenesDir = dir.string()});
    ASSERT_NE(e.scenes().LoadSceneFromJson(scene, R"({ "objects": [] })", LoadSceneMode::Single), nullptr);
    auto* ads = e.CreateObject("Ads")->AddComponent<ReklamInterstitial>();
    GameState::reklam_sayac = 10;
    e.Run(1, 0.02f);
    ads->Tick();
    EXPECT_EQ(GameState::reklam_sayac, std::string_view(scene) == "game2" ? 9 : 10);
  }
}

TEST_F(RunTest, FallBelowResetYIsNoticedWithinASecond) {
  Level();
  player->GetComponent<PlayerDownControl>()->ResetY = -5.f;
  player->active180 = true;
  gm->m_playerRigidBody->SetKinematic(false);
  player->transform().SetPosition(Vec3(0.f, -6.f, 30.f));
  int frames = 0;
  while (GameState::gameStarted && frames < 60) {
    Frames(1);
    ++frames;
  }
  EXPECT_FALSE(GameState::gameStarted);
  EXPECT_LE(frames, 50);
  EXPECT_EQ(gm->say_dusme, 1);
  EXPECT_FALSE(player->active180);
  EXPECT_EQ(player->transform().position(), vn::testing::TestModeManager::kStart);
}

TEST_F(RunTest, TouchingADeathFloorIsAFallAtOnce) {
  Level();
  gm->m_playerRigidBody->SetKinematic(false);
  // Three metres above the floor's top (-1.5), far above ResetY: only the touch can end the run.
  // With the level's gravity the player lands and presses on the floor.
  engine->physics().SetGravity(Vec3(0.f, -13.5f, 0.f));
  player->transform().SetPosition(Vec3(40.f, 2.5f, 0.f));
  gm->m_playerRigidBody->SetVelocity(Vec3(0.f, -15.f, 0.f));
  int frames = 0;
  while (GameState::gameStarted && frames < 50) {
    Frames(1);
    ++frames;
  }
  EXPECT_FALSE(GameState::gameStarted);
  // About 0.2 s of falling, and the run ends on the step of the touch.
  EXPECT_LE(frames, 15);
  EXPECT_EQ(gm->say_dusme, 1);
  EXPECT_EQ(player->transform().position(), vn::testing::TestModeManager::kStart);
}

TEST_F(RunTest, FirstInputSamplesTenFixedSteps) {
  withInputManager = true;
  Level();
  ASSERT_TRUE(InputManager::i);
  EXPECT_FALSE(gm->speedList);
  gm->m_playerRigidBody->SetKinematic(false);
  gm->m_playerRigidBody->SetVelocity(Vec3(3.f, 0.f, 4.f));
  Frames(1);
  player->inputData->look_x = 0.25f;
  const float first = glm::length(player->velXZ) * 51.f;
  ASSERT_GT(first, 0.f);
  // The first press of the run raises the input manager's first-input event.
  InputManager::i->PointerDown("jump");
  ASSERT_TRUE(gm->speedList && gm->lookList);
  EXPECT_FLOAT_EQ((*gm->speedList)[0], first);
  EXPECT_EQ((*gm->lookList)[0], 0.25f);
  Frames(8);
  EXPECT_EQ((*gm->speedList)[9], 0.f);  // the tenth sample is still to come
  Frames(1);
  // The input manager clears the look input every frame; the later look samples follow it.
  for (int i = 0; i < 10; ++i) EXPECT_GT((*gm->speedList)[i], 0.f) << i;
  EXPECT_EQ((*gm->lookList)[9], player->inputData->look_x);
  // The samples stay into the next run until its own first input.
  gm->Olay_OyuncuDustu(nullptr, nullptr);
  mode->StartGame();
  EXPECT_GT((*gm->speedList)[9], 0.f);
}

class FakeSession : public NetworkLink {
 public:
  bool IsConnected() const override { return true; }
  void SendTrapActivated(const std::string&, int) override {}
  void SendLevelComplete(const std::string& nick, int score, float time) override {
    sent.push_back({nick, score, time});
  }
  struct Sent {
    std::string nick;
    int score;
    float time;
  };
  std::vector<Sent> sent;
};

TEST_F(RunTest, FinishCompletesTheRunAndReportsItOnline) {
  Level();
  auto* session = engine->CreateObject("Session")->AddComponent<FakeSession>();
  NetworkLink::i = session;
  Touch("SurfaceB");
  Touch("SurfaceA");  // 60
  Frames(100);
  player->active180 = true;
  Touch("Finish");
  NetworkLink::i = nullptr;
  ASSERT_EQ(session->sent.size(), 1u);
  EXPECT_EQ(session->sent[0].nick, "Tester");
  EXPECT_EQ(session->sent[0].score, 60);
  EXPECT_EQ(session->sent[0].time, static_cast<float>(gm->m_TimeManager->Seconds()));
  EXPECT_GE(session->sent[0].time, 2.f);
  EXPECT_FALSE(player->active180);
  EXPECT_TRUE(GameState::b_levelTamamlandi);
  EXPECT_FALSE(GameState::gameStarted);
  EXPECT_FALSE(gm->m_TimeManager->running);
  EXPECT_EQ(CachedPrefs::GetInt(PInt::toplam_puan), 60);
  EXPECT_EQ(CachedPrefs::GetInt(PInt::hiScore), 60);
  // The completion leaves the player where it finished.
  EXPECT_NE(player->transform().position(), vn::testing::TestModeManager::kStart);
}

TEST_F(RunTest, RandomizedStartStaysWithinTheSpread) {
  Level();
  Transform& t = player->transform();
  for (int i = 0; i < 20; ++i) {
    const Vec3 before = t.position();
    gm->RandomizePlayerLocation();
    const Vec3 d = t.position() - before;
    EXPECT_LE(std::abs(glm::dot(d, t.right())), 1.5f + 1e-4f);
    EXPECT_LE(std::abs(glm::dot(d, t.forward())), 0.5f + 1e-4f);
    EXPECT_NEAR(d.y, 0.f, 1e-4f);
  }
}

TEST_F(RunTest, DeathFeedDropsARepeatWithinASecond) {
  Level();
  GameObject* feed = engine->Find("DeathFeed");
  // Start cleared the designer's left-over entry and kept the template hidden.
  ASSERT_EQ(feed->transform().children().size(), 1u);
  EXPECT_FALSE(engine->Find("DeathFeed")->transform().children()[0]->gameObject().activeSelf());
  log::Capture cap;
  DeathControlPanel::AddDeath("Ana");
  DeathControlPanel::AddDeath("Ana");
  DeathControlPanel::AddDeath("Bo");
  EXPECT_TRUE(cap.Contains("last_DeathTimes koruma -- Ana"));
  EXPECT_EQ(feed->transform().children().size(), 3u);
  Frames(60);
  DeathControlPanel::AddDeath("Ana");
  EXPECT_EQ(feed->transform().children().size(), 4u);
  Frames(100);  // the first two entries are 3.2 s old
  EXPECT_EQ(feed->transform().children().size(), 2u);
}

TEST_F(RunTest, LevelExitEventNamesTheVisit) {
  std::string name;
  std::map<std::string, std::string> record;
  AnalyticsService::CustomEvent = [&](const std::string& n, const std::map<std::string, std::string>& r) {
    name = n;
    record = r;
  };
  GameState::randomMap = true;
  GameState::OyunSeviye = OyunSeviye::Normal;
  Level();
  gm->Olay_OyuncuDustu(nullptr, nullptr);
  gm->AnalyticsBolumdenCikildi();
  AnalyticsService::CustomEvent = nullptr;
  GameState::randomMap = false;
  EXPECT_EQ(name, "level_exit");
  EXPECT_EQ(record["mode"], "Casual");
  EXPECT_EQ(record["map"], "RANDOM");
  EXPECT_EQ(record["seviye"], "Normal");
  EXPECT_EQ(record["say_dusme"], "1");
  EXPECT_EQ(record["toplam_oyun"], "1");
  EXPECT_EQ(record.size(), 10u);
}

}  // namespace
