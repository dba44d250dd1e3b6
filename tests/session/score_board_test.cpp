// The end-of-run scoreboard as a level places it: a scene document with the panel, its texts, the
// player's own row and the room's list, driven through the engine loop the way the run controller
// and the online session drive it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "persistence/cached_prefs.h"
#include "persistence/prefs.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "session/score_board_manager.h"
#include "session/time_manager.h"
#include "session_fixture.h"
#include "state/game_state.h"

using namespace vn;
using vn::testing::SessionEngineTest;

namespace {

// Component fields such as "m_score" hold the name of another object in the document, so renaming
// an object means changing every field that points to it. The panel starts off-centre at scale
// zero so that tests can see what the set-up and Show change. replaceImages is indexed by rank
// number: rank 3 takes entry 3, "silver3". The row template and the player's row share the
// ScoresContent container with the rows made at run time.
constexpr const char* kLevelUi = R"({ "objects": [
  { "name": "RunController", "components": [
      { "type": "ScoreBoardManager",
        "m_ScoreBoard": "ScoreBoard", "m_PnlScoreboardButtons": "Buttons", "m_PnlResetRewarded": "Rewarded",
        "m_score": "ScoreText", "m_time": "TimeText", "m_hiscore": "HiScoreText",
        "m_rankImage": "RankImage", "m_rankText": "RankText",
        "replaceImages": ["", "silver1", "silver2", "silver3"],
        "txtCoin": "CoinText", "txtCoinTotal": "CoinTotalText", "background": "Background",
        "txtScoreboardNick": "NickText", "flagImage": "FlagImage", "bgMusic": "Music",
        "goInfo": "Info", "txtInfo": "InfoText",
        "m_PnlRankingBox": "RankingBox", "m_txtRanking": "RankingText", "m_txtBestTime": "BestTimeText",
        "m_lblBesttime": "BestTimeLabel",
        "goTxtKose": "KingCorner", "txtKingKose": "KingCornerText",
        "goTxtOrta": "KingCentre", "txtKingOrta": "KingCentreText" },
      { "type": "GameScoreBoard", "ScoresContent": "ScoresContent", "goScoreBoxItem": "RowTemplate",
        "playerLineScoreboard": "PlayerRow" } ] },
  { "name": "Music", "components": [ { "type": "AudioSource" } ] },
  { "name": "Canvas", "children": [
    { "name": "ScoreBoard", "position": [30, 12, 5], "scale": [0, 0, 0], "children": [
      { "name": "Buttons" },
      { "name": "Rewarded" },
      { "name": "ScoreText", "components": [ { "type": "Text" } ] },
      { "name": "TimeText", "components": [ { "type": "Text" } ] },
      { "name": "HiScoreText", "components": [ { "type": "Text" } ] },
      { "name": "RankImage", "components": [ { "type": "Image", "sprite": "placeholder" } ] },
      { "name": "RankText", "components": [ { "type": "Text" } ] },
      { "name": "CoinText", "components": [ { "type": "Text" } ] },
      { "name": "CoinTotalText", "components": [ { "type": "Text" } ] },
      { "name": "Background", "components": [ { "type": "RectTransform", "sizeDelta": [400, 90] } ] },
      { "name": "NickText", "components": [ { "type": "Text" } ] },
      { "name": "FlagImage", "components": [ { "type": "Image" } ] },
      { "name": "RankingBox", "children": [
        { "name": "RankingText", "components": [ { "type": "Text" } ] },
        { "name": "BestTimeText", "components": [ { "type": "Text" } ] },
        { "name": "BestTimeLabel", "components": [ { "type": "Text" } ] } ] },
      { "name": "ScoresContent", "children": [
        { "name": "RowTemplate", "active": false, "position": [0, -20, 0],
          "components": [ { "type": "ScoreBoxItem", "flag": "RowFlag", "nick": "RowNick", "time": "RowTime",
                            "txtRanking": "RowPos", "imgRank": "RowRankImage", "txtRank": "RowRankLabel" } ],
          "children": [
            { "name": "RowFlag", "components": [ { "type": "Image", "sprite": "flag-template" } ] },
            { "name": "RowNick", "components": [ { "type": "Text" } ] },
            { "name": "RowTime", "components": [ { "type": "Text" } ] },
            { "name": "RowPos", "components": [ { "type": "Text" } ] },
            { "name": "RowRankImage", "components": [ { "type": "Image" } ] },
            { "name": "RowRankLabel", "components": [ { "type": "Text", "text": "rank" } ] } ] },
        { "name": "PlayerRow",
          "components": [ { "type": "ScoreBoxPlayerItem", "imgFlag": "PlayerFlag", "imgRank": "PlayerRankImage",
                            "imgRankingBg": "PlayerRankingBg", "txtBestTime": "PlayerBestTime",
                            "txtRanking": "PlayerRanking", "txtNick": "PlayerNick",
                            "txtCurrTime": "PlayerCurrTime", "txtZpAdd": "PlayerZpAdd" } ],
          "children": [
            { "name": "PlayerFlag", "components": [ { "type": "Image" } ] },
            { "name": "PlayerRankImage", "components": [ { "type": "Image" } ] },
            { "name": "PlayerRankingBg", "components": [ { "type": "Image" } ] },
            { "name": "PlayerBestTime", "components": [ { "type": "Text" } ] },
            { "name": "PlayerRanking", "components": [ { "type": "Text" } ] },
            { "name": "PlayerNick", "components": [ { "type": "Text" } ] },
            { "name": "PlayerCurrTime", "components": [ { "type": "Text" } ] },
            { "name": "PlayerZpAdd", "components": [ { "type": "Text" } ] } ] } ] } ] },
    { "name": "Info", "children": [ { "name": "InfoText", "components": [ { "type": "Text" } ] } ] },
    { "name": "KingCorner", "children": [ { "name": "KingCornerText", "components": [ { "type": "Text" } ] } ] },
    { "name": "KingCentre", "children": [ { "name": "KingCentreText", "components": [ { "type": "Text" } ] } ] }
  ] }
] })";

