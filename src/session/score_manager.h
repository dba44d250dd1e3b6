#pragma once
// The score keeper of the run in progress: the HUD score label and the value the online session
// sends as the player's score (GameState::ServerScore).
#include "platform/object.h"

namespace vn {

class Text;

class ScoreManager : public Component {
 public:
  Ref<Text> UITextScore;
  int m_score = 0;

  int Score() const { return m_score; }
  // Keeps the score, shows it on the HUD and hands it to the online session.
  void SetScore(int value);
};

}  // namespace vn
