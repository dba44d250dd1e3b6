#include "movement/buton_manager.h"

#include "state/game_state.h"

namespace vn {

Ref<ButonManager> ButonManager::i;

void ButonManager::Awake() { i = this; }

void ButonManager::OnTabControllerLeft(bool held) {
  b_tableft = held;
  UpdateTapX();
}

void ButonManager::OnTabControllerRight(bool held) {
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
  i->tapX = 0.f;
  i->b_tableft = false;
  i->b_tabright = false;
}

void ButonManager::DisableTapMode() { GameState::TapMode = false; }

float ButonManager::GetTapX() { return i ? i->tapX : 0.f; }

}  // namespace vn
