/*
 * Gives each shell test a fresh engine, empty preferences and an in-memory HTTP client, and keeps
 * what a test changes in process-wide statics from reaching the next one. SetUp installs the store
 * and the client factory, then records one restoring function per static; TearDown drops the
 * factory and runs those functions. A derived fixture has to call this SetUp before it changes a
 * static, or the changed value is what gets saved. A test hands answers to the client and then
 * runs a frame to have them delivered.
 */
#pragma once
// Shared by the shell tests: an engine on a manual clock, an in-memory preference store, every
// HTTP client game objects make is one in-memory client the test answers, and every static the
// remote settings write put back afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "movement/rigidbody_fps_controller.h"
#include "online/network_settings.h"
#include "persistence/cached_prefs.h"
#include "platform/engine.h"
#include "platform/http.h"
#include "platform/os.h"
#include "platform/prefs_store.h"
#include "platform/registry.h"
#include "session/tutorial_canvas.h"
#include "shell/config_api.h"
#include "shell/registration.h"
#include "shell/update_control_manager.h"
#include "shell/web_reklam_id.h"
#include "state/game_state.h"

namespace vn::testing {

class ShellTest : public ::testing::Test {
 protected:
  // A quarter second has an exact binary form, so frame times add up without rounding: 40 frames
  // are exactly 10 s.
  static constexpr float kFrame = 0.25f;

  void SetUp() override {
    RegisterPlatformComponents(ComponentRegistry::Global());
    RegisterShellComponents(ComponentRegistry::Global());
    CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
    http = std::make_shared<MemoryHttp>();
    SetHttpClientFactory([h = http] { return h; });
    Keep(GameState::reklam_sayac);
    Keep(GameState::unityintersfactor);
    Keep(GameState::unityintersfactor_android);
    Keep(GameState::unityintersfactor_ios);
    Keep(GameState::BoostEnabled);
    Keep(GameState::BoostTime);
    Keep(GameState::BoostFactor);
    Keep(GameState::ExtraCaseEnabled);
    Keep(GameState::ExtraCaseCount);
    Keep(GameState::ExtraCaseTime);
    Keep(GameState::SocketStatsEnabled);
    Keep(GameState::SocketStatsUrl);
    Keep(GameState::SocketStatsFreq);
    Keep(GameState::ScoreboardReklamBekle);
    Keep(GameState::maxplayer);
    Keep(GameState::JumpForceKolaylastir);
    Keep(GameState::JumpForceKolaylastirPuan);
    Keep(GameState::ChartboostGosterimOran);
    Keep(TutorialCanvas::tutorial_enabled);
    Keep(NetworkSettings::failtime);
    Keep(NetworkSettings::reset_playerinfosent);
    Keep(RigidbodyFirstPersonController::analog_bunny_mult);
    Keep(ConfigApi::urlStatsApi);
    Keep(WebReklamId::wait);
    Keep(WebReklamId::randomReklam);
    Keep(WebReklamId::randomAlias);
    Keep(WebReklamId::randomAndinters);
    Keep(WebReklamId::randomUnityadsidand);
    Keep(WebReklamId::serverListFetch);
    Keep(UpdateControlManager::url_update);
    Keep(UpdateControlManager::updateKontrolEdildi);
    Keep(UpdateControlManager::appVersion);
    // The document and the hosts are reached through functions, not as plain fields, so Keep
    // cannot save them.
    const auto json = GameState::Json();
    restore_.push_back([json] { GameState::SetJson(json); });
    const ConfigApi::Hosts hosts = ConfigApi::hosts();
    restore_.push_back([hosts] { ConfigApi::UseHosts(hosts); });
    restore_.push_back([] { os::SetUrlOpener({}); });
  }
  void TearDown() override {
    SetHttpClientFactory({});
    // Backwards, so that if something was saved twice its earliest value is written last.
    for (auto it = restore_.rbegin(); it != restore_.rend(); ++it) (*it)();
    CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
  }
  template <class T>
  void Keep(T& field) {
    // The function holds a reference to the field and a copy of its value, so the field must
    // outlive TearDown, as a static does.
    restore_.push_back([&field, saved = field] { field = saved; });
  }
  void Frames(int n) { engine.Run(n, kFrame); }
  static EngineConfig Config() {
    EngineConfig c;
    c.scenesDir = std::string(VELONAUT_SOURCE_DATA_DIR) + "/scenes";
    return c;
  }

  Engine engine{Config()};
  std::shared_ptr<MemoryHttp> http;

 private:
  std::vector<std::function<void()>> restore_;
};

}  // namespace vn::testing
