// The level session with the game's real Socket.IO client against the development server, in
// process, with a second player on the npm client: the other's avatar moves, chat goes round, a trap
// springs through the server, a finisher ends the run past a death-run teleporter and shows as
// king; a silent server is restarted from, a killed one started again is played on again, "dc"
// sends the player to the menu, hostile events leave the session running; and players on two
// servers sharing rooms through Redis meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/common/autopilot.h"
#include "app/common/sim.h"
#include "app/common/socket_client.h"
#include "app/game_binary.h"
#include "dev_server.h"
#include "movement/traps.h"
#include "online/network.h"
#include "online/network_player.h"
#include "online/room_links.h"
#include "online/socket_component.h"
#include "persistence/cached_prefs.h"
#include "persistence/prefs.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs_store.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "session/game_manager.h"
#include "session/score_board_manager.h"
#include "state/game_state.h"

namespace vn::test_integration {
namespace {

using json = nlohmann::ordered_json;

class ChatLines : public ChatLink {
 public:
  std::vector<std::string> texts;
  void Awake() override { i = this; }
  void AddChat(ChatKind, const std::string& text, const std::string& nick, const std::string& numb) override {
    texts.push_back(nick + "#" + numb + ":" + text);
  }
};

class RoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vn::test_app::NewTempDir("vn_roomtest_");
    sim::RegisterGameComponents();
    app::InstallSocketClient();
    if (!SocketIoComponent::Factory) GTEST_SKIP() << "this build has no Socket.IO client";
    const std::string url = StartServers();
    ASSERT_FALSE(url.empty()) << "the development server did not start (node, server/node_modules?)";
    CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
    Prefs::SetServerNick("Ann");
    Random::InitState(5);
    saved_ = {GameState::ServerURL, GameState::OyunMode, GameState::ParkourMap};
    GameState::ServerURL = url;
    GameState::OyunMode = OyunMode::Parkour;
    GameState::ParkourMap = ParkourMap::Eztrap;
    GameState::DieOnLevelComplete = false;
    Network::failtime = 6.f;
    engine_ = std::make_unique<Engine>(EngineConfig{.scenesDir = std::string(VELONAUT_SOURCE_DATA_DIR) + "/scenes"});
    ASSERT_NE(engine_->scenes().LoadScene("game2"), nullptr);
    ASSERT_TRUE(Play([] { return Network::i && Network::i->IsConnected() && !Network::i->thisPlayerId.empty(); }, 10.0))
        << "the session did not connect and register";
    net = Network::i.get();
    gm = GameState::gameManagerSingle.get();
  }
  void TearDown() override {
    peer_.reset();
    engine_.reset();
    StopServers();
    SocketIoComponent::Factory = nullptr;
    GameState::ServerURL = saved_.url;
    GameState::OyunMode = saved_.mode;
    GameState::ParkourMap = saved_.parkour;
    GameState::DieOnLevelComplete = false;
    CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // The server the session plays on: the development server on a port of its own. Returns the
  // session's URL, empty when the server did not start.
  virtual std::string StartServers() {
    server_ = std::make_unique<DevServer>(dir_ / "server");
    return server_->port() > 0 ? server_->GameUrl() : std::string();
  }
  virtual void StopServers() { server_.reset(); }
  const std::filesystem::path& dir() const { return dir_; }

  // Frames of 0.02 s at the wall clock's pace until `done` or `seconds` have passed.
  bool Play(const std::function<bool()>& done, double seconds) {
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0;; ++f) {
      if (done && done()) return true;
      const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(0.02 * f));
      if (due - start > std::chrono::duration<double>(seconds)) return done ? done() : true;
      std::this_thread::sleep_until(due);
      engine_->Frame(0.02f);
    }
  }
  void Peer(const std::string& nick) {
    peer_ = std::make_unique<Child>(std::vector<std::string>{
        "node", (SourceDir() / "tests/integration/peer.js").string(), server_->GameUrl(), "Parkour-Eztrap", nick});
  }
  // Plays on until the peer has printed a line that `match` accepts.
  bool PeerSaw(const std::function<bool(const std::string&)>& match, double seconds) {
    return Play([&] {
      for (const std::string& l : peer_->Lines())
        if (match(l)) return true;
      return false;
    }, seconds);
  }
  static bool Has(const std::string& line, const std::string& event) {
    return line.find("\"event\":\"" + event + "\"") != std::string::npos;
  }

  std::unique_ptr<DevServer> server_;
  std::unique_ptr<Child> peer_;
  std::unique_ptr<Engine> engine_;
  Network* net = nullptr;
  GameManager* gm = nullptr;

 private:
  std::filesystem::path dir_;
  struct {
    std::string url;
    OyunMode mode;
    ParkourMap parkour;
  } saved_{};
};

