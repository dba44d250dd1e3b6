/*
 * SetUp puts process-wide state (preferences, GameState flags, render settings, the random seed)
 * at known values and then builds the engine; TearDown destroys the engine before it resets that
 * state. A test calls Load for a scene, then SpawnPlayer, and moves time on with Frames, since
 * nothing in the world advances between those calls. The fakes are components on engine objects
 * that the level code reaches through the static `i` of each link, and tests read back what they
 * recorded. The lookup helpers add a test failure that names the missing object or component.
 */
#pragma once
// Shared by the level-object tests: a fresh engine on the shipped scene documents, a player made
// as velonaut-sim makes it, an in-memory preference store, and stand-ins for the online session,
// the remote-player manager and the run controller, which live in layers above the level objects.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/common/sim.h"
#include "movement/network_link.h"
#include "movement/registration.h"
#include "movement/run_link.h"
#include "persistence/cached_prefs.h"
#include "persistence/prefs.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/prefs_store.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/render.h"
#include "state/game_state.h"

namespace vn::testing {

// Records what the level sent to the game server.
class FakeNetwork : public NetworkLink {
 public:
  bool connected = true;
  struct TrapSent {
    std::string nick;
    int trapIdx;
    // Lets a test compare the whole `traps` vector at once, so an extra, missing or reordered send
    // fails too.
    bool operator==(const TrapSent&) const = default;
  };
  struct CompleteSent {
    std::string nick;
    int score;
    float time;
  };
  std::vector<TrapSent> traps;
  std::vector<CompleteSent> completes;

  bool IsConnected() const override { return connected; }
  void SendTrapActivated(const std::string& nick, int trapIdx) override { traps.push_back({nick, trapIdx}); }
  void SendLevelComplete(const std::string& nick, int score, float time) override {
    completes.push_back({nick, score, time});
  }
};

class FakeRemotePlayers : public RemotePlayersLink {
 public:
  int mapChanges = 0;
  void MapChanged() override { ++mapChanges; }
};

class FakeRun : public RunLink {
 public:
  float timerStart = 0.f;
  std::vector<int> surfSkies;
  float TimerStartTime() const override { return timerStart; }
  void SurfSkyboxAyarla(int mapIdx) override { surfSkies.push_back(mapIdx); }
};

class LevelObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::RegisterGameComponents();
    RegisterLevelObjectComponents(ComponentRegistry::Global());
    CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
    // Read before SetServerNick below, so that TearDown can put back the nick and map index from
    // before the test.
    savedNick = GameState::ServerNick;
    savedMapIdx = GameState::mapIdx;
    Prefs::SetServerNick("Tester");
    GameState::Paused = false;
    GameState::DieOnLevelComplete = false;
    GameState::ServerScore = 0;
    GameState::downRandomSky = -1;
    RenderSettings::Reset();
    Random::InitState(20240611);
    engine = std::make_unique<Engine>(EngineConfig{.scenesDir = std::string(VELONAUT_SOURCE_DATA_DIR) + "/scenes"});
  }
  void TearDown() override {
    engine.reset();
    CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
    GameState::ServerNick = savedNick;
    GameState::mapIdx = savedMapIdx;
    GameState::Paused = false;
    GameState::DieOnLevelComplete = false;
    GameState::ServerScore = 0;
    GameState::downRandomSky = -1;
    RenderSettings::Reset();
  }

  // The log is captured during loading so that a failure can show the logged reasons. ASSERT_TRUE
  // leaves only this function; the calling test runs on after a failed load.
  void Load(const std::string& scene) {
    log::Capture cap;
    const bool ok = engine->scenes().LoadScene(scene) != nullptr;
    std::string why;
    if (!ok)
      for (const auto& e : cap.Entries()) why += e.text + "\n";
    ASSERT_TRUE(ok) << scene << ": " << why;
  }
  RigidbodyFirstPersonController* SpawnPlayer(Vec3 at) {
    sim::PlayerSpec ps;
    ps.position = at;
    player = sim::SpawnPlayer(*engine, ps);
    return player;
  }
  // Moving the body's object teleports it; contacts follow at the next physics step.
  void PutPlayer(Vec3 at) { player->transform().SetPosition(at); }
  void Frames(int n) { engine->Run(n, kDt); }
  GameObject& Obj(const std::string& name) {
    GameObject* go = engine->Find(name);
    if (!go) ADD_FAILURE() << "no object " << name;
    return *go;
  }
  // Also finds hidden objects (Find sees only active ones).
  GameObject* Any(const std::string& name) {
    for (Scene* sc : engine->scenes().LoadedScenes())
      for (const auto& go : sc->objects())
        if (go->name == name && !go->destroyed()) return go.get();
    return nullptr;
  }
  // A missing object counts as hidden, but also records a failure, so a mistyped name cannot pass
  // an EXPECT_FALSE unnoticed.
  bool Shown(const std::string& name) {
    GameObject* go = Any(name);
    if (!go) ADD_FAILURE() << "no object " << name;
    return go && go->activeSelf();
  }
  template <class T>
  T& Get(const std::string& name) {
    T* c = Obj(name).GetComponent<T>();
    if (!c) ADD_FAILURE() << name << " has no such component";
    return *c;
  }
  // Creates the component only. The caller must still publish it through the link's static `i`, as
  // InstallNetwork does.
  template <class T>
  T* Install() {
    return engine->CreateObject(std::string("Fake") + typeid(T).name())->AddComponent<T>();
  }
  FakeNetwork* InstallNetwork(bool connected) {
    auto* n = Install<FakeNetwork>();
    n->connected = connected;
    NetworkLink::i = n;
    return n;
  }

  // Length of one frame in seconds: Frames(50) is one second of game time while the time scale is
  // 1.
  static constexpr float kDt = 0.02f;
  std::unique_ptr<Engine> engine;
  RigidbodyFirstPersonController* player = nullptr;
  std::string savedNick;
  int savedMapIdx = 0;
};

}  // namespace vn::testing
