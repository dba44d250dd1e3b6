// Daily quests through a loaded quest HUD: what the panels show, when coins are paid, the UTC day
// change, and what a broken quest file does to the level.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/common/sim.h"
#include "economy/inventory_helpers.h"
#include "persistence/prefs.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "session/i_game_manager.h"
#include "session/quest_manager.h"
#include "session/score_board_manager.h"
#include "session_fixture.h"
#include "state/game_utils.h"

using namespace vn;
using namespace std::chrono;
using vn::testing::SessionEngineTest;

namespace {

// Each test points QuestManager at a quest file in a temporary directory, loads a three-panel HUD
// from JSON, writes day counters through Prefs and calls ReloadQuestData, then reads texts, bars
// and coins back from the scene. QuestManager's file path and hooks and the GameUtils clock are
// static state, so the fixture sets them before a load and puts them back afterwards. A second
// fixture runs the shipped level instead, to check that a quest payment and the scoreboard agree
// at the end of a run.
constexpr float kBarWidth = 200.f;
// Must match the heights of Bg and A in the panel JSON, as kBarWidth must match the width of Bg;
// the bar expectations are computed from these two.
constexpr float kBarHeight = 12.f;

// One panel object for the container; bars are kBarWidth wide, B is left taller than A on purpose.
std::string Panel(const std::string& n) {
  // The name is spliced into every path, so Panel("P0") refers to "Quests/P0/Bar/A" and the like,
  // which resolves only under a root called Quests. The starting state is deliberately wrong:
  // widths 77 and 33, placeholder texts and an active Done mark. A test that then reads 0, "0 / 5"
  // or a hidden mark proves that the quest code wrote it.
  return R"({ "name": ")" + n + R"(", "components": [ { "type": "QuestPanel", "imgQuest": "Quests/)" + n +
         R"(/Icon", "txtQuestName": "Quests/)" + n + R"(/Name", "txtQuestStatus": "Quests/)" + n +
         R"(/Status", "pb": "Quests/)" + n + R"(/Bar", "goQuestComplete": "Quests/)" + n + R"(/Done" } ],
    "children": [
      { "name": "Icon", "components": [ { "type": "Image" } ] },
      { "name": "Name", "components": [ { "type": "Text", "text": "placeholder" } ] },
      { "name": "Status", "components": [ { "type": "Text", "text": "placeholder" } ] },
      { "name": "Done", "active": true },
      { "name": "Bar", "components": [ { "type": "QuestProgressBar", "pbBg": "Quests/)" +
         n + R"(/Bar/Bg", "pbA": "Quests/)" + n + R"(/Bar/A", "pbB": "Quests/)" + n + R"(/Bar/B" } ],
        "children": [
          { "name": "Bg", "components": [ { "type": "RectTransform", "sizeDelta": [200, 12] } ] },
          { "name": "A", "components": [ { "type": "RectTransform", "sizeDelta": [77, 12] } ] },
          { "name": "B", "components": [ { "type": "RectTransform", "sizeDelta": [33, 40] } ] } ] } ] })";
}

// Three panels for two quests: the spare one must be hidden.
std::string Hud() {
  // The manager sits on its own root and reaches the panels by the name "Quests", so hiding panels
  // does not touch the object that runs the quests.
  return R"({ "objects": [
    { "name": "QuestRoot", "components": [ { "type": "QuestManager", "questPanelMain": "Quests" } ] },
    { "name": "Quests", "children": [ )" +
         Panel("P0") + "," + Panel("P1") + "," + Panel("P2") + R"( ] } ] })";
}

// The rewards differ, so a coin balance tells which quest paid: 50 for games, 30 for levels. The
// second entry has no sprQuest, which also shows that the key may be left out.
constexpr const char* kTwoQuests = R"({ "quests": [
  { "questType": "DailyGameCount", "max": 5, "QuestName": "Play 5 runs", "reward_coin": 50, "sprQuest": "q_games" },
  { "questType": "DailyLevelComplete", "max": 2, "QuestName": "Finish 2 maps", "reward_coin": 30 } ] })";

