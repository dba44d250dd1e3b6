#pragma once
// Shared by the session tests: a fresh in-memory preference store per case (never the player's data
// folder), the statics the timer and score keeper write put back afterwards, and an engine driven by
// a manual clock with the session types known to the scene loader.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "persistence/cached_prefs.h"
#include "platform/engine.h"
#include "platform/prefs_store.h"
#include "platform/registry.h"
#include "session/registration.h"
#include "session/time_manager.h"
#include "state/game_state.h"

namespace vn::testing {

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPlatformComponents(ComponentRegistry::Global());
    RegisterSessionComponents(ComponentRegistry::Global());
    store = std::make_shared<MemoryPrefStore>();
    CachedPrefs::UseStore(store);
    savedServerScore = GameState::ServerScore;
    savedHudTime = TimeManager::hudTime;
    savedHudTimeFloat = TimeManager::hudTimeFloat;
  }
  void TearDown() override {
    CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
    GameState::ServerScore = savedServerScore;
    TimeManager::hudTime = savedHudTime;
    TimeManager::hudTimeFloat = savedHudTimeFloat;
  }
  // The lifetime totals as the run controller writes them.
  static void Totals(int points, int games, int seconds = 0) {
    CachedPrefs::SetInt(PInt::toplam_puan, points);
    CachedPrefs::SetInt(PInt::toplam_oyun, games);
    CachedPrefs::SetInt(PInt::toplam_sure, seconds);
  }

  std::shared_ptr<MemoryPrefStore> store;
  int savedServerScore = 0;
  std::string savedHudTime;
  float savedHudTimeFloat = 0.f;
};

// With an engine whose frames the test drives; 0.25 s frames keep every clock value exact in a float.
class SessionEngineTest : public SessionTest {
 protected:
  static constexpr float kFrame = 0.25f;
  void Frames(int n) { engine.Run(n, kFrame); }
  static EngineConfig Config() {
    EngineConfig c;
    c.gravity = Vec3(0.f);
    return c;
  }
  Engine engine{Config()};
};

}  // namespace vn::testing
