/*
 * Makes the level-run components known to the scene loader, so a scene document can create them by
 * name and fill their members. A Register call ties a document's "type" string to a class, and the
 * Field calls chained to it tie document keys to members, as in { "type": "QuestManager",
 * "questPanelMain": "Quests" }. One guarded function does the work: it binds the in-level button
 * hooks, registers the types and names the UI action handlers. The compiler checks the member
 * pointers but not the strings, so a renamed member still compiles while its key has to stay as
 * the documents spell it.
 */
#include "platform/audio.h"
#include "platform/registry.h"
#include "session/death_control_panel.h"
#include "session/game_manager.h"
#include "session/game_manager_tutorial.h"
#include "session/in_level_buttons.h"
#include "session/tutorial_canvas.h"
#include "session/level_sonu.h"
#include "session/player_down_control.h"
#include "session/reklam_interstitial.h"
#include "session/score_collision.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "session/game_center_manager.h"
#include "session/minimap_manager.h"
#include "movement/random_skybox.h"
#include "session/mode_managers.h"
#include "session/quest_manager.h"
#include "session/rank_resim_gosterici.h"
#include "session/registration.h"
#include "session/score_board_manager.h"
#include "session/score_manager.h"
#include "session/time_manager.h"

namespace vn {

// Calling this again on the same registry changes nothing: the first call registers TimeManager,
// and a later call finds that name and returns at once. The guard covers the whole body, so a
// registry that got TimeManager from elsewhere beforehand would receive none of the types below.
void RegisterSessionComponents(ComponentRegistry& r) {
  // The HUD and badge documents need the picture widget; the engine's own list may not name it yet.
  if (r.Find("TimeManager")) return;

  // Kept below the guard, so a repeated call on the same registry does not bind the hooks a second
  // time.
  BindInLevelButtonHooks();
  // Its two button handlers, OnBtnCloseClicked and OnCloseTutorial, are not fields; they are
  // registered by name with the UI actions further down.
  r.Register<GameManagerTutorial>("GameManagerTutorial")
      .Field("baslangiclar", &GameManagerTutorial::baslangiclar)
      .Field("vc", &GameManagerTutorial::vc)
      .Field("vp", &GameManagerTutorial::vp)
      .Field("txtVideo", &GameManagerTutorial::txtVideo)
      .Field("vidContainer", &GameManagerTutorial::vidContainer)
      .Field("completeContainer", &GameManagerTutorial::completeContainer);
  r.Register<TutorialCollusion>("TutorialCollusion").Field("TutorialIdx", &TutorialCollusion::TutorialIdx);
  r.Register<TutorialCanvas>("TutorialCanvas").Field("tutorialPanel", &TutorialCanvas::tutorialPanel);
  r.Register<TutorialHintManager>("TutorialHintManager")
      .Field("pnlTutorialHint", &TutorialHintManager::pnlTutorialHint)
      .Field("pnlIngameHints", &TutorialHintManager::pnlIngameHints)
      .Field("goIngameHints", &TutorialHintManager::goIngameHints)
      .Field("txt_cont1", &TutorialHintManager::txt_cont1)
      .Field("txt_cont2", &TutorialHintManager::txt_cont2);

  // The guard at the top looks up exactly this name. If the type is renamed or moved out of this
  // function, the guard has to follow, or a second call would run all the registrations again.
  r.Register<TimeManager>("TimeManager").Field("UITextTime", &TimeManager::UITextTime);
  r.Register<ScoreManager>("ScoreManager").Field("UITextScore", &ScoreManager::UITextScore);
  // ScoreBoardManager tests its object, text and image references before use, so a level may leave
  // some of them out and lose only that part of the display. The entries of replaceImages are
  // picked by rank index, with entry 0 standing for no rank, so their order in the document
  // matters. GameManager finds this component through GetComponent, so it belongs on the same
  // object as GameManager.
  r.Register<ScoreBoardManager>("ScoreBoardManager")
      .Field("m_ScoreBoard", &ScoreBoardManager::m_ScoreBoard)
      .Field("m_PnlScoreboardButtons", &ScoreBoardManager::m_PnlScoreboardButtons)
      .Field("m_PnlResetRewarded", &ScoreBoardManager::m_PnlResetRewarded)
      .Field("m_score", &ScoreBoardManager::m_score)
      .Field("m_time", &ScoreBoardManager::m_time)
      .Field("m_hiscore", &ScoreBoardManager::m_hiscore)
      .Field("m_rankImage", &ScoreBoardManager::m_rankImage)
      .Field("m_rankText", &ScoreBoardManager::m_rankText)
      .Field("replaceImages", &ScoreBoardManager::replaceImages)
      .Field("txtCoin", &ScoreBoardManager::txtCoin)
      .Field("txtCoinTotal", &ScoreBoardManager::txtCoinTotal)
      .Field("background", &ScoreBoardManager::background)
      .Field("txtScoreboardNick", &ScoreBoardManager::txtScoreboardNick)
      .Field("flagImage", &ScoreBoardManager::flagImage)
      .Field("bgMusic", &ScoreBoardManager::bgMusic)
      .Field("goInfo", &ScoreBoardManager::goInfo)
      .Field("txtInfo", &ScoreBoardManager::txtInfo)
      .Field("m_PnlRankingBox", &ScoreBoardManager::m_PnlRankingBox)
      .Field("m_txtRanking", &ScoreBoardManager::m_txtRanking)
      .Field("m_txtBestTime", &ScoreBoardManager::m_txtBestTime)
      .Field("m_lblBesttime", &ScoreBoardManager::m_lblBesttime)
      .Field("goTxtKose", &ScoreBoardManager::goTxtKose)
      .Field("txtKingKose", &ScoreBoardManager::txtKingKose)
      .Field("goTxtOrta", &ScoreBoardManager::goTxtOrta)
      .Field("txtKingOrta", &ScoreBoardManager::txtKingOrta);
  // The player's own row. ScoreBoardManager reaches it through the static ScoreBoxPlayerItem::i,
  // set in Awake, and not through a field, so no document key links the two. Its imgRank receives
  // the same picture as the board's m_rankImage.
  r.Register<ScoreBoxPlayerItem>("ScoreBoxPlayerItem")
      .Field("imgFlag", &ScoreBoxPlayerItem::imgFlag)
      .Field("imgRank", &ScoreBoxPlayerItem::imgRank)
      .Field("imgRankingBg", &ScoreBoxPlayerItem::imgRankingBg)
      .Field("txtBestTime", &ScoreBoxPlayerItem::txtBestTime)
      .Field("txtRanking", &ScoreBoxPlayerItem::txtRanking)
      .Field("txtNick", &ScoreBoxPlayerItem::txtNick)
      .Field("txtCurrTime", &ScoreBoxPlayerItem::txtCurrTime)
      .Field("txtZpAdd", &ScoreBoxPlayerItem::txtZpAdd);
  // UpdateScores destroys the children of ScoresContent before it adds new rows and spares just
  // the two objects named by goScoreBoxItem and playerLineScoreboard. A player row placed under
  // ScoresContent but not named here would be removed with the old rows.
  r.Register<GameScoreBoard>("GameScoreBoard")
      .Field("ScoresContent", &GameScoreBoard::ScoresContent)
      .Field("goScoreBoxItem", &GameScoreBoard::goScoreBoxItem)
      .Field("playerLineScoreboard", &GameScoreBoard::playerLineScoreboard);
  // Belongs on the object that GameScoreBoard names as goScoreBoxItem: UpdateScores looks for this
  // component on each copy of that template and logs an error when it is absent. The rows are
  // numbered from one, so the score at index 0 shows "1" in txtRanking.
  r.Register<ScoreBoxItem>("ScoreBoxItem")
      .Field("flag", &ScoreBoxItem::flag)
      .Field("nick", &ScoreBoxItem::nick)
      .Field("time", &ScoreBoxItem::time)
      .Field("txtRanking", &ScoreBoxItem::txtRanking)
      .Field("imgRank", &ScoreBoxItem::imgRank)
      .Field("txtRank", &ScoreBoxItem::txtRank);
  // m_rankImage gets no key because FindImage takes the Image from the component's own object. The
  // highest rank, 18, needs replaceImages to hold at least 19 entries, since entry 0 is kept for
  // no rank; with 18 entries that badge would be hidden and an error logged.
  r.Register<RankResimGosterici>("RankResimGosterici").Field("replaceImages", &RankResimGosterici::replaceImages);

  using G = GameManager;
  // m_ScoreBoardManager is left out on purpose of the keys: scoreboard::Bind fills it from the
  // GameManager's own object at run time.
  r.Register<GameManager>("GameManager")
      .Field("SkorCarpan", &G::SkorCarpan)
      .Field("ZpCarpan", &G::ZpCarpan)
      .Field("cameraDepthActive", &G::cameraDepthActive)
      .Field("m_PanelRankedEndGame", &G::m_PanelRankedEndGame)
      .Field("m_oyunSonuTacAnimasyonu", &G::m_oyunSonuTacAnimasyonu)
      .Field("m_AnimNewRank", &G::m_AnimNewRank)
      .Field("btnEasy", &G::btnEasy)
      .Field("btnPro", &G::btnPro)
      .Field("PanelFbFriendScores", &G::PanelFbFriendScores)
      .Field("ParticleKarlar", &G::ParticleKarlar)
      .Field("showcaseGizlenecekler", &G::showcaseGizlenecekler)
      .Field("RankPanel3D", &G::RankPanel3D)
      .Field("OldRank3D", &G::OldRank3D)
      .Field("NewRank3D", &G::NewRank3D)
      .Field("RankText3D", &G::RankText3D)
      .Field("cameraMain", &G::cameraMain);
  r.Register<ScoreCollision>("ScoreCollision").Field("SkorCarpani", &ScoreCollision::SkorCarpani);
  r.Register<PlayerDownControl>("PlayerDownControl").Field("ResetY", &PlayerDownControl::ResetY);
  // No fields, so a document gives just the type name.
  r.Register<LevelSonu>("LevelSonu");
  r.Register<DeathControlPanel>("DeathControlPanel")
      .Field("DestroyTime", &DeathControlPanel::DestroyTime)
      .Field("panelItem", &DeathControlPanel::panelItem);
  r.Register<DeathControlPanelItem>("DeathControlPanelItem")
      .Field("txt_namedeath", &DeathControlPanelItem::txt_namedeath);
  // The pause between two panels, ReklamInterstitial::wait, is static and shared, so it is not a
  // key here. With messages empty the panel keeps the text it was designed with; without
  // housePanel nothing is shown and the panel stays due.
  r.Register<ReklamInterstitial>("ReklamInterstitial")
      .Field("housePanel", &ReklamInterstitial::housePanel)
      .Field("housePanelText", &ReklamInterstitial::housePanelText)
      .Field("messages", &ReklamInterstitial::messages);
  // The quests themselves are not scene data: they come from the file QuestFile() names, and the
  // scene supplies only the container of the panels.
  r.Register<QuestManager>("QuestManager").Field("questPanelMain", &QuestManager::questPanelMain);
  // Here pb names a QuestProgressBar component, which the document has to declare as an entry of
  // its own with the type below.
  r.Register<QuestPanel>("QuestPanel")
      .Field("imgQuest", &QuestPanel::imgQuest)
      .Field("txtQuestName", &QuestPanel::txtQuestName)
      .Field("txtQuestStatus", &QuestPanel::txtQuestStatus)
      .Field("pb", &QuestPanel::pb)
      .Field("goQuestComplete", &QuestPanel::goQuestComplete);
  r.Register<QuestProgressBar>("QuestProgressBar")
      .Field("pbBg", &QuestProgressBar::pbBg)
      .Field("pbA", &QuestProgressBar::pbA)
      .Field("pbB", &QuestProgressBar::pbB);
  r.Register<MinimapManager>("MinimapManager")
      .Field("go_Player", &MinimapManager::go_Player)
      .Field("go_MinimapPlane", &MinimapManager::go_MinimapPlane)
      .Field("cam_Minimap", &MinimapManager::cam_Minimap)
      .Field("cam_MinimapHud", &MinimapManager::cam_MinimapHud)
      .Field("go_pnlMinimap", &MinimapManager::go_pnlMinimap)
      .Field("go_pnlMinimapHud", &MinimapManager::go_pnlMinimapHud)
      .Field("go_btnToggleMinimap", &MinimapManager::go_btnToggleMinimap);
  // UI actions go into the UiActions table and not into the registry passed in, yet they rely on
  // the same guard to be registered once per registry. The "Class.Method" strings are plain names,
  // so they have to match the text used wherever an action is looked up.
  UiActions::Register("MinimapManager.On_MinimapToggle_Click", &MinimapManager::On_MinimapToggle_Click);
  // A repeated click is harmless to the counters: Close returns at once when no panel is showing,
  // so one showing adds at most one callback.
  UiActions::Register("ReklamInterstitial.Close", &ReklamInterstitial::Close);
  UiActions::Register("GameManagerTutorial.OnBtnCloseClicked", &GameManagerTutorial::OnBtnCloseClicked);
  UiActions::Register("GameManagerTutorial.OnCloseTutorial", &GameManagerTutorial::OnCloseTutorial);
  r.Register<GameCenterManager>("GameCenterManager");

  // The mode managers: one per map scene.
  r.Register<GameManagerCasual>("GameManagerCasual")
      .Field("CasualBaslangiclar", &GameManagerCasual::CasualBaslangiclar)
      .Field("randomSkybox", &GameManagerCasual::randomSkybox)
      .Field("KolayModeScale", &GameManagerCasual::KolayModeScale)
      .Field("KolayZpCarpan", &GameManagerCasual::KolayZpCarpan)
      .Field("KolaySkorCarpan", &GameManagerCasual::KolaySkorCarpan);
  // The spelling "Gama" belongs to both the class and the type string, here and in the mode
  // managers below. Correcting the string alone would leave documents that use it naming an
  // unknown type.
  r.Register<GamaManagerCompetitive>("GamaManagerCompetitive")
      .Field("baslangicCompetitive", &GamaManagerCompetitive::baslangicCompetitive)
      .Field("randomSkybox", &GamaManagerCompetitive::randomSkybox);
  r.Register<GamaManagerSurf>("GamaManagerSurf")
      .Field("SurfBaslangiclar", &GamaManagerSurf::SurfBaslangiclar)
      .Field("SurfHaritalar", &GamaManagerSurf::SurfHaritalar);
  r.Register<GamaManagerShowcase>("GamaManagerShowcase")
      .Field("baslangicShowcase", &GamaManagerShowcase::baslangicShowcase);
  r.Register<GamaManagerParkour>("GamaManagerParkour")
      .Field("baslangicParkour", &GamaManagerParkour::baslangicParkour)
      .Field("particle_karlar", &GamaManagerParkour::particle_karlar)
      .Field("cameraDepthMode", &GamaManagerParkour::cameraDepthMode);
  r.Register<GamaManagerOperation>("GamaManagerOperation")
      .Field("baslangicOperationSafe", &GamaManagerOperation::baslangicOperationSafe);
  r.Register<GamaManagerInfinite>("GamaManagerInfinite")
      .Field("baslangicInfinite", &GamaManagerInfinite::baslangicInfinite);
  r.Register<GamaManagerSpeedrun>("GamaManagerSpeedrun").Field("baslangic", &GamaManagerSpeedrun::baslangic);
}

}  // namespace vn