// sys_days counts from the epoch in UTC, so the result does not depend on the time zone of the
// machine.
system_clock::time_point Utc(year_month_day day, seconds sinceMidnight) { return sys_days{day} + sinceMidnight; }

// Base for the tests that use a generated HUD. Order matters: the clock and the quest file are in
// place before LoadHud, because the load itself reads the quests and today's counters.
class QuestTest : public SessionEngineTest {
 protected:
  void SetUp() override {
    SessionEngineTest::SetUp();
    savedFile = QuestManager::QuestFile();
    // The process id keeps test processes running side by side from overwriting each other's quest
    // file.
    dir = std::filesystem::temp_directory_path() / ("vn_quests_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Noon is far from midnight on both sides, and the clock stands still, so the day changes only
    // when a test moves it.
    SetNow(Utc(2025y / 12 / 18, hours(12)));
    WriteQuests(kTwoQuests);
  }
  void TearDown() override {
    QuestManager::SetQuestFile(savedFile);
    // The hooks may hold references to locals of the test body, which are gone by now, so they are
    // cleared before the engine is torn down.
    QuestManager::boostCaseUpdate = nullptr;
    QuestManager::showCoinTotal = nullptr;
    // Drops the clock that captured this fixture before the fixture is destroyed.
    GameUtils::SetClock({});
    std::filesystem::remove_all(dir);
    SessionEngineTest::TearDown();
  }
  void SetNow(system_clock::time_point t) {
    now = t;
    // The lambda reads the member at each call instead of holding a copy of the time, so the
    // fixture has to outlive the installed clock.
    GameUtils::SetClock([this] { return now; });
  }
  void WriteQuests(const std::string& text) {
    const auto file = dir / "quests.json";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // path is handed over.
    std::ofstream(file, std::ios::binary) << text;
    QuestManager::SetQuestFile(file);
  }
  // Loads the HUD (fresh quest state, as every level start) and lets it start.
  QuestManager* LoadHud() {
    EXPECT_NE(engine.scenes().LoadSceneFromJson("testQuestHud", Hud(), LoadSceneMode::Single), nullptr);
    // One frame lets the components start, which fills the panels; before it they still show the
    // placeholders.
    Frames(1);
    return QuestManager::i.get();
  }
  // Through the transform tree: hidden marks and panels are not found by name.
  GameObject* Obj(const std::string& path) {
    // Only the root is looked up by name, and it stays active; everything below goes through the
    // tree. EXPECT is used because gtest's ASSERT macros cannot appear in a function that returns
    // a value.
    GameObject* root = engine.Find("Quests");
    Transform* t = root ? root->transform().Find(path) : nullptr;
    EXPECT_NE(t, nullptr) << path;
    return t ? &t->gameObject() : nullptr;
  }
  std::string Status(int p) { return Obj("P" + std::to_string(p) + "/Status")->GetComponent<Text>()->text; }
  Vec2 BarA(int p) { return Obj("P" + std::to_string(p) + "/Bar/A")->GetComponent<RectTransform>()->sizeDelta; }
  Vec2 BarB(int p) { return Obj("P" + std::to_string(p) + "/Bar/B")->GetComponent<RectTransform>()->sizeDelta; }
  bool Done(int p) { return Obj("P" + std::to_string(p) + "/Done")->activeSelf(); }

  // The path in force before the test, kept so that TearDown can hand it back to later tests.
  std::filesystem::path savedFile, dir;
  system_clock::time_point now;
};

TEST_F(QuestTest, FirstReloadOfTheDayShowsZeroAndEmptyBars) {
  InventoryHelpers::SetCoin(10);
  QuestManager* m = LoadHud();
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->questDatas.size(), 2u);
  EXPECT_EQ(Status(0), "0 / 5");
  EXPECT_EQ(Status(1), "0 / 2");
  EXPECT_EQ(Obj("P0/Name")->GetComponent<Text>()->text, "Play 5 runs");
  EXPECT_EQ(Obj("P0/Icon")->GetComponent<Image>()->sprite, "q_games");
  EXPECT_FLOAT_EQ(BarA(0).x, 0.f);
  EXPECT_FLOAT_EQ(BarB(0).x, 0.f);
  // B takes A's height whatever the designer left in it.
  EXPECT_FLOAT_EQ(BarB(0).y, kBarHeight);
  EXPECT_FALSE(Done(0));
  EXPECT_FALSE(Done(1));
  // The spare panel has no quest and does not show its placeholder.
  EXPECT_FALSE(Obj("P2")->activeSelf());
  // A load with no progress pays nothing and leaves the completion mark at 0.
  EXPECT_EQ(InventoryHelpers::Coin(), 10);
  EXPECT_EQ(Prefs::QuestDailyGameCount_Complete(), 0);
}

