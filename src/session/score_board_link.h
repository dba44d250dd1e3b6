#pragma once
// The run controller's use of the end-of-run scoreboard on its own object, in one place: every call
// is skipped while the level has no scoreboard (or no player row).
#include <string>

namespace vn {

class GameManager;

namespace scoreboard {

// Finds the scoreboard on the run controller's object.
void Bind(GameManager& gm);
bool Present(const GameManager& gm);
void Start(GameManager& gm);
void Hide(GameManager& gm);
void Show(GameManager& gm, int score);
void RefreshUI(GameManager& gm, int score);
void HideButtons(GameManager& gm);
void ShowButtons(GameManager& gm);
void ShowButtonsDelay(GameManager& gm, float seconds);
void RankResmiDegistir(GameManager& gm, int rankId);
void RankTextDegistir(GameManager& gm, const std::string& rank);
// The coin balance and the run's gain, already formatted.
void SetCoinTexts(GameManager& gm, const std::string& total, const std::string& gain);
// The picture of rank `idx` ("" outside the table).
std::string RankPicture(const GameManager& gm, int idx);
// The background keeps its width.
void SetBackgroundHeight(GameManager& gm, float height);
// The player's own row (ScoreBoxPlayerItem::i): its ranking items, and its coin gain text.
void HidePlayerRanking();
void SetPlayerRowGain(const std::string& gain);

}  // namespace scoreboard
}  // namespace vn
