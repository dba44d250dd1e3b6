#pragma once
// The tutorial offer panel of the menu, and the in-level hint pages of the first runs.
#include <vector>

#include "platform/object.h"
#include "session/run_links.h"

namespace vn {

class Text;

// Asks whether to play the tutorial map until the player declines it for good.
class TutorialCanvas : public Component {
 public:
  // The remote configuration's "tutorial_enabled" overwrites this before the menu starts.
  static inline bool tutorial_enabled = true;

  Ref<GameObject> tutorialPanel;

  void Start() override;
  // Declines the tutorial for good (and closes the panel).
  void DontShowAgain();
};

// A few hint pages over the first runs; the player stays frozen until the last page is passed.
class TutorialHintManager : public TutorialHintLink {
 public:
  // Lives for the process: once the sequence is done, later levels skip it.
  static inline bool hintShown = false;
  // Seconds between automatic page turns (and before the first).
  static constexpr float kPageSeconds = 3.f;

  Ref<GameObject> pnlTutorialHint;
  Ref<GameObject> pnlIngameHints;
  std::vector<Ref<GameObject>> goIngameHints;
  int idx = 0;
  Ref<Text> txt_cont1;
  Ref<Text> txt_cont2;
  bool waited = false;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // A tap on the hint panel; also called every kPageSeconds while the sequence runs.
  void OnTutorialHintPanelClicked();
  // Shows the two "tap to continue" texts.
  void showCont();

  bool HintShown() const override { return hintShown; }

 private:
  void SetPlayerFrozen(bool frozen);
};

}  // namespace vn
