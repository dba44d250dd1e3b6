/*
 * Turns button presses into a steering value, or into GameState changes followed by a restart or a
 * scene load. The tap handlers store what is held and recompute tapX, which the static functions
 * reach through the live handler in i. The retry buttons set their flags and restart through the
 * mode manager. The menu and random buttons end in LoadTarget, so a random choice must be in
 * GameState before that call.
 */
#include "movement/buton_manager.h"

#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/scene.h"
#include "session/i_game_manager.h"
#include "state/enums.h"
#include "state/game_state.h"

namespace vn {

Ref<ButonManager> ButonManager::i;

void ButonManager::Awake() { i = this; }

void ButonManager::OnTabControllerLeft(bool held) {
  b_tableft = held;
  UpdateTapX();
}

void ButonManager::OnTabControllerRight(bool held) {
  // Recomputed from both flags, so letting go of one button falls back to the other: hold left,
  // press right gives 1, release right gives -1.
  b_tabright = held;
  UpdateTapX();
}

void ButonManager::UpdateTapX() {
  if (b_tabright)
    tapX = 1.f;
  else if (b_tableft)
    tapX = -1.f;
  else
    tapX = 0.f;
}

void ButonManager::ResetTapController() {
  if (!i) return;
  // The flags go with the value: a right flag left set would turn the next left press into 1.
  i->tapX = 0.f;
  i->b_tableft = false;
  i->b_tabright = false;
}

void ButonManager::DisableTapMode() { GameState::TapMode = false; }

float ButonManager::GetTapX() { return i ? i->tapX : 0.f; }

// ------------------------------------------------------------------------------ scoreboard buttons

void ButonManager::Update() {
  // The device's back key leaves the level like the menu button (the editor keeps Escape for itself).
  const Input& in = Input::Current();
  if (in.isMobile() && !in.isEditor() && in.GetKeyDown(KeyCode::Escape)) OnMainMenu();
}

void ButonManager::OnTryAgain() {
  // Cleared before StartGame, so the restart already sees both flags down.
  GameState::scoreBoardRewarded = false;
  GameState::b_levelTamamlandi = false;
  if (GameState::GameManager) GameState::GameManager->StartGame();
}

void ButonManager::OnRewardedButton() {
  GameState::scoreBoardRewarded = true;
  if (GameState::GameManager) GameState::GameManager->StartGame();
}

void ButonManager::OnMainMenu() {
  if (InLevelButtonHooks::LeftLevel) InLevelButtonHooks::LeftLevel();
  LoadTarget("mainmenu", "加载中...");
}

void ButonManager::OnRandomClicked() {
  GameState::ScoreboardRandom = true;
  PickRandomMap();
  LoadTarget("game2", "Loading, please wait.");
}

void ButonManager::PickRandomMap() {
  const float r = Random::Range(0.f, 100.f);
  // Five bands of 20 share the range and each includes its upper end: 40 picks Parkour, 40.5 picks
  // Surf.
  if (r <= 20.f) {
    GameState::OyunMode = OyunMode::Casual;
    // The draw reaches 2 only at its very end; that is Normal too, never the unset difficulty.
    const int seviye = static_cast<int>(Random::Range(0.f, 2.f));
    // The cast drops the fraction: 0.7 gives Easy, 1.3 gives Normal.
    GameState::OyunSeviye = seviye >= 1 ? OyunSeviye::Normal : OyunSeviye::Easy;
    GameState::randomMap = false;
    GameState::mapIdx = Random::Range(0, 17);
  } else if (r <= 40.f) {
    GameState::OyunMode = OyunMode::Parkour;
    // The name table's size bounds the draw, so the table needs one entry per map, with values
    // counted from 0.
    GameState::ParkourMap =
        static_cast<ParkourMap>(Random::Range(0, static_cast<int>(EnumNames<ParkourMap>::names.size())));
  } else if (r <= 60.f) {
    GameState::OyunMode = OyunMode::Surf;
    GameState::mapIdx = -1;
    GameState::randomMap = false;
  } else if (r <= 80.f) {
    GameState::OyunMode = OyunMode::Infinite;
    GameState::InfiniteMap =
        static_cast<InfiniteMap>(Random::Range(0, static_cast<int>(EnumNames<InfiniteMap>::names.size())));
  } else {
    GameState::OyunMode = OyunMode::Speedrun;
    GameState::SpeedrunMap =
        static_cast<SpeedrunMap>(Random::Range(0, static_cast<int>(EnumNames<SpeedrunMap>::names.size())));
  }
  log::Info("random map: mode {}", EnumName(GameState::OyunMode));
}

void ButonManager::LoadTarget(const std::string& scene, const std::string& loadingText) {
  if (InLevelButtonHooks::HideScoreBoard) InLevelButtonHooks::HideScoreBoard();
  // Kept in the member because the delayed call reads it when it fires; another press before then
  // changes the scene that loads.
  targetScene = scene;
  if (InLevelButtonHooks::ShowLoading)
    InLevelButtonHooks::ShowLoading(loadingText);
  else
    log::Info("{}", loadingText);
  // A moment later, so the loading screen is drawn before the load holds the frame.
  Invoke("LoadTarget", kLoadDelay, [this] { engine().scenes().LoadScene(targetScene); });
}

}  // namespace vn