TEST_F(QuestTest, ProgressMovesBothBarsAndAJumpPastTheTargetPaysOnce) {
  InventoryHelpers::SetCoin(10);
  // Both hooks are installed before the load because the load already fires the boost update once.
  int boostUpdates = 0;
  std::vector<std::string> coinTexts;
  QuestManager::boostCaseUpdate = [&] { ++boostUpdates; };
  QuestManager::showCoinTotal = [&](const std::string& s) { coinTexts.push_back(s); };
  QuestManager* m = LoadHud();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(boostUpdates, 1);

  Prefs::SetQuestDailyGameCount(3);
  m->ReloadQuestData();
  EXPECT_EQ(Status(0), "3 / 5");
  // 200 * 3 / 5 = 120 for A, while B still shows the value of the reload before, which was 0.
  EXPECT_FLOAT_EQ(BarA(0).x, kBarWidth * 3 / 5);
  EXPECT_FLOAT_EQ(BarB(0).x, 0.f);
  EXPECT_FALSE(Done(0));
  EXPECT_EQ(InventoryHelpers::Coin(), 10);

  // Jumps from 3 to 9 over the target of 5. The shown value is capped at 5, and the reward is paid
  // once, not once for each step beyond the target.
  Prefs::SetQuestDailyGameCount(9);
  m->ReloadQuestData();
  EXPECT_EQ(Status(0), "5 / 5");
  EXPECT_EQ(m->questDatas[0].Curr(), 5);
  EXPECT_FLOAT_EQ(BarA(0).x, kBarWidth);
  // B trails A by one change: A goes to the full 200 while B takes the 120 that A had.
  EXPECT_FLOAT_EQ(BarB(0).x, kBarWidth * 3 / 5);
  EXPECT_TRUE(Done(0));
  EXPECT_FALSE(Done(1));
  // 10 coins at the start plus the reward of 50.
  EXPECT_EQ(InventoryHelpers::Coin(), 60);
  EXPECT_EQ(Prefs::QuestDailyGameCount_Complete(), 1);
  // The total is announced only when coins are paid, so the reload at 3 left no entry.
  EXPECT_EQ(coinTexts, std::vector<std::string>{"60"});

  // More runs the same day, and the next level's fresh panels, pay nothing more.
  Prefs::SetQuestDailyGameCount(10);
  m->ReloadQuestData();
  EXPECT_EQ(Status(0), "5 / 5");
  // The new scene has fresh quest objects, so only the stored completion mark can stop a second
  // payment.
  LoadHud();
  EXPECT_TRUE(Done(0));
  EXPECT_EQ(Status(0), "5 / 5");
  EXPECT_EQ(InventoryHelpers::Coin(), 60);
  // One update per reload, changed or not: two loads plus the reloads at 3, 9 and 10.
  EXPECT_EQ(boostUpdates, 5);
}