// Drives the board through the engine loop. The waiting score list and the nick are static state
// that outlives an engine, so both are reset around each test. Tests that need the full panel call
// Load first; until then scene, mgr and row are null.
class ScoreBoardTest : public SessionEngineTest {
 protected:
  void SetUp() override {
    SessionEngineTest::SetUp();
    // Taken before the nick is changed below, so TearDown can put back the value from before the
    // test.
    savedNick = GameState::ServerNick;
    // A list left over from an earlier test would fill the rows at the first Show, and the tests
    // that expect the board to wait would fail.
    ScoreBoardManager::ClearPendingScores();
    // Nick and flag are set before Load, because the board's set-up copies them into NickText and
    // FlagImage.
    Prefs::SetServerNick("Ann");
    Prefs::SetSelectedFlag("flag-tr");
  }
  void TearDown() override {
    // Some tests end on purpose with a list still waiting, for example the one that reopens a
    // run's set-up.
    ScoreBoardManager::ClearPendingScores();
    GameState::ServerNick = savedNick;
    SessionEngineTest::TearDown();
  }

  // Returns void because the ASSERT macros leave the function they stand in with a plain return.
  void Load() {
    // Keeps what the loader logs, so a broken document fails the test with the loader's own
    // messages and not just with a null scene.
    log::Capture cap;
    scene = engine.scenes().LoadSceneFromJson("testScoreBoard", kLevelUi, LoadSceneMode::Single);
    if (!scene)
      for (const auto& e : cap.Entries()) ADD_FAILURE() << e.text;
    ASSERT_NE(scene, nullptr);
    // One frame lets the components set themselves up before the tests read the static instances
    // and the panel's state.
    Frames(1);
    mgr = ScoreBoardManager::i.get();
    row = ScoreBoxPlayerItem::i.get();
    ASSERT_NE(mgr, nullptr);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(GameScoreBoard::i.get(), nullptr);
  }
  // By name, hidden objects included (the engine's Find sees active ones only).
  GameObject& Obj(const char* name) {
    // Returns the first live object of that name. Copied rows repeat the names of the template and
    // its children, so reach them through Rows() and not by name.
    for (const auto& go : scene->objects())
      if (go->name == name && !go->destroyed()) return *go;
    ADD_FAILURE() << "no object " << name;
    // ADD_FAILURE records the failure but does not leave the function, and a reference has to be
    // returned, so the first object stands in.
    return *scene->objects().front();
  }
  // The component is dereferenced unchecked: the named object must carry a Text, and for ImageOf
  // an Image.
  Text& TextOf(const char* name) { return *Obj(name).GetComponent<Text>(); }
  Image& ImageOf(const char* name) { return *Obj(name).GetComponent<Image>(); }
  // Reads the object's own flag and ignores its parents, so "Buttons" can count as active while
  // the panel around it is hidden.
  bool Active(const char* name) { return Obj(name).activeSelf(); }

