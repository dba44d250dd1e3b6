#pragma once
// The end-of-run scoreboard of a level: the run result (score, time, best score, rank), the coin
// gain, the player's own row and the room's score list. The run controller drives it: it sets it up
// at every run start (Start), hides it while a run is played and shows it when a run ends. The
// room's score list comes from the online session, which hands every "scores" event to
// ScoreBoardManager::ScoresReceived; offline nothing arrives and the list simply stays as it is.
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/routine.h"

namespace vn {

class Text;
class Image;
class RectTransform;
class AudioSource;

// One row of the room's score list as the game server sends it (all strings).
struct ScoreData {
  std::string flag;
  std::string nick;
  std::string time;
  std::string rank;
  std::string listing;
};

class ScoreBoardManager : public Component {
 public:
  // The level's scoreboard; set when it is created, empty again once it is destroyed.
  static inline Ref<ScoreBoardManager> i;

  // Designer-set parts.
  Ref<GameObject> m_ScoreBoard;             // the end-of-run panel
  Ref<GameObject> m_PnlScoreboardButtons;   // retry, menu and the like
  Ref<GameObject> m_PnlResetRewarded;       // rewarded-continue panel, kept hidden
  Ref<Text> m_score, m_time, m_hiscore;
  Ref<Image> m_rankImage;
  Ref<Text> m_rankText;
  // Rank picture by rank index; entry 0 (no rank yet) is never shown.
  std::vector<std::string> replaceImages;
  // Written by the run controller: the coin balance, the run's gain, the panel's background
  // (its height grows when the new-rank animation is shown).
  Ref<Text> txtCoin, txtCoinTotal;
  Ref<RectTransform> background;
  Ref<Text> txtScoreboardNick;
  Ref<Image> flagImage;
  Ref<AudioSource> bgMusic;
  // The notice banner, the ranking box and the king texts; the set-up hides them (their updates
  // come from the online session).
  Ref<GameObject> goInfo;
  Ref<Text> txtInfo;
  Ref<GameObject> m_PnlRankingBox;
  Ref<Text> m_txtRanking, m_txtBestTime, m_lblBesttime;
  Ref<GameObject> goTxtKose;
  Ref<Text> txtKingKose;
  Ref<GameObject> goTxtOrta;
  Ref<Text> txtKingOrta;

  // The running score-list reload, 0 when none runs.
  RoutineId _ReloadScoreboardRoutine{};

  void Awake() override;
  // Level-start set-up; the run controller calls it again at every run start.
  void Start() override;
  void OnDisable() override;
  void OnDestroy() override;

  void Show(int score);
  void Hide();
  void RefreshUI(int score);

  void ShowScoreBoardButtons();
  void HideScoreBoardButtons();
  // Shows the buttons `seconds` seconds later (scaled time); a later Show/Hide of the buttons
  // replaces a pending one.
  void ShowScoreBoardButtonsDelay(float seconds);

  // 0 hides the scoreboard's and the player row's rank picture; otherwise both show entry
  // `rank_id` of `replaceImages`.
  void RankResmiDegistir(int rank_id);
  void RankTextDegistir(const std::string& rank_str);

  // The room's notices, from the online session. The notice banner shows `info`; with `hide` set it
  // goes away `sure` seconds later, otherwise it stays until the next notice replaces its text.
  void InfoGoster(const std::string& info, float sure, bool hide);
  void infoKapat();
  // A player of the room finished: the king texts show the nick (the corner one for the rest of
  // the level, the centre one for 3 s). `time` and `score` are not shown.
  void MultiLevelSonuAyarla(const std::string& nick, float time, int score);
  void KingOrtaKapat();
  // The room's ranking of the player: "rank / count" and the best time ("-" for none).
  void UpdateRankingBox(int rank, int count, const std::string& besttime);

  // The online session's entry point for every "scores" event: the newest list replaces any
  // list not yet shown, and a reload waiting on the open scoreboard picks it up.
  static void ScoresReceived(std::vector<ScoreData> scores);
  // Forgets a list not yet shown (a new level, tests).
  static void ClearPendingScores();
  static bool scoresChanged() { return scoresChanged_; }

 private:
  Routine ReloadScoreboard();
  void StopReload();
  bool reloadWaiting_ = false;

  static inline bool scoresChanged_ = false;
  static inline std::vector<ScoreData> scoresData_;
};

// The local player's row of the scoreboard.
class ScoreBoxPlayerItem : public Component {
 public:
  static inline Ref<ScoreBoxPlayerItem> i;

  Ref<Image> imgFlag, imgRank, imgRankingBg;
  Ref<Text> txtBestTime, txtRanking, txtNick, txtCurrTime;
  Ref<Text> txtZpAdd;  // the run's coin gain, written by the run controller

  void Awake() override;
  void OnDestroy() override;

  // Shows the ranking background, best time and ranking (the room's answer for this player).
  void SetRanking(int rank, const std::string& besttime);
  // Hides those three; the run controller does so when a level starts.
  void HideRankingItems();
};

// The room's score list on the scoreboard: one row per score of the last "scores" event, made
// from a hidden template, with the local player's own row kept in the same container.
class GameScoreBoard : public Component {
 public:
  static inline Ref<GameScoreBoard> i;

  Ref<GameObject> ScoresContent;         // the list container
  Ref<GameObject> goScoreBoxItem;        // row template, kept hidden
  Ref<GameObject> playerLineScoreboard;  // the local player's row inside the container

  void Awake() override;
  void OnDestroy() override;

  // Replaces the rows with `scores`, in the order received.
  void UpdateScores(const std::vector<ScoreData>& scores);
};

// One row of the room's score list.
class ScoreBoxItem : public Component {
 public:
  Ref<Image> flag;
  Ref<Text> nick, time, txtRanking;
  Ref<Image> imgRank;
  Ref<Text> txtRank;

  // `idx` is the row's place in the list, from 0.
  void setData(const ScoreData& s, int idx);
};

}  // namespace vn
