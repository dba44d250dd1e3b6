/*
 * Passes the run controller's scoreboard calls on to the ScoreBoardManager stored in the
 * GameManager. Bind has to run first, because until it has found a board the calls that take a
 * GameManager do nothing or return an empty result. The two player row functions need no Bind, as
 * they go through ScoreBoxPlayerItem::i.
 */
#include "session/score_board_link.h"

#include "platform/ui.h"
#include "session/game_manager.h"
#include "session/score_board_manager.h"

namespace vn::scoreboard {

namespace {
// Null before Bind and on an object without a scoreboard, so callers test the result.
ScoreBoardManager* Board(const GameManager& gm) { return gm.m_ScoreBoardManager.get(); }
}  // namespace

void Bind(GameManager& gm) { gm.m_ScoreBoardManager = gm.GetComponent<ScoreBoardManager>(); }
bool Present(const GameManager& gm) { return Board(gm) != nullptr; }
// The board's Start also hides the panel and ends a waiting score reload.
void Start(GameManager& gm) {
  if (auto* b = Board(gm)) b->Start();
}
void Hide(GameManager& gm) {
  if (auto* b = Board(gm)) b->Hide();
}
void Show(GameManager& gm, int score) {
  if (auto* b = Board(gm)) b->Show(score);
}
void RefreshUI(GameManager& gm, int score) {
  if (auto* b = Board(gm)) b->RefreshUI(score);
}
void HideButtons(GameManager& gm) {
  if (auto* b = Board(gm)) b->HideScoreBoardButtons();
}
void ShowButtons(GameManager& gm) {
  if (auto* b = Board(gm)) b->ShowScoreBoardButtons();
}
void ShowButtonsDelay(GameManager& gm, float seconds) {
  if (auto* b = Board(gm)) b->ShowScoreBoardButtonsDelay(seconds);
}
void RankResmiDegistir(GameManager& gm, int rankId) {
  if (auto* b = Board(gm)) b->RankResmiDegistir(rankId);
}
void RankTextDegistir(GameManager& gm, const std::string& rank) {
  if (auto* b = Board(gm)) b->RankTextDegistir(rank);
}
// Each text is tested separately, so a board with only one of them still shows that one.
void SetCoinTexts(GameManager& gm, const std::string& total, const std::string& gain) {
  auto* b = Board(gm);
  if (!b) return;
  if (b->txtCoinTotal) b->txtCoinTotal->text = total;
  if (b->txtCoin) b->txtCoin->text = gain;
}
// With 19 pictures, 18 gives the last one, while 19 and -1 give "". Index 0 returns entry 0, so
// callers must treat "no rank" themselves.
std::string RankPicture(const GameManager& gm, int idx) {
  auto* b = Board(gm);
  if (!b || idx < 0 || static_cast<size_t>(idx) >= b->replaceImages.size()) return {};
  return b->replaceImages[static_cast<size_t>(idx)];
}
void SetBackgroundHeight(GameManager& gm, float height) {
  auto* b = Board(gm);
  if (!b || !b->background) return;
  RectTransform* r = b->background.get();
  r->sizeDelta = Vec2(r->sizeDelta.x, height);
}

void HidePlayerRanking() {
  if (ScoreBoxPlayerItem::i) ScoreBoxPlayerItem::i->HideRankingItems();
}
void SetPlayerRowGain(const std::string& gain) {
  if (ScoreBoxPlayerItem::i && ScoreBoxPlayerItem::i->txtZpAdd) ScoreBoxPlayerItem::i->txtZpAdd->text = gain;
}

}  // namespace vn::scoreboard
