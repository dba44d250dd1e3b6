#include "session/score_board_manager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <utility>

#include "persistence/cached_prefs.h"
#include "persistence/prefs.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/instantiate.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "session/game_manager_helpers.h"
#include "session/quest_manager.h"
#include "session/time_manager.h"

namespace vn {

namespace {

void SetActive(const Ref<GameObject>& go, bool on) {
  if (go) go->SetActive(on);
}

// Widgets referenced by the scoreboard may sit on objects that also carry other parts of the
// panel, so a single widget is hidden by switching the widget off rather than its object.
template <class W>
void ShowWidget(const Ref<W>& w, bool on) {
  if (w) w->SetEnabled(on);
}

void SetText(const Ref<Text>& t, std::string s) {
  if (t) t->text = std::move(s);
}

// Entry `rank_id` of the rank picture table, or "" when the table has none (entry 0 is "no
// rank" and never a picture).
const std::string* RankPicture(const std::vector<std::string>& table, int rank_id) {
  if (rank_id < 1 || static_cast<size_t>(rank_id) >= table.size()) return nullptr;
  return &table[static_cast<size_t>(rank_id)];
}

}  // namespace

// ---------------------------------------------------------------- ScoreBoardManager

void ScoreBoardManager::Awake() {
  i = this;
  // A quest paid at the end of a run changes the balance after the run controller wrote it here;
  // the quest manager shows the new balance through this hook.
  QuestManager::showCoinTotal = [](const std::string& total) {
    if (ScoreBoardManager* b = i.get(); b && b->txtCoinTotal) b->txtCoinTotal->text = total;
  };
  // What the online session shows during the level starts hidden; offline it stays so.
  SetActive(goTxtKose, false);
  SetActive(goInfo, false);
  SetActive(m_PnlRankingBox, false);
}

void ScoreBoardManager::Start() {
  SetActive(goTxtOrta, false);
  if (m_ScoreBoard) {
    // The designer leaves the panel wherever it is convenient to edit; in play it sits centred.
    Vec3 p = m_ScoreBoard->transform().localPosition();
    m_ScoreBoard->transform().SetLocalPosition(Vec3(0.f, p.y, 0.f));
  }
  // A reload belongs to an open board; the panel is hidden here, so one still waiting ends too.
  StopReload();
  SetActive(m_ScoreBoard, false);
  SetActive(m_PnlResetRewarded, false);
  SetText(txtScoreboardNick, Prefs::ServerNick());
  // A flag's name is its picture's name; the empty flag shows the empty picture.
  if (flagImage) flagImage->sprite = Prefs::SelectedFlag();
}

void ScoreBoardManager::OnDisable() {
  // Deactivation ends the reload with the panel's owner; a later Show starts a fresh one.
  StopReload();
}

void ScoreBoardManager::OnDestroy() {
  if (i == this) {
    i.Reset();
    QuestManager::showCoinTotal = nullptr;
  }
}

void ScoreBoardManager::Show(int score) {
  RefreshUI(score);
  StopReload();
  // A list already waiting is shown inside StartRoutine; only a reload still waiting keeps an id.
  const RoutineId id = StartRoutine(ReloadScoreboard());
  if (reloadWaiting_) _ReloadScoreboardRoutine = id;
  SetActive(m_ScoreBoard, true);
}

void ScoreBoardManager::Hide() {
  if (bgMusic) bgMusic->SetEnabled(true);
  SetActive(m_ScoreBoard, false);
  StopReload();
}

void ScoreBoardManager::RefreshUI(int score) {
  SetText(m_score, fmt::format("{0}", score));
  SetText(m_time, fmt::format("time: {0}", TimeManager::hudTime));
  if (ScoreBoxPlayerItem::i) SetText(ScoreBoxPlayerItem::i->txtCurrTime, TimeManager::hudTime);
  SetText(m_hiscore, fmt::format("BEST SCORE : {0}", CachedPrefs::GetInt(PInt::hiScore, 0)));
  // The open animation scales the panel from zero; a refresh without it must still be readable.
  if (m_ScoreBoard) m_ScoreBoard->transform().SetLocalScale(Vec3(1.f, 1.f, 1.f));
}

void ScoreBoardManager::ShowScoreBoardButtons() {
  CancelInvoke("ShowScoreBoardButtons");
  SetActive(m_PnlScoreboardButtons, true);
}

void ScoreBoardManager::HideScoreBoardButtons() {
  // A delayed show still pending from the previous run must not bring the buttons back early.
  CancelInvoke("ShowScoreBoardButtons");
  SetActive(m_PnlScoreboardButtons, false);
}

void ScoreBoardManager::ShowScoreBoardButtonsDelay(float seconds) {
  CancelInvoke("ShowScoreBoardButtons");
  Invoke("ShowScoreBoardButtons", seconds, [this] { SetActive(m_PnlScoreboardButtons, true); });
}

void ScoreBoardManager::RankResmiDegistir(int rank_id) {
  Ref<Image> rowImage = ScoreBoxPlayerItem::i ? ScoreBoxPlayerItem::i->imgRank : Ref<Image>();
  if (rank_id == 0) {
    ShowWidget(m_rankImage, false);
    ShowWidget(rowImage, false);
    return;
  }
  const std::string* pic = RankPicture(replaceImages, rank_id);
  if (!pic) {
    // A picture table shorter than the rank table is a data fault; no picture is better than the
    // picture of another rank.
    log::Error("ScoreBoardManager: no picture for rank {} ({} in replaceImages), please report to Quennel", rank_id,
               replaceImages.size());
    ShowWidget(m_rankImage, false);
    ShowWidget(rowImage, false);
    return;
  }
  for (const Ref<Image>& img : {m_rankImage, rowImage}) {
    if (!img) continue;
    img->sprite = *pic;
    img->SetEnabled(true);
  }
}

void ScoreBoardManager::RankTextDegistir(const std::string& rank_str) {
  std::string up = rank_str;
  std::transform(up.begin(), up.end(), up.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  SetText(m_rankText, std::move(up));
}

void ScoreBoardManager::InfoGoster(const std::string& info, float sure, bool hide) {
  log::Info("InfoGoster");
  // Notices come from the server: they are shown as written, never as markup.
  SetText(txtInfo, EscapeRichText(info));
  SetActive(goInfo, true);
  // A pending hide belonged to the notice this one replaces.
  CancelInvoke("infoKapat");
  if (hide) Invoke("infoKapat", sure, [this] { infoKapat(); });
}

void ScoreBoardManager::infoKapat() { SetActive(goInfo, false); }

void ScoreBoardManager::MultiLevelSonuAyarla(const std::string& nick, float time, int score) {
  const std::string shown = EscapeRichText(nick);
  SetText(txtKingKose, shown);
  SetText(txtKingOrta, shown);
  SetActive(goTxtKose, true);
  SetActive(goTxtOrta, true);
  CancelInvoke("KingOrtaKapat");
  Invoke("KingOrtaKapat", 3.f, [this] { KingOrtaKapat(); });
}

void ScoreBoardManager::KingOrtaKapat() { SetActive(goTxtOrta, false); }

void ScoreBoardManager::UpdateRankingBox(int rank, int count, const std::string& besttime) {
  SetActive(m_PnlRankingBox, true);
  const bool hasBest = besttime != "-";
  SetText(m_txtBestTime, hasBest ? "[" + EscapeRichText(besttime) + "]" : std::string());
  SetText(m_txtRanking, fmt::format("{} / {}", rank, count));
  ShowWidget(m_txtBestTime, hasBest);
  ShowWidget(m_lblBesttime, hasBest);
}

void ScoreBoardManager::ScoresReceived(std::vector<ScoreData> scores) {
  scoresData_ = std::move(scores);
  scoresChanged_ = true;
}

void ScoreBoardManager::ClearPendingScores() {
  scoresData_.clear();
  scoresChanged_ = false;
}

void ScoreBoardManager::StopReload() {
  reloadWaiting_ = false;
  if (_ReloadScoreboardRoutine == 0) return;
  RoutineId id = _ReloadScoreboardRoutine;
  _ReloadScoreboardRoutine = 0;
  StopRoutine(id);
}

Routine ScoreBoardManager::ReloadScoreboard() {
  log::Info("ReloadScoreboard routine");
  // A list that arrived since the last reload is shown at once; otherwise the open scoreboard
  // waits for the next one (offline that is never, and the routine ends with the panel).
  reloadWaiting_ = true;
  co_await WaitUntil{[] { return scoresChanged_; }};
  reloadWaiting_ = false;
  scoresChanged_ = false;
  std::vector<ScoreData> scores = std::move(scoresData_);
  scoresData_.clear();
  _ReloadScoreboardRoutine = 0;
  if (GameScoreBoard::i) {
    GameScoreBoard::i->UpdateScores(scores);
  } else {
    log::Warning("ReloadScoreboard: no GameScoreBoard in the level, the score list is not shown");
  }
  log::Info("Scoreboard Reloaded");
}

// ---------------------------------------------------------------- ScoreBoxPlayerItem

void ScoreBoxPlayerItem::Awake() { i = this; }

void ScoreBoxPlayerItem::OnDestroy() {
  if (i == this) i.Reset();
}

void ScoreBoxPlayerItem::SetRanking(int rank, const std::string& besttime) {
  log::Info("SetRanking");
  ShowWidget(imgRankingBg, true);
  ShowWidget(txtBestTime, true);
  ShowWidget(txtRanking, true);
  SetText(txtBestTime, besttime);
  SetText(txtRanking, fmt::format("{0}", rank));
}

void ScoreBoxPlayerItem::HideRankingItems() {
  ShowWidget(imgRankingBg, false);
  ShowWidget(txtBestTime, false);
  ShowWidget(txtRanking, false);
}

// ---------------------------------------------------------------- GameScoreBoard

void GameScoreBoard::Awake() { i = this; }

void GameScoreBoard::OnDestroy() {
  if (i == this) i.Reset();
}

void GameScoreBoard::UpdateScores(const std::vector<ScoreData>& scores) {
  nlohmann::json list = nlohmann::json::array();
  for (const ScoreData& s : scores)
    list.push_back({{"flag", s.flag}, {"nick", s.nick}, {"time", s.time}, {"rank", s.rank}, {"listing", s.listing}});
  log::Info("UpdateScores {}", list.dump());

  if (!ScoresContent) {
    log::Error("GameScoreBoard '{}' has no ScoresContent, please report to Quennel", gameObject().name);
    return;
  }
  Transform& content = ScoresContent->transform();
  // Copy first: destroying takes effect at the end of the frame, but the list must not be walked
  // while rows are added to it.
  std::vector<Transform*> old = content.children();
  for (Transform* ch : old) {
    GameObject* go = &ch->gameObject();
    if (goScoreBoxItem == go || playerLineScoreboard == go) continue;
    engine().Destroy(go);
  }
  if (!goScoreBoxItem) {
    if (!scores.empty())
      log::Error("GameScoreBoard '{}' has no row template, please report to Quennel", gameObject().name);
    return;
  }
  const Transform& tpl = goScoreBoxItem->transform();
  for (size_t idx = 0; idx < scores.size(); ++idx) {
    GameObject* row = Instantiate(*goScoreBoxItem, tpl.position());
    if (!row) continue;
    row->transform().SetParent(&content, false);
    row->transform().SetLocalPosition(tpl.localPosition());
    row->transform().SetLocalRotation(tpl.localRotation());
    row->transform().SetLocalScale(tpl.localScale());
    row->SetActive(true);
    if (ScoreBoxItem* item = row->GetComponent<ScoreBoxItem>()) {
      item->setData(scores[idx], static_cast<int>(idx));
    } else {
      log::Error("GameScoreBoard: the row template has no ScoreBoxItem, please report to Quennel");
    }
  }
}

// ---------------------------------------------------------------- ScoreBoxItem

void ScoreBoxItem::setData(const ScoreData& s, int idx) {
  // A flag's name is its picture's name; without one the row keeps the template's picture.
  if (flag && !s.flag.empty()) {
    flag->sprite = s.flag;
    flag->SetEnabled(true);
  }
  SetText(nick, s.nick);
  SetText(time, s.time);
  SetText(txtRanking, fmt::format("{0}", idx + 1));
  const int r = GameManagerHelpers::RankIndexBul(s.rank);
  const std::string* pic =
      (r >= 1 && ScoreBoardManager::i) ? RankPicture(ScoreBoardManager::i->replaceImages, r) : nullptr;
  if (pic) {
    if (imgRank) {
      imgRank->sprite = *pic;
      imgRank->SetEnabled(true);
    }
    return;
  }
  ShowWidget(imgRank, false);
  ShowWidget(txtRank, false);
}

}  // namespace vn
