#pragma once
// The in-level button handler. This part holds the tap buttons of the tap control scheme: two
// on-screen buttons, left and right, whose held state gives the tap value the movement controller
// steers with. It also holds the scoreboard's buttons: try again, the rewarded retry, back to the
// menu and a random map.
#include <functional>
#include <string>

#include "platform/object.h"

namespace vn {

// What the scoreboard buttons need from the run controller and the loading screen, which live in
// higher layers. They fill the slots at start-up; an empty slot skips its step.
struct InLevelButtonHooks {
  // Reports that the player left the level.
  static inline std::function<void()> LeftLevel;
  static inline std::function<void()> HideScoreBoard;
  // Shows the loading screen with the given text.
  static inline std::function<void(const std::string&)> ShowLoading;
};

class ButonManager : public Component {
 public:
  // The live handler of the level, published when it wakes.
  static Ref<ButonManager> i;

  float tapX = 0.f;         // -1, 0 or 1: the held tap button
  bool b_tableft = false;   // the left tap button is held
  bool b_tabright = false;  // the right tap button is held

  // Bound to the press (true) and release (false) of the two tap buttons.
  void OnTabControllerLeft(bool held);
  void OnTabControllerRight(bool held);
  // Sets the tap value directly.
  void OnTapController(float value) { tapX = value; }
  // Right wins while held, whether or not left is; then left; else nothing.
  void UpdateTapX();
  // Lets go of both tap buttons of the live handler (none: nothing happens).
  static void ResetTapController();
  static void DisableTapMode();
  // The live handler's tap value; 0 while the level has none.
  static float GetTapX();

  // ---- Scoreboard buttons.
  // The scene the menu and random buttons load, 0.01 s after the press.
  std::string targetScene;
  static constexpr float kLoadDelay = 0.01f;

  // Restarts the level through the mode manager (none: nothing restarts).
  void OnTryAgain();
  // The same after the rewarded video: the restart keeps the run's reward.
  void OnRewardedButton();
  // Leaves the level for "mainmenu". The back key on a mobile device does the same.
  void OnMainMenu();
  // Picks a random mode and map and loads the level shell for it.
  void OnRandomClicked();
  // Draws the random choice into GameState (mode, map, difficulty), from one draw of vn::Random
  // in [0, 100] and the draws of the chosen mode.
  static void PickRandomMap();

  void Awake() override;
  void Update() override;

 private:
  void LoadTarget(const std::string& scene, const std::string& loadingText);
};

}  // namespace vn