TEST_F(QuestTest, UnchangedCounterLeavesThePanelUntouched) {
  QuestManager* m = LoadHud();
  ASSERT_NE(m, nullptr);
  Prefs::SetQuestDailyLevelComplete(1);
  m->ReloadQuestData();
  ASSERT_EQ(Status(1), "1 / 2");
  // Marker texts that no quest would produce; a reload that rewrote the panel would replace them.
  // P1 has progress and P0 is still at zero, so both kinds of unchanged counter are covered.
  Obj("P1/Status")->GetComponent<Text>()->text = "left alone";
  Obj("P0/Status")->GetComponent<Text>()->text = "left alone";
  m->ReloadQuestData();
  EXPECT_EQ(Status(1), "left alone");
  EXPECT_EQ(Status(0), "left alone");
}

TEST_F(QuestTest, ANewUtcDayStartsFromZeroAndPaysAgain) {
  // Thirty seconds before midnight; the next clock value is one minute later, on the other side of
  // it.
  SetNow(Utc(2025y / 12 / 18, hours(23) + minutes(59) + seconds(30)));
  EXPECT_EQ(QuestManager::DateString(), "18122025");
  InventoryHelpers::SetCoin(0);
  QuestManager* m = LoadHud();
  ASSERT_NE(m, nullptr);
  Prefs::SetQuestDailyLevelComplete(2);
  m->ReloadQuestData();
  ASSERT_EQ(InventoryHelpers::Coin(), 30);

  SetNow(Utc(2025y / 12 / 19, seconds(30)));
  EXPECT_EQ(QuestManager::DateString(), "19122025");
  // The counters read 0 as soon as the clock moves, before any reload, because the day is part of
  // the key they are stored under.
  EXPECT_EQ(Prefs::QuestDailyLevelComplete(), 0);
  EXPECT_EQ(Prefs::QuestDailyLevelComplete_Complete(), 0);
  m->ReloadQuestData();
  EXPECT_EQ(Status(1), "0 / 2");

  Prefs::SetQuestDailyLevelComplete(2);
  m->ReloadQuestData();
  // 30 from the first day plus 30 from the second; yesterday's completion mark does not block
  // today's payment.
  EXPECT_EQ(InventoryHelpers::Coin(), 60);
  // Yesterday's values are kept under yesterday's keys, never deleted.
  SetNow(Utc(2025y / 12 / 18, hours(20)));
  EXPECT_EQ(Prefs::QuestDailyLevelComplete(), 2);
  EXPECT_EQ(Prefs::QuestDailyLevelComplete_Complete(), 1);
}

TEST_F(QuestTest, AFallAndACompletionAddToTheirOwnCounters) {
  // No HUD is loaded here: the counting functions are static and write straight to the stored
  // counters.
  QuestManager::CountFall(800, 120);
  EXPECT_EQ(Prefs::QuestDailyGameCount(), 1);
  EXPECT_EQ(Prefs::QuestDailyScore(), 800);
  EXPECT_EQ(Prefs::QuestDailyPlayTime(), 120);
  EXPECT_EQ(Prefs::QuestDailyLevelComplete(), 0);
  QuestManager::CountCompletion();
  QuestManager::CountFall(200, 30);
  // Two falls make 2 games; the completion between them adds no game. Score is 800 + 200 and play
  // time 120 + 30.
  EXPECT_EQ(Prefs::QuestDailyGameCount(), 2);
  EXPECT_EQ(Prefs::QuestDailyScore(), 1000);
  EXPECT_EQ(Prefs::QuestDailyPlayTime(), 150);
  EXPECT_EQ(Prefs::QuestDailyLevelComplete(), 1);
}

// One way to spoil the quest file, with the text that the error must contain.
struct BrokenFile {
  const char* what;
  const char* text;  // nullptr: no file at all
  const char* named;  // what the logged error must name besides the file
};