  // The rows of the room's list now in the container, template and player row left out.
  std::vector<ScoreBoxItem*> Rows() {
    // Keeps the container's child order, which the tests rely on when they match rows[0] with the
    // first entry of a list.
    std::vector<ScoreBoxItem*> out;
    for (Transform* ch : Obj("ScoresContent").transform().children()) {
      GameObject& go = ch->gameObject();
      // Rows carry the template's name; the template and the player row are told apart by identity.
      if (go.destroyed() || &go == Template() || &go == &row->gameObject()) continue;
      if (auto* item = go.GetComponent<ScoreBoxItem>()) out.push_back(item);
    }
    return out;
  }
  // Null when there is no GameScoreBoard; no child then matches it in Rows().
  GameObject* Template() { return GameScoreBoard::i ? GameScoreBoard::i->goScoreBoxItem.get() : nullptr; }

  Scene* scene = nullptr;
  ScoreBoardManager* mgr = nullptr;
  ScoreBoxPlayerItem* row = nullptr;
  std::string savedNick;
};

TEST_F(ScoreBoardTest, SetUpHidesOnlineWidgetsAndCentresTheHiddenPanel) {
  Load();
  EXPECT_FALSE(Active("KingCorner"));
  EXPECT_FALSE(Active("KingCentre"));
  EXPECT_FALSE(Active("Info"));
  EXPECT_FALSE(Active("RankingBox"));
  EXPECT_FALSE(Active("ScoreBoard"));
  EXPECT_FALSE(Active("Rewarded"));
  // The document places the panel at (30, 12, 5): x and z go to zero and the height of 12 is kept.
  const Vec3 p = Obj("ScoreBoard").transform().localPosition();
  EXPECT_FLOAT_EQ(p.x, 0.f);
  EXPECT_FLOAT_EQ(p.y, 12.f);
  EXPECT_FLOAT_EQ(p.z, 0.f);
  EXPECT_EQ(TextOf("NickText").text, "Ann");
  EXPECT_EQ(ImageOf("FlagImage").sprite, "flag-tr");
  // What the run controller writes is reachable from the document.
  EXPECT_EQ(mgr->background.get(), Obj("Background").GetComponent<RectTransform>());
  EXPECT_EQ(mgr->txtCoin.get(), &TextOf("CoinText"));
  EXPECT_EQ(mgr->txtCoinTotal.get(), &TextOf("CoinTotalText"));
  EXPECT_EQ(row->txtZpAdd.get(), &TextOf("PlayerZpAdd"));
  // Four entries make 3 the highest rank with a picture.
  ASSERT_EQ(mgr->replaceImages.size(), 4u);
}

TEST_F(ScoreBoardTest, RunStartSetUpHidesAnOpenBoardAgain) {
  Load();
  // No list has arrived, so this Show leaves a reload waiting. That is the routine Start has to
  // end.
  mgr->Show(10);
  Obj("KingCentre").SetActive(true);
  // Called by hand, as at the start of a further run; the engine has already run the set-up once
  // during Load.
  mgr->Start();
  EXPECT_FALSE(Active("ScoreBoard"));
  EXPECT_FALSE(Active("KingCentre"));
  // The list meant for the abandoned board waits for the next opening instead.
  EXPECT_EQ(mgr->_ReloadScoreboardRoutine, 0u);
  ScoreBoardManager::ScoresReceived({{"", "Bob", "1", "", ""}});
  Frames(1);
  EXPECT_TRUE(ScoreBoardManager::scoresChanged());
}

TEST_F(ScoreBoardTest, ShowWritesTheRunResultAndHideRestoresMusic) {
  Load();
  TimeManager::hudTime = "00:12.500";
  // Higher than the run's 250, so the text shows that the best score comes from the stored record
  // and not from the argument of Show.
  CachedPrefs::SetInt(PInt::hiScore, 900);
  auto* music = Obj("Music").GetComponent<AudioSource>();
  // Switched off by hand, so that Hide turning it back on can be seen.
  music->SetEnabled(false);

  mgr->Show(250);
  EXPECT_TRUE(Active("ScoreBoard"));
  EXPECT_EQ(TextOf("ScoreText").text, "250");
  EXPECT_EQ(TextOf("TimeText").text, "time: 00:12.500");
  EXPECT_EQ(TextOf("PlayerCurrTime").text, "00:12.500");
  EXPECT_EQ(TextOf("HiScoreText").text, "BEST SCORE : 900");
  // The document gives the panel scale zero, so activating it alone would leave it invisible; Show
  // must also set the scale to one.
  const Vec3 s = Obj("ScoreBoard").transform().localScale();
  EXPECT_EQ(s.x, 1.f);
  EXPECT_EQ(s.y, 1.f);
  EXPECT_EQ(s.z, 1.f);

  mgr->Hide();
  EXPECT_FALSE(Active("ScoreBoard"));
  EXPECT_TRUE(music->enabled());
}

