#include "session/score_manager.h"

#include <string>

#include "platform/log.h"
#include "platform/ui.h"
#include "state/game_state.h"

namespace vn {

void ScoreManager::SetScore(int value) {
  m_score = value;
  if (UITextScore)
    UITextScore->text = std::to_string(value);
  else
    log::Error("ScoreManager icin UITextScore belirtilmemis");
  // The score still counts without its label: the run's result must reach the room.
  GameState::ServerScore = value;
}

}  // namespace vn
