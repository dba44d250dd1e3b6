#pragma once
// GameState lives for the whole test process: each movement case starts from the start values of
// the flags the controller and the level objects read.
#include "movement/level_fizik.h"
#include "session/i_game_manager.h"
#include "state/game_state.h"

namespace vn {

inline void ResetMovementState() {
  GameState::TapMode = false;
  GameState::OyunMode = OyunMode::Casual;
  GameState::SurfSliding = false;
  GameState::ControlTypeCache = ControlTypes::SplitTouch;
  GameState::JumpForceCarpan = 1.f;
  GameState::b_SurfModeFizik = false;
  GameState::b_SurfModeAnim = false;
  GameState::GameManager.Reset();
  LevelFizik::MaxHizYDisabled = false;
}

}  // namespace vn