TEST_F(RoomTest, TheOtherPlayerMovesChatsSpringsATrapAndItsFinishEndsTheRun) {
  auto* chat = gm->gameObject().AddComponent<ChatLines>();
  Peer("Bob");
  // Bob's card and walk arrive: an avatar that follows him along x.
  ASSERT_TRUE(Play([&] { return net->players.size() == 1; }, 10.0)) << "no avatar for the peer";
  const std::string bob = net->players.begin()->first;
  ASSERT_TRUE(Play([&] { return net->players[bob] && net->players[bob]->GetComponent<NetworkPlayer>()->targetPos.x > 2.f; }, 5.0));
  EXPECT_EQ(net->players[bob]->GetComponent<NetworkPlayer>()->txtNick->text, "Bob");
  // The peer sees this player's card and position.
  EXPECT_TRUE(PeerSaw([](const std::string& l) { return Has(l, "playersinfo") && l.find("\"Ann\"") != std::string::npos; }, 5.0));
  EXPECT_TRUE(PeerSaw([&](const std::string& l) { return Has(l, "playersPos") && l.find(net->thisPlayerId) != std::string::npos; }, 5.0));

  // Chat both ways, numbered by the server.
  net->SendMessage("hi bob", "Ann");
  EXPECT_TRUE(PeerSaw([](const std::string& l) { return Has(l, "chatmessage") && l.find("hi bob") != std::string::npos; }, 5.0));
  peer_->WriteLine(R"({"event":"chatmessage","payload":{"msg":"hi ann","nick":"Bob"}})");
  ASSERT_TRUE(Play([&] {
    for (auto& t : chat->texts)
      if (t.find("Bob#") == 0 && t.find(":hi ann") != std::string::npos) return true;
    return false;
  }, 5.0));

  // Bob's trap springs here through the server.
  TrapManager* tm = TrapManager::i.get();
  ASSERT_TRUE(tm && !tm->ListTraps.empty() && tm->ListTraps[0]->anim);
  EXPECT_FALSE(tm->ListTraps[0]->anim->enabled());
  peer_->WriteLine(R"({"event":"trap","payload":{"nick":"Bob","trapIdx":0}})");
  EXPECT_TRUE(Play([&] { return tm->ListTraps[0]->anim->enabled(); }, 5.0));

  // Past a death-run teleporter, Bob's finish ends this run and crowns him on the banner.
  GameState::DieOnLevelComplete = true;
  const int falls = gm->say_dusme;
  peer_->WriteLine(R"({"event":"levelcomplete","payload":{"nick":"Bob [00:09]","score":300,"time":9.5}})");
  EXPECT_TRUE(Play([&] { return gm->say_dusme == falls + 1; }, 5.0));
  ASSERT_TRUE(ScoreBoardManager::i && ScoreBoardManager::i->txtKingKose);
  EXPECT_EQ(ScoreBoardManager::i->txtKingKose->text, EscapeRichText("Bob [00:09]"));

  // Bob leaves: his avatar goes.
  peer_.reset();
  EXPECT_TRUE(Play([&] { return net->players.empty(); }, 5.0));
}

TEST_F(RoomTest, ASilentServerIsRestartedFromAndRejoined) {
  log::Capture cap;
  ASSERT_EQ(server_->Admin("servertime", R"({"paused":true})"), 200);
  const auto paused = std::chrono::steady_clock::now();
  ASSERT_TRUE(Play([&] { return cap.Contains("ConnectionCheck FAIL"); }, 12.0));
  const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - paused).count();
  EXPECT_GT(after, 5.0);   // the last tick came up to 1 s before the pause
  EXPECT_LT(after, 9.5);
  ASSERT_EQ(server_->Admin("servertime", R"({"paused":false})"), 200);
  ASSERT_TRUE(Play([&] { return net->thisPlayerIds.size() >= 2 && net->IsConnected(); }, 10.0)) << "not rejoined";
  const size_t fails = cap.Count("ConnectionCheck FAIL");
  Play(nullptr, 8.0);
  EXPECT_EQ(cap.Count("ConnectionCheck FAIL"), fails) << "the clock flows again";
}

