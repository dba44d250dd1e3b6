#pragma once
// Shared by the online tests: an engine on a manual clock, an in-memory preference store, every
// level connection made as an in-memory socket the test plays the server on, and the session's
// process-wide values put back after each case.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/common/sim.h"
#include "online/network.h"
#include "online/network_player.h"
#include "online/socket_component.h"
#include "persistence/cached_prefs.h"
#include "platform/engine.h"
#include "platform/prefs_store.h"
#include "platform/socketio.h"
#include "session/score_board_manager.h"
#include "session/time_manager.h"
#include "state/game_state.h"
#include "support/scene_objects.h"

namespace vn::testing {

// A level's worth of online parts: the local player, the connection object with the session and
// the position timer, an avatar template with every part the avatar drives, a moving platform and
// the scoreboard's online texts.
inline constexpr const char* kOnlineScene = R"({"objects": [
  {"name": "Player", "tag": "Player", "position": [0, 1, 0]},
  {"name": "Board", "components": [{"type": "ScoreBoardManager",
      "replaceImages": ["", "silver1", "silver2", "silver3"],
      "goInfo": "Info", "txtInfo": "Info", "goTxtKose": "KingCorner", "txtKingKose": "KingCorner",
      "goTxtOrta": "KingCentre", "txtKingOrta": "KingCentre", "m_PnlRankingBox": "RankingBox",
      "m_txtRanking": "RankingText", "m_txtBestTime": "BestTime", "m_lblBesttime": "BestTimeLabel"}]},
  {"name": "Info", "components": [{"type": "Text"}]},
  {"name": "KingCorner", "components": [{"type": "Text"}]},
  {"name": "KingCentre", "components": [{"type": "Text"}]},
  {"name": "RankingBox", "children": [
    {"name": "RankingText", "components": [{"type": "Text"}]},
    {"name": "BestTime", "components": [{"type": "Text"}]},
    {"name": "BestTimeLabel", "components": [{"type": "Text"}]}]},
  {"name": "Lift", "position": [50, 0, 0], "components": [{"type": "PlatformCatcher"}]},
  {"name": "Ferry", "position": [-50, 0, 0], "components": [{"type": "PlatformCatcher"}]},
  {"name": "RemotePlayer", "active": false, "components": [
      {"type": "MpGroundCheck"},
      {"type": "NetworkPlayer", "txtNick": "NickText", "imgRank": "RankImage", "goNickbg": "NickBg",
       "goCape": "Cape", "goPlayerEffect": "Effects", "playerModel": "Body", "playerCanvas": "NameTag",
       "itemBilgiCapeMats": ["none", "red", "green", "blue", "black"]}],
    "children": [
      {"name": "Body", "children": [{"name": "Cape", "components": [{"type": "MeshRenderer"}]}]},
      {"name": "NameTag", "children": [
        {"name": "NickText", "components": [{"type": "Text"}]},
        {"name": "RankImage", "components": [{"type": "Image"}]},
        {"name": "NickBg"}]},
      {"name": "Effects", "children": [{"name": "Effect1"}, {"name": "Effect2"}, {"name": "Effect3"}]}]},
  {"name": "Network", "components": [
      {"type": "SocketIoComponent"},
      {"type": "Network", "avatarTemplate": "RemotePlayer"},
      {"type": "NetworkTransformUpdate", "player": "Player"}]}
]})";

class OnlineTest : public ::testing::Test {
 protected:
  // 1/16 s frames keep every clock value exact in a float.
  static constexpr float kFrame = 0.0625f;

  void SetUp() override {
    sim::RegisterGameComponents();
    CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
    saved_ = {GameState::ServerURL, GameState::DieOnLevelComplete, TimeManager::hudTime, TimeManager::hudTimeFloat};
    GameState::ServerURL = "ws://127.0.0.1:1/socket.io/?EIO=4&transport=websocket";
    GameState::DieOnLevelComplete = false;
    TimeManager::hudTime = "00:00";
    TimeManager::hudTimeFloat = 0.f;
    Network::failtime = 6.f;
    Network::reset_playerinfosent = true;
    Network::last_x = Network::last_y = Network::last_z = Network::last_ry = Network::last_rw = 0.f;
    // The guard against a second completion within 1 s counts from start-up; each case starts
    // well clear of it.
    Network::last_SendLevelComplete = -100.f;
    ScoreBoardManager::ClearPendingScores();
    sockets.clear();
    SocketIoComponent::Factory = [this] {
      auto s = std::make_unique<MemorySocketIo>();
      sockets.push_back(s.get());
      return std::unique_ptr<SocketIoClient>(std::move(s));
    };
    Network::Clock = [this] { return engine ? engine->unscaledTimeExact() : 0.0; };
    engine = std::make_unique<Engine>(
        EngineConfig{.gravity = Vec3(0.f), .scenesDir = std::string(VELONAUT_SOURCE_DATA_DIR) + "/scenes"});
  }
  void TearDown() override {
    engine.reset();
    SocketIoComponent::Factory = nullptr;
    Network::Clock = nullptr;
    GameState::ServerURL = saved_.url;
    GameState::DieOnLevelComplete = saved_.die;
    TimeManager::hudTime = saved_.hudTime;
    TimeManager::hudTimeFloat = saved_.hudTimeFloat;
    ScoreBoardManager::ClearPendingScores();
    CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
  }

  void Load(const char* doc = kOnlineScene) {
    ASSERT_NE(engine->scenes().LoadSceneFromJson("online", doc, LoadSceneMode::Single), nullptr);
    Frames(1);
    net = Network::i.get();
    ASSERT_NE(net, nullptr);
  }
  void Frames(int n) { engine->Run(n, kFrame); }
  void Seconds(float s) { Frames(static_cast<int>(s / kFrame + 0.5f)); }
  MemorySocketIo& sock() { return *sockets.back(); }

  // Loads the scene, lets the session connect and the server open the connection.
  void Joined() {
    Load();
    Seconds(0.25f);
    ASSERT_FALSE(sockets.empty());
    ASSERT_GE(sock().connects(), 1);
    sock().ServerOpens();
    Frames(1);  // the timers are set up on the main thread
  }
  // What was sent since the last call, by event name.
  std::vector<MemorySocketIo::Sent> Sent() { return sock().TakeSent(); }
  static int Count(const std::vector<MemorySocketIo::Sent>& s, const std::string& ev) {
    int n = 0;
    for (auto& e : s) n += e.event == ev;
    return n;
  }
  void Server(std::string ev, nlohmann::ordered_json payload = nullptr) {
    sock().ServerSends(std::move(ev), std::move(payload));
    Frames(1);
  }
  // Any object of the loaded scenes by name, hidden ones too.
  GameObject* Any(std::string_view name) const { return testing::AnyObject(*engine, name); }
  GameObject* Avatar(const std::string& id) const {
    auto it = net->players.find(id);
    return it == net->players.end() ? nullptr : it->second.get();
  }

  std::unique_ptr<Engine> engine;
  std::vector<MemorySocketIo*> sockets;
  Network* net = nullptr;

 private:
  struct Saved {
    std::string url;
    bool die;
    std::string hudTime;
    float hudTimeFloat;
  } saved_;
};

}  // namespace vn::testing