TEST_F(ScoreBoardTest, RefreshAfterCompletionDoesNotOpenTheBoard) {
  Load();
  TimeManager::hudTime = "01:02.000";
  // Writes the same score and time texts as Show but leaves the panel's active flag alone.
  mgr->RefreshUI(77);
  EXPECT_EQ(TextOf("ScoreText").text, "77");
  EXPECT_EQ(TextOf("TimeText").text, "time: 01:02.000");
  EXPECT_FALSE(Active("ScoreBoard"));
}

TEST_F(ScoreBoardTest, ButtonsAppearAfterTheDelay) {
  Load();
  mgr->HideScoreBoardButtons();
  // A frame here is 0.25 s, so the two checks lie on either side of the one-second wait. The frame
  // that ends at exactly 1.0 s is not checked, which leaves open on which side of it the buttons
  // appear.
  mgr->ShowScoreBoardButtonsDelay(1.0f);
  Frames(3);  // 0.75 s
  EXPECT_FALSE(Active("Buttons"));
  Frames(2);  // 1.25 s
  EXPECT_TRUE(Active("Buttons"));

  mgr->HideScoreBoardButtons();
  EXPECT_FALSE(Active("Buttons"));
  mgr->ShowScoreBoardButtons();
  EXPECT_TRUE(Active("Buttons"));
}

TEST_F(ScoreBoardTest, DelayedButtonsOfAnAbandonedBoardStayHidden) {
  Load();
  mgr->HideScoreBoardButtons();
  mgr->ShowScoreBoardButtonsDelay(1.0f);
  // Half of the one-second wait has passed.
  Frames(2);
  // The player retried before the wait ended: the next run's board starts without buttons.
  mgr->HideScoreBoardButtons();
  // Two more seconds, 2.5 s in total, go well past the end of the old wait. The buttons stay
  // hidden only if hiding them also cancelled it.
  Frames(8);
  EXPECT_FALSE(Active("Buttons"));
}

TEST_F(ScoreBoardTest, RankPictureOnBoardAndPlayerRow) {
  struct Case {
    int rank;
    bool shown;
    const char* sprite;  // expected when shown
    bool error;
  };
  // Rank 0 hides the picture silently, as a valid rank without one. Ranks outside the table, whose
  // indices run from 0 to 3, hide it too but log an error.
  const Case cases[] = {
      {3, true, "silver3", false},
      {1, true, "silver1", false},
      {0, false, nullptr, false},
      {4, false, nullptr, true},  // beyond the picture table
      {-2, false, nullptr, true},
  };
  Load();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rank);
    // Start from a shown picture so a hide is seen.
    mgr->RankResmiDegistir(2);
    // Opened after the reset to rank 2, so it holds only what the rank under test logs.
    log::Capture cap;
    mgr->RankResmiDegistir(c.rank);
    // One call has to change both the board's picture and the one in the player's row.
    for (const char* name : {"RankImage", "PlayerRankImage"}) {
      Image& img = ImageOf(name);
      EXPECT_EQ(img.enabled(), c.shown) << name;
      // The hidden cases have a null sprite, which must not reach the string comparison.
      if (c.shown) {
        EXPECT_EQ(img.sprite, c.sprite) << name;
      }
    }
    EXPECT_EQ(cap.Contains("no picture for rank", log::Level::Error), c.error);
  }
}

TEST_F(ScoreBoardTest, RankTitleIsUpperCase) {
  Load();
  mgr->RankTextDegistir("Silver Zarner");
  EXPECT_EQ(TextOf("RankText").text, "SILVER ZARNER");
  // An empty title must clear the text, not leave the previous one standing.
  mgr->RankTextDegistir("");
  EXPECT_EQ(TextOf("RankText").text, "");
}