// The server process dies (SIGKILL: no goodbye to anybody) and is started again on its port. The
// game finds the connection gone, keeps trying (its client backs off up to 5 s between tries), gets
// in again, joins the map's room and sends its card and position; the other player, back too, is a
// new avatar that walks again, and the one of the dead server is gone.
TEST_F(RoomTest, AKilledServerStartedAgainOnItsPortHasThePlayersMeetAgain) {
  log::Capture cap;
  Peer("Bob");
  ASSERT_TRUE(Play([&] { return net->players.size() == 1; }, 10.0)) << "no avatar for the peer";
  const std::string bobBefore = net->players.begin()->first;
  const std::string ownBefore = net->thisPlayerId;
  const size_t registrations = net->thisPlayerIds.size();

  const int port = server_->port();
  server_->Kill();
  peer_.reset();
  ASSERT_TRUE(Play([&] { return cap.Contains("ConnectionCheck DISCONNECTED"); }, 10.0)) << "the drop went unnoticed";
  EXPECT_FALSE(net->IsConnected());

  server_ = std::make_unique<DevServer>(dir() / "server", port);
  ASSERT_EQ(server_->port(), port) << "the server did not start again on its port";
  Peer("Bob");
  // A new id from the new server; the two joins of the new connection put it into the room once.
  ASSERT_TRUE(Play([&] { return net->thisPlayerIds.size() > registrations && net->IsConnected(); }, 15.0))
      << "the game did not get back in";
  EXPECT_NE(net->thisPlayerId, ownBefore);
  const std::string joined = net->thisPlayerId + " joined \"Parkour-Eztrap\"";
  EXPECT_TRUE(Play([&] { return server_->Said(joined); }, 5.0)) << "not in the map's room";
  // Bob's walk arrives again, on a new avatar; the old one went with the old server's room.
  ASSERT_TRUE(Play([&] {
    if (net->players.size() != 1 || net->players.count(bobBefore)) return false;
    GameObject* bob = net->players.begin()->second.get();
    return bob && bob->GetComponent<NetworkPlayer>()->targetPos.x > 2.f;
  }, 10.0)) << "Bob is not seen moving again";
  EXPECT_EQ(net->players.begin()->second->GetComponent<NetworkPlayer>()->txtNick->text, "Bob");
  // And Bob sees this player again: its card and its position.
  EXPECT_TRUE(PeerSaw([](const std::string& l) { return Has(l, "playersinfo") && l.find("\"Ann\"") != std::string::npos; }, 5.0));
  EXPECT_TRUE(PeerSaw([&](const std::string& l) { return Has(l, "playersPos") && l.find(net->thisPlayerId) != std::string::npos; }, 5.0));
}

TEST_F(RoomTest, DcSendsThePlayerToTheMenuThreeSecondsLater) {
  ASSERT_EQ(server_->Admin("dc", "{}"), 200);
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(Play([&] { return engine_->scenes().ActiveSceneName() == "mainmenu"; }, 8.0));
  const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  EXPECT_GT(after, 2.9);
  EXPECT_LT(after, 4.5);
}

TEST_F(RoomTest, HostileEventsAreLoggedAndTheSessionGoesOn) {
  log::Capture cap;
  json many = json::object();
  for (int k = 0; k < 10000; ++k) many["h" + std::to_string(k)] = {{"id", "h" + std::to_string(k)}, {"x", k}};
  EXPECT_EQ(server_->Admin("emit", json({{"event", "playersPos"}, {"payload", {{"res", many}}}}).dump()), 200);
  EXPECT_EQ(server_->Admin("emit", json({{"event", "playersinfo"},
                                          {"payload", {{"res", {{"t1", {{"nick", std::string(500, '<') + "<b>x"},
                                                                         {"rank_str", "r"}, {"rank_id", 1}, {"score", 0}}}}}}}})
                                       .dump()),
            200);
  EXPECT_EQ(server_->Admin("emit", R"({"event":"trap","payload":{"trapIdx":"zero"}})"), 200);
  // Raw frames go out after the Engine.IO message type "4": an event whose data is not JSON, a cut
  // event, a packet of no known type. (A leading "4" would make a namespace refusal, which the
  // client rightly answers by reconnecting.)
  EXPECT_EQ(server_->Admin("raw", json({{"id", net->thisPlayerId}, {"frames", {"2garbage[", "2[\"servertime\"", "\x01"}}}).dump()), 200);
  const double before = GameState::ServerTime;
  // A loaded machine may take a while to chew through ten thousand avatars' worth of JSON: the wait
  // ends as soon as the clock is seen again.
  ASSERT_TRUE(Play([&] { return GameState::ServerTime > before + 2.0; }, 20.0)) << "the clock stopped reaching the session";
  EXPECT_TRUE(net->IsConnected());
  EXPECT_FALSE(cap.Contains("refused the namespace")) << "a garbage frame cost the connection";
  EXPECT_LE(net->players.size(), Network::kMaxAvatars);
  EXPECT_TRUE(cap.Contains("Network OnTrap", log::Level::Error));
}