class BrokenQuestFileTest : public QuestTest, public ::testing::WithParamInterface<BrokenFile> {};

TEST_P(BrokenQuestFileTest, IsRefusedWithTheFileAndEntryNamedAndTheLevelGoesOn) {
  const BrokenFile& c = GetParam();
  if (c.text)
    WriteQuests(c.text);
  else
    QuestManager::SetQuestFile(dir / "missing.json");
  InventoryHelpers::SetCoin(25);
  // In the "unknown type" case the first entry is valid with a target of 5 and a reward of 1. A
  // count of 7 would complete it, so if the good entry were kept, the balance would become 26
  // instead of staying 25.
  Prefs::SetQuestDailyGameCount(7);

  // Capturing starts before the load, since that is when the file is read and the error logged.
  log::Capture cap;
  QuestManager* m = LoadHud();
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->questDatas.empty());
  const std::string file = QuestManager::QuestFile().string();
  bool named = false;
  // File and detail must stand in the same error entry; two separate messages do not count.
  for (const auto& e : cap.Entries())
    if (e.level == log::Level::Error && e.text.find(file) != std::string::npos &&
        e.text.find(c.named) != std::string::npos)
      named = true;
  EXPECT_TRUE(named) << c.what;
  // Nothing stored is lost or paid, every panel is hidden, and frames keep running.
  Frames(3);
  // A reload with an empty quest list has to work too, since the level goes on calling it.
  m->ReloadQuestData();
  EXPECT_EQ(InventoryHelpers::Coin(), 25);
  EXPECT_EQ(Prefs::QuestDailyGameCount(), 7);
  EXPECT_FALSE(Obj("P0")->activeSelf());
}

// Entry numbers in the expected texts start at 0, so quests[1] is the second entry. Entries with a
// readable name are also expected by that name; the one without a name is known by its number
// alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenQuestFileTest,
    ::testing::Values(
        BrokenFile{"missing file", nullptr, "cannot read"},
        BrokenFile{"not json", "{ \"quests\": [", "not valid JSON"},
        BrokenFile{"no list", R"({ "quest": [] })", "\"quests\""},
        BrokenFile{"unknown type",
                   R"({ "quests": [ { "questType": "DailyGameCount", "max": 5, "QuestName": "A", "reward_coin": 1 },
                     { "questType": "DailyKills", "max": 5, "QuestName": "B", "reward_coin": 1 } ] })",
                   "quests[1] (\"B\")"},
        BrokenFile{"zero target", R"({ "quests": [ { "questType": "DailyScore", "max": 0, "QuestName": "C", "reward_coin": 1 } ] })",
                   "quests[0] (\"C\"): \"max\""},
        BrokenFile{"fractional target", R"({ "quests": [ { "questType": "DailyScore", "max": 2.5, "QuestName": "C", "reward_coin": 1 } ] })",
                   "\"max\""},
        BrokenFile{"negative reward", R"({ "quests": [ { "questType": "DailyScore", "max": 3, "QuestName": "D", "reward_coin": -5 } ] })",
                   "\"reward_coin\""},
        BrokenFile{"missing name", R"({ "quests": [ { "questType": "DailyScore", "max": 3, "reward_coin": 5 } ] })",
                   "quests[0]: \"QuestName\" is missing"},
        BrokenFile{"misspelt key", R"({ "quests": [ { "questType": "DailyScore", "max": 3, "QuestName": "E", "reward_coin": 5, "rewardcoin": 5 } ] })",
                   "unknown key \"rewardcoin\""}),
    [](const ::testing::TestParamInfo<BrokenFile>& i) {
      // gtest accepts only letters, digits and underscores in a case name, so "zero target"
      // becomes "zero_target".
      std::string n = i.param.what;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

// The shipped level shell with the shipped quest list and map: a quest paid when a run ends shows
// the new balance in the scoreboard's coin total, after the run controller wrote the balance the
// run ended with.
class ShellQuestTest : public vn::testing::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // The component types have to be known to the engine before the scene that uses them is
    // loaded.
    sim::RegisterGameComponents();
    // The order here must match the std::tie in TearDown. The values are fixed afterwards so that
    // leftovers from another test cannot choose a different mode or map.
    saved = {GameState::OyunMode, GameState::mapIdx, GameState::randomMap};
    GameState::OyunMode = OyunMode::Casual;
    GameState::mapIdx = 0;
    GameState::randomMap = false;
    GameState::b_levelTamamlandi = false;
    GameState::gameStarted = false;
  }
  void TearDown() override {
    // The engine goes first, while the game state its objects use is still in place; only then is
    // the manager pointer cleared and the saved state restored.
    engine.reset();
    GameState::GameManager = nullptr;
    std::tie(GameState::OyunMode, GameState::mapIdx, GameState::randomMap) = saved;
    GameState::b_levelTamamlandi = false;
    GameState::gameStarted = false;
    SessionTest::TearDown();
  }
  std::tuple<OyunMode, int, bool> saved;
  std::unique_ptr<Engine> engine;
};