TEST_F(ScoreBoardTest, PlayerRowRankingItems) {
  Load();
  row->SetRanking(4, "00:41.250");
  EXPECT_TRUE(ImageOf("PlayerRankingBg").enabled());
  EXPECT_TRUE(TextOf("PlayerBestTime").enabled());
  EXPECT_TRUE(TextOf("PlayerRanking").enabled());
  EXPECT_EQ(TextOf("PlayerBestTime").text, "00:41.250");
  EXPECT_EQ(TextOf("PlayerRanking").text, "4");

  // Switches off the three components, not their objects or the row.
  row->HideRankingItems();
  EXPECT_FALSE(ImageOf("PlayerRankingBg").enabled());
  EXPECT_FALSE(TextOf("PlayerBestTime").enabled());
  EXPECT_FALSE(TextOf("PlayerRanking").enabled());
  // The rest of the row stays: the player still sees their nick and time.
  EXPECT_TRUE(Obj("PlayerRow").activeSelf());
  EXPECT_TRUE(TextOf("PlayerNick").enabled());
  EXPECT_TRUE(TextOf("PlayerCurrTime").enabled());
}

TEST_F(ScoreBoardTest, OpenBoardWaitsForTheNextScoreList) {
  Load();
  log::Capture cap;
  mgr->Show(5);
  Frames(4);
  EXPECT_TRUE(cap.Contains("ReloadScoreboard routine"));
  EXPECT_FALSE(cap.Contains("Scoreboard Reloaded"));
  // A routine id of zero means that no reload is waiting; after four frames without a list this
  // one still is.
  EXPECT_NE(mgr->_ReloadScoreboardRoutine, 0u);
  EXPECT_TRUE(Rows().empty());

  // The checks below show the order of the fields: flag, nick, time, rank title. The position is
  // not sent but counted from the list order, starting at 1.
  ScoreBoardManager::ScoresReceived({{"flag-de", "Bob", "00:30.000", "Silver II", ""},
                                     {"", "Cem", "00:35.500", "Unranked", ""}});
  Frames(1);
  EXPECT_TRUE(cap.Contains("Scoreboard Reloaded"));
  EXPECT_EQ(mgr->_ReloadScoreboardRoutine, 0u);
  // Showing a list uses it up; otherwise the next opening would take it for a new one.
  EXPECT_FALSE(ScoreBoardManager::scoresChanged());
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  // The template is inactive, so each copy has to be activated by the reload.
  EXPECT_TRUE(rows[0]->gameObject().activeSelf());
  EXPECT_EQ(rows[0]->nick->text, "Bob");
  EXPECT_EQ(rows[0]->time->text, "00:30.000");
  EXPECT_EQ(rows[0]->txtRanking->text, "1");
  EXPECT_EQ(rows[0]->flag->sprite, "flag-de");
  // The title "Silver II" is turned into rank 2, which picks entry 2 of replaceImages.
  EXPECT_EQ(rows[0]->imgRank->sprite, "silver2");
  EXPECT_TRUE(rows[0]->imgRank->enabled());
  // The row's layout is the template's, inside the list.
  EXPECT_FLOAT_EQ(rows[0]->transform().localPosition().y, -20.f);
  // No flag keeps the template's picture; a title outside the rank table hides picture and label.
  EXPECT_EQ(rows[1]->txtRanking->text, "2");
  EXPECT_EQ(rows[1]->flag->sprite, "flag-template");
  EXPECT_FALSE(rows[1]->imgRank->enabled());
  EXPECT_FALSE(rows[1]->txtRank->enabled());
  // The template itself is untouched and still hidden.
  ASSERT_NE(Template(), nullptr);
  EXPECT_FALSE(Template()->activeSelf());
  EXPECT_EQ(Template()->GetComponent<ScoreBoxItem>()->nick->text, "");
}

