#pragma once
// The interstitial controller: paces the between-runs panel and shows it when one is due. This
// platform has no ad network, so the interstitial is the game's own house panel, a tip or an offer
// with a close button. Pacing: GameState::reklam_sayac counts the seconds of play down (not in the
// menu, case or wheel scenes); at zero GameState::reklam_beklendi says one is due, and the next
// ReklamiGoster shows it and starts the count again from `wait`.
#include <string>
#include <vector>

#include "platform/object.h"

namespace vn {

class Text;

class ReklamInterstitial : public Component {
 public:
  // Seconds of play between two panels (the remote configuration's "wait").
  static inline int wait = 60;

  // The house panel (hidden while no interstitial is showing) and its text.
  Ref<GameObject> housePanel;
  Ref<Text> housePanelText;
  // What the panel can say; one is drawn per showing. Empty: the panel's own text stays.
  std::vector<std::string> messages;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // Shows the house panel when one is due; otherwise does nothing.
  void ReklamiGoster();
  // The panel's close button.
  void Close();
  bool IsShowing() const { return showing_; }

  // One second of the pacing count.
  void Tick();

 private:
  bool showing_ = false;
};

}  // namespace vn