// Two development servers sharing rooms through a Redis of the test's own: this session plays on
// the first, a headless game process on the second, the same map.
class ScaleOutTest : public RoomTest {
 protected:
  void SetUp() override {
    if (!Redis::Installed()) GTEST_SKIP() << "redis-server is not installed (scripts/setup installs it)";
    RoomTest::SetUp();
  }
  std::string StartServers() override {
    std::filesystem::create_directories(dir() / "redis");
    redis_ = std::make_unique<Redis>(dir() / "redis");
    if (!redis_->ready()) return {};
    const auto options = [&](const char* name) {
      return std::vector<std::string>{"--redis", redis_->Url(), "--name", name, "--registry-interval", "500"};
    };
    server_ = std::make_unique<DevServer>(dir() / "server", 0, options("One"));
    two_ = std::make_unique<DevServer>(dir() / "server", 0, options("Two"));
    if (server_->port() <= 0 || two_->port() <= 0) return {};
    return server_->GameUrl();
  }
  void StopServers() override {
    server_.reset();
    two_.reset();
    redis_.reset();
  }

  std::unique_ptr<Redis> redis_;
  std::unique_ptr<DevServer> two_;
};

TEST_F(ScaleOutTest, PlayersOnTwoServersSeeEachOtherRunAndTheChatGoesAcross) {
  // Both players run the course: the bot plays each of them.
  Input& input = Input::Current();
  const std::shared_ptr<InputSource> before = input.source();
  input.SetSource(std::make_shared<app::Autopilot>(*engine_));
  vn::test_app::GameResult other;
  std::atomic<bool> otherDone{false};
  std::thread runner([&] {
    other = vn::test_app::RunGame({"--headless", "--server", two_->GameUrl(), "--mode", "Parkour", "--map", "Eztrap",
                                   "--autopilot", "--seconds", "15", "--data-dir", (dir() / "other").string()});
    otherDone = true;
  });
  // The other player's avatar here follows its run: a metre from where it was first seen.
  std::optional<Vec3> first;
  const bool seenMoving = Play([&] {
    if (net->players.size() != 1) return false;
    GameObject* go = net->players.begin()->second.get();
    if (!go || !go->activeSelf()) return false;
    const Vec3 at = go->GetComponent<NetworkPlayer>()->targetPos;
    if (!first) first = at;
    return glm::distance(at, *first) > 1.f;
  }, 40.0);
  // Said here, shown there: the line goes through the other server.
  if (seenMoving) net->SendMessage("hello from server one", "Ann");
  Play([&] { return otherDone.load(); }, 90.0);
  runner.join();
  input.SetSource(before);

  EXPECT_TRUE(seenMoving) << "the other player's run never reached this server";
  ASSERT_EQ(other.status, 0) << other.err;
  ASSERT_TRUE(other.summary.is_object()) << other.out;
  const auto& online = other.summary["online"];
  EXPECT_TRUE(online["connected"].get<bool>()) << other.err;
  EXPECT_EQ(online["remotePlayersSeen"], 1) << "this session's player was not seen there";
  EXPECT_GE(online["remoteMoves"].get<int>(), 5) << "this session's run was not seen there";
  std::vector<std::string> chat;
  for (const auto& line : online["chat"]) chat.push_back(line.get<std::string>());
  const auto shown = [&](const std::string& text) { return std::count(chat.begin(), chat.end(), text); };
  // One room over both servers: two online, shown once.
  EXPECT_EQ(shown("Info:2 online"), 1) << online["chat"].dump();
  EXPECT_TRUE(std::any_of(chat.begin(), chat.end(), [](const std::string& l) {
    return l.rfind("Ann#", 0) == 0 && l.find(": hello from server one") != std::string::npos;
  })) << online["chat"].dump();
}

}  // namespace
}  // namespace vn::test_integration