TEST_F(ShellQuestTest, AQuestPaidAtTheEndOfARunShowsInTheScoreboardsCoinTotal) {
  InventoryHelpers::SetCoin(100);
  engine = std::make_unique<Engine>(EngineConfig{.scenesDir = std::string(VELONAUT_SOURCE_DATA_DIR) + "/scenes"});
  ASSERT_NE(engine->scenes().LoadScene("game2"), nullptr);
  // A few frames let the scene's components start, so that the singletons checked next exist.
  engine->Run(4, 0.02f);
  ASSERT_TRUE(GameState::GameManager);
  ASSERT_TRUE(QuestManager::i);
  ASSERT_TRUE(ScoreBoardManager::i && ScoreBoardManager::i->txtCoinTotal && ScoreBoardManager::i->txtCoin);
  // The games quest is one fall short of its target.
  const QuestData* games = nullptr;
  // Searched by type, so the test does not depend on the order of the shipped list. The pointer
  // refers into questDatas and holds only while that list is not rebuilt.
  for (const QuestData& q : QuestManager::i->questDatas)
    if (q.questType == QuestType::DailyGameCount) games = &q;
  ASSERT_NE(games, nullptr);
  // With a reward of 0 the balance would be 100 whether or not the quest was paid, and the test
  // would prove nothing.
  ASSERT_GT(games->reward_coin, 0);
  // With a target of 5, for example, this stores 4, and the fall below makes it 5.
  Prefs::SetQuestDailyGameCount(games->max - 1);

  // Ends the run through the manager's own fall handler, so counting, payment and scoreboard run
  // in their real order.
  GameState::GameManager->Olay_OyuncuDustu(nullptr, nullptr);
  ASSERT_EQ(Prefs::QuestDailyGameCount_Complete(), 1);
  const int balance = 100 + games->reward_coin;
  EXPECT_EQ(InventoryHelpers::Coin(), balance);
  // Fails if the scoreboard keeps the 100 written for the run after the quest has paid.
  EXPECT_EQ(ScoreBoardManager::i->txtCoinTotal->text, std::to_string(balance));
  // The gain line stays the run's own coins.
  EXPECT_EQ(ScoreBoardManager::i->txtCoin->text, "+0 zp");
}

TEST(QuestFile, TheShippedQuestListLoads) {
  std::vector<QuestData> quests;
  std::string error;
  // Loads without an engine or scene; on failure the loader's own error text is printed with the
  // assertion.
  ASSERT_TRUE(QuestManager::LoadQuests(std::filesystem::path(VELONAUT_SOURCE_DATA_DIR) / "quests.json", quests, error))
      << error;
  EXPECT_FALSE(quests.empty());
}

}  // namespace
