// One frame of a level shell (Parkour Highline) online with a full room: 16 other players whose
// positions arrive ten times a second, decoded, dispatched to their avatars, smoothed and fed to
// their ground probes. Arg 0 is the same level with an empty room, for comparison. Goal: under
// 0.5 ms per frame with 16 avatars. "ms_per_frame" is wall time per engine frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/common/sim.h"
#include "online/network.h"
#include "session/game_manager.h"
#include "online/socket_component.h"
#include "persistence/cached_prefs.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs_store.h"
#include "platform/random.h"
#include "platform/socketio.h"
#include "state/game_state.h"

namespace {

using json = nlohmann::ordered_json;

void AvatarFrame(benchmark::State& state) {
  vn::log::SetConsoleLevel(vn::log::Level::Off);
  const int players = static_cast<int>(state.range(0));
  vn::sim::RegisterGameComponents();
  vn::CachedPrefs::UseStore(std::make_shared<vn::MemoryPrefStore>());
  vn::Random::InitState(7);
  vn::GameState::OyunMode = vn::OyunMode::Parkour;
  vn::GameState::ParkourMap = vn::ParkourMap::Highline;
  vn::GameState::ServerURL = "ws://127.0.0.1:1/socket.io/?EIO=4&transport=websocket";
  vn::Network::failtime = 1e9f;  // no server clock in the bench: never restart
  vn::MemorySocketIo* sock = nullptr;
  vn::SocketIoComponent::Factory = [&sock] {
    auto s = std::make_unique<vn::MemorySocketIo>();
    sock = s.get();
    return std::unique_ptr<vn::SocketIoClient>(std::move(s));
  };
  auto engine = std::make_unique<vn::Engine>(
      vn::EngineConfig{.scenesDir = std::string(VELONAUT_SOURCE_DATA_DIR) + "/scenes"});
  if (!engine->scenes().LoadScene("game2")) {
    state.SkipWithError("game2 did not load");
    return;
  }
  constexpr float kFrame = 0.02f;
  engine->Run(20, kFrame);
  if (!sock || !vn::Network::i) {
    state.SkipWithError("no session in the shell");
    return;
  }
  sock->ServerOpens();
  sock->ServerSends("register", {{"id", "me"}});
  json cards = json::object();
  for (int k = 0; k < players; ++k)
    cards["p" + std::to_string(k)] = {{"nick", "Player" + std::to_string(k)}, {"rank_str", "Silver I"}, {"rank_id", 1},
                                      {"score", 0}, {"cape_str", "cape-1"}, {"playereffect_str", "playereffect-1"}};
  sock->ServerSends("playersinfo", {{"res", cards}});
  engine->Run(2, kFrame);
  const vn::Vec3 origin = vn::GameState::gameManagerSingle ? vn::GameState::gameManagerSingle->transform().position() : vn::Vec3(0.f);

  long frame = 0;
  double wall = 0.0;
  for (auto _ : state) {
    // Ten batches a second: every fifth frame of 0.02 s, each player a little further round a circle.
    if (frame % 5 == 0 && players > 0) {
      json res = json::object();
      const float a = static_cast<float>(frame) * 0.02f;
      for (int k = 0; k < players; ++k) {
        const float r = 3.f + static_cast<float>(k);
        res["p" + std::to_string(k)] = {{"id", "p" + std::to_string(k)}, {"x", origin.x + r * std::cos(a + k)},
                                        {"y", origin.y + 1.f}, {"z", origin.z + r * std::sin(a + k)},
                                        {"lx", origin.x + r * std::cos(a + k)}, {"ly", origin.y + 1.f},
                                        {"lz", origin.z + r * std::sin(a + k)}, {"ry", std::sin(a * 0.5f)},
                                        {"rw", std::cos(a * 0.5f)}, {"pr", "-"}};
      }
      sock->ServerSends("playersPos", {{"res", res}});
    }
    const auto t0 = std::chrono::steady_clock::now();
    engine->Frame(kFrame);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++frame;
  }
  state.counters["ms_per_frame"] = frame ? 1000.0 * wall / static_cast<double>(frame) : 0.0;
  state.counters["avatars"] = static_cast<double>(vn::Network::i ? vn::Network::i->players.size() : 0);
  engine.reset();
  vn::SocketIoComponent::Factory = nullptr;
}

BENCHMARK(AvatarFrame)->Arg(0)->Arg(16)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
