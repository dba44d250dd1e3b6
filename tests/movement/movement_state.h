#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/common/sim.h"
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

// Builds the world of a scenario document (world, player, controller, state keys) into `world`;
// sensitivity 1 unless the document says otherwise. `scenario` must outlive the world.
inline sim::SimWorld& MakeSimWorld(nlohmann::json doc, sim::Scenario& scenario, std::unique_ptr<sim::SimWorld>& world) {
  if (!doc.contains("state")) doc["state"] = {{"Prefs.Sensivity", 1}};
  world.reset();
  scenario = sim::Scenario{};
  std::string error;
  EXPECT_TRUE(sim::ParseScenario(doc, scenario, error)) << error;
  world = std::make_unique<sim::SimWorld>(scenario);
  EXPECT_TRUE(world->Build(error)) << error;
  return *world;
}

}  // namespace vn
