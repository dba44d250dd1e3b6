#include "session/in_level_buttons.h"

#include "movement/buton_manager.h"
#include "session/game_manager.h"
#include "session/score_board_link.h"
#include "state/game_state.h"

namespace vn {

void BindInLevelButtonHooks() {
  // Looked up at press time: the run controller of the level that is live then.
  InLevelButtonHooks::LeftLevel = [] {
    if (GameState::gameManagerSingle) GameState::gameManagerSingle->AnalyticsBolumdenCikildi();
  };
  InLevelButtonHooks::HideScoreBoard = [] {
    if (GameState::gameManagerSingle) scoreboard::Hide(*GameState::gameManagerSingle);
  };
}

}  // namespace vn