TEST_F(ScoreBoardTest, LatestListBeforeOpeningIsShownAtOnce) {
  Load();
  ScoreBoardManager::ScoresReceived({{"", "Old", "00:50.000", "", ""}});
  // Replaces the list before it: the board gets two rows, not three.
  ScoreBoardManager::ScoresReceived({{"", "New1", "00:20.000", "", ""}, {"", "New2", "00:25.000", "", ""}});
  mgr->Show(1);
  // No frame has run since Show, so the waiting list was put on the board inside the call itself.
  EXPECT_EQ(mgr->_ReloadScoreboardRoutine, 0u);
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]->nick->text, "New1");
  EXPECT_EQ(rows[1]->nick->text, "New2");

  // Already shown: the next opening waits for a newer list and keeps these rows meanwhile.
  mgr->Hide();
  mgr->Show(2);
  Frames(2);
  EXPECT_NE(mgr->_ReloadScoreboardRoutine, 0u);
  EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(ScoreBoardTest, EmptyListLeavesTemplateAndPlayerRow) {
  Load();
  ScoreBoardManager::ScoresReceived({{"", "A", "1", "", ""}, {"", "B", "2", "", ""}, {"", "C", "3", "", ""}});
  mgr->Show(0);
  Frames(1);
  ASSERT_EQ(Rows().size(), 3u);
  // The next run's board: the room's list is empty now.
  mgr->Hide();
  // An empty list still counts as a new one. If it were ignored, the three old rows would stay on
  // the next board.
  ScoreBoardManager::ScoresReceived({});
  mgr->Show(0);
  // The count below takes the container's children as they are, without the destroyed() filter of
  // Rows(), so the removed rows need this frame to leave it.
  Frames(1);
  EXPECT_TRUE(Rows().empty());
  const auto& left = Obj("ScoresContent").transform().children();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(&left[0]->gameObject(), Template());
  EXPECT_EQ(&left[1]->gameObject(), &row->gameObject());
}

TEST_F(ScoreBoardTest, ReloadEndsWithHideAndWithDeactivation) {
  Load();
  mgr->Show(3);
  mgr->Hide();
  EXPECT_EQ(mgr->_ReloadScoreboardRoutine, 0u);
  // Arrives after Hide, so no routine is left to pick it up.
  ScoreBoardManager::ScoresReceived({{"", "Late", "9", "", ""}});
  Frames(2);
  EXPECT_TRUE(Rows().empty());
  // The list is kept for the next opening.
  EXPECT_TRUE(ScoreBoardManager::scoresChanged());
  // With "Late" still waiting, the next Show would fill the rows at once and there would be no
  // waiting reload for the deactivation to end.
  ScoreBoardManager::ClearPendingScores();

  mgr->Show(3);
  // This switches off the object that carries the manager, not the panel; the reload must end
  // without a call to Hide.
  mgr->gameObject().SetActive(false);
  EXPECT_EQ(mgr->_ReloadScoreboardRoutine, 0u);
  ScoreBoardManager::ScoresReceived({{"", "Later", "9", "", ""}});
  Frames(2);
  EXPECT_TRUE(Rows().empty());

  // Back in use, a new opening shows it.
  mgr->gameObject().SetActive(true);
  // "Later" arrived while the manager was inactive and was kept, so this opening finds it waiting.
  mgr->Show(3);
  Frames(1);
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(Rows()[0]->nick->text, "Later");
}

TEST_F(ScoreBoardTest, SecondShowReplacesTheWaitingReload) {
  Load();
  log::Capture cap;
  mgr->Show(1);
  mgr->Show(2);
  ScoreBoardManager::ScoresReceived({{"", "Bob", "1", "", ""}});
  Frames(2);
  // Both openings start a routine, but only one lives to see the list, so the single entry gives a
  // single row.
  EXPECT_EQ(cap.Count("ReloadScoreboard routine"), 2u);
  EXPECT_EQ(cap.Count("Scoreboard Reloaded"), 1u);
  EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(ScoreBoardTest, BoardWithoutDesignerPartsOrListStillWorks) {
  // A map scene made before the scoreboard had all its parts: nothing is set.
  GameObject* go = engine.CreateObject("BareBoard");
  // Load is not called here, so there is no panel, no GameScoreBoard and no player row, and each
  // call below has to cope with unset fields.
  auto* bare = go->AddComponent<ScoreBoardManager>();
  Frames(1);
  EXPECT_EQ(ScoreBoardManager::i.get(), bare);
  log::Capture cap;
  bare->Start();
  bare->HideScoreBoardButtons();
  bare->ShowScoreBoardButtonsDelay(0.5f);
  bare->RankResmiDegistir(0);
  bare->RankTextDegistir("x");
  // Sent before Show so that the reload really runs: it must log the absent list and still finish,
  // not wait for ever.
  ScoreBoardManager::ScoresReceived({{"", "Bob", "1", "", ""}});
  bare->Show(4);
  // 0.75 s, longer than the half-second button delay asked for above.
  Frames(3);
  bare->Hide();
  EXPECT_TRUE(cap.Contains("no GameScoreBoard"));
  EXPECT_TRUE(cap.Contains("Scoreboard Reloaded"));
}

}  // namespace
