// The real Socket.IO client against a real socket.io server (and a few bare, misbehaving Engine.IO
// servers) on loopback. The engine's frame pumps the client's events, as in the game.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "integration/node_server.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/socketio.h"

namespace vn {
namespace {

using json = nlohmann::ordered_json;
using nlohmann::ordered_json;
using json = nlohmann::ordered_json;
using nlohmann::ordered_json;
using namespace std::chrono_literals;
using testing::NodeServer;

struct Got {
  std::string name;
  json payload;
  std::thread::id thread;
};

class SocketIoClientTest : public ::testing::Test {
 protected:
  void SetUp() override { client_ = MakeSocketIoClient(); }
  void TearDown() override { client_.reset(); }

  // Records every delivery of these events, in the order the handlers ran.
  void Record(std::initializer_list<const char*> names) {
    for (const char* n : names) {
      std::string name = n;
      client_->On(name, [this, name](const json& p) { got_.push_back({name, p, std::this_thread::get_id()}); });
    }
  }
  // Counts "open" (raised on the network thread) and remembers whether the client called itself
  // open while raising it.
  void CountOpens() {
    client_->OnOpen([this] {
      ++opens_;
      if (client_->IsOpen()) openWhileOpen_ = true;
      if (std::this_thread::get_id() == mainThread_) openOnMain_ = true;
      if (onOpen_) onOpen_();
    });
  }

  // Runs frames until `done` holds or the deadline passes.
  bool FramesUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = 15s) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
      engine_.Frame(0.016f);
      if (done()) return true;
      std::this_thread::yield();
    }
    return false;
  }
  bool WaitFor(const std::string& name, size_t count = 1, std::chrono::milliseconds deadline = 15s) {
    return FramesUntil([&] { return Count(name) >= count; }, deadline);
  }
  size_t Count(const std::string& name) const {
    size_t n = 0;
    for (auto& g : got_) n += g.name == name;
    return n;
  }
  const Got* Last(const std::string& name) const {
    for (auto it = got_.rbegin(); it != got_.rend(); ++it)
      if (it->name == name) return &*it;
    return nullptr;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (auto& g : got_) out.push_back(g.name);
    return out;
  }

  Engine engine_;
  const std::thread::id mainThread_ = std::this_thread::get_id();
  std::unique_ptr<SocketIoClient> client_;
  std::vector<Got> got_;
  std::atomic<int> opens_{0};
  std::atomic<bool> openWhileOpen_{false};
  std::atomic<bool> openOnMain_{false};
  std::function<void()> onOpen_;
};

TEST_F(SocketIoClientTest, ConnectsJoinsARoomAndRaisesOpenTwiceOnTheNetworkThread) {
  NodeServer server;
  ASSERT_TRUE(server.Start("echo_server.js"));
  CountOpens();
  Record({"connect", "register", "connectToRoom", "disconnect"});
  client_->Connect(server.Url());
  ASSERT_TRUE(WaitFor("register"));
  EXPECT_TRUE(client_->IsOpen());
  EXPECT_EQ(opens_, 2) << "once when the WebSocket opens, once at the handshake";
  EXPECT_FALSE(openWhileOpen_) << "the namespace is not answered yet when open is raised";
  EXPECT_FALSE(openOnMain_);
  ASSERT_EQ(Count("connect"), 1u);
  EXPECT_EQ(Names().front(), "connect");
  EXPECT_TRUE(Last("register")->payload["id"].is_string());

  client_->Emit("joinroom", ordered_json{{"room", "Parkour-Highline"}});
  ASSERT_TRUE(WaitFor("connectToRoom"));
  EXPECT_EQ(Last("connectToRoom")->payload["room"], "Parkour-Highline");
  EXPECT_EQ(Count("disconnect"), 0u);
}

TEST_F(SocketIoClientTest, ServerEventsArriveInOrderOnTheMainThread) {
  NodeServer server;
  ASSERT_TRUE(server.Start("echo_server.js"));
  Record({"connect", "seq"});
  client_->Connect(server.Url());
  ASSERT_TRUE(WaitFor("connect"));
  constexpr int kEvents = 2000;
  client_->Emit("burst", ordered_json{{"n", kEvents}});
  ASSERT_TRUE(WaitFor("seq", kEvents));
  int expected = 0;
  for (auto& g : got_) {
    if (g.name != "seq") continue;
    ASSERT_EQ(g.payload["i"], expected) << "out of order";
    ASSERT_EQ(g.thread, mainThread_);
    ++expected;
  }
}

TEST_F(SocketIoClientTest, SentPayloadKeepsKeyOrderAndFloatsOnTheWire) {
  NodeServer server;
  ASSERT_TRUE(server.Start("echo_server.js"));
  Record({"connect", "echoed"});
  client_->Connect(server.Url());
  ASSERT_TRUE(WaitFor("connect"));
  ordered_json payload;
  payload["z"] = 1.0;
  payload["a"] = 2;
  payload["m"] = -0.25;
  payload["nick"] = "çağ \"x\"";
  payload["arr"] = {1.5, 3};
  client_->Emit("echo", payload);
  ASSERT_TRUE(WaitFor("echoed"));
  EXPECT_EQ(Last("echoed")->payload["raw"], R"(2["echo",{"z":1.0,"a":2,"m":-0.25,"nick":"çağ \"x\"","arr":[1.5,3]}])");
}

// A standard server closes a socket that sends events before its namespace is connected; events sent
// from the open handlers (both raisings) wait for the server's answer and go out in order after it.
TEST_F(SocketIoClientTest, EventsSentBeforeTheNamespaceAnswerGoOutAfterIt) {
  NodeServer server;
  ASSERT_TRUE(server.Start("echo_server.js", {"--connect-delay", "300"}));
  CountOpens();
  std::atomic<int> sent{0};
  onOpen_ = [&] {
    client_->Emit("early", ordered_json{{"n", ++sent}});
    client_->Emit("early2");
  };
  Record({"connect", "report", "disconnect"});
  client_->Connect(server.Url());
  ASSERT_TRUE(WaitFor("connect"));
  client_->Emit("report");
  ASSERT_TRUE(WaitFor("report"));
  EXPECT_EQ(Last("report")->payload["events"], json({"early", "early2", "early", "early2", "report"}));
  EXPECT_EQ(Last("report")->payload["connections"], 1);
  EXPECT_EQ(Count("disconnect"), 0u);
}

TEST_F(SocketIoClientTest, AnsweredPingsKeepTheConnectionPastPingIntervalAndTimeout) {
  NodeServer server;
  // A ping every 300 ms, 200 ms to answer it: a client that does not answer is dropped within 500 ms.
  ASSERT_TRUE(server.Start("echo_server.js", {"--ping-interval", "300", "--ping-timeout", "200"}));
  Record({"connect", "alive", "disconnect"});
  client_->Connect(server.Url());
  ASSERT_TRUE(WaitFor("connect"));
  client_->Emit("watchpongs", ordered_json{{"n", 6}});
  ASSERT_TRUE(WaitFor("alive"));
  EXPECT_EQ(Last("alive")->payload["connections"], 1);
  EXPECT_EQ(Count("disconnect"), 0u);
  EXPECT_EQ(Count("connect"), 1u);
  EXPECT_TRUE(client_->IsOpen());
}

TEST_F(SocketIoClientTest, ServerThatStopsPingingIsDroppedAndReconnected) {
  NodeServer server;
  ASSERT_TRUE(server.Start("raw_server.js", {"silent"}));
  log::Capture logs;
  Record({"connect", "hello", "disconnect"});
  client_->Connect(server.Url());
  ASSERT_TRUE(WaitFor("hello"));
  EXPECT_EQ(Last("hello")->payload["conn"], 1);
  ASSERT_TRUE(WaitFor("disconnect", 1, 10s));
  EXPECT_TRUE(logs.Contains("no ping from the server in 500 ms"));
  EXPECT_FALSE(client_->IsOpen());
  ASSERT_TRUE(WaitFor("hello", 2, 10s)) << "reconnected";
  EXPECT_EQ(Last("hello")->payload["conn"], 2);
  EXPECT_EQ(Count("connect"), 2u);
}

TEST_F(SocketIoClientTest, ReconnectsToAServerKilledAndRestartedOnTheSamePort) {
  NodeServer server;
  ASSERT_TRUE(server.Start("echo_server.js"));
  const int port = server.port();
  CountOpens();
  Record({"connect", "register", "disconnect", "connectToRoom"});
  // The game's open handler joins its room on every connection.
  onOpen_ = [&] { client_->Emit("joinroom", ordered_json{{"room", "menu"}}); };
  client_->Connect(server.Url());
  ASSERT_TRUE(WaitFor("connectToRoom", 2));  // joined at both raisings of "open"
  server.Kill();
  ASSERT_TRUE(WaitFor("disconnect"));
  EXPECT_FALSE(client_->IsOpen());
  ASSERT_TRUE(server.Start("echo_server.js", {"--port", std::to_string(port)}));
  ASSERT_TRUE(WaitFor("connectToRoom", 4, 20s));
  EXPECT_EQ(Count("register"), 2u);
  EXPECT_EQ(Count("disconnect"), 1u);
  EXPECT_EQ(opens_, 4);
  EXPECT_TRUE(client_->IsOpen());
}

TEST_F(SocketIoClientTest, CloseStopsReconnectingAndEventsWhileDownAreLost) {
  NodeServer server;
  ASSERT_TRUE(server.Start("echo_server.js"));
  Record({"connect", "register", "close", "disconnect"});
  client_->Connect(server.Url());
  ASSERT_TRUE(WaitFor("register"));
  client_->Close();
  EXPECT_FALSE(client_->IsOpen());
  ASSERT_TRUE(WaitFor("close"));
  client_->Emit("report");  // lost: nobody is connected
  // A new client on the same server sees one connection only: the closed one never came back.
  auto second = MakeSocketIoClient();
  std::vector<json> reports;
  second->On("report", [&](const json& p) { reports.push_back(p); });
  second->On("connect", [&](const json&) { second->Emit("report"); });
  second->Connect(server.Url());
  ASSERT_TRUE(FramesUntil([&] { return !reports.empty(); }));
  EXPECT_EQ(reports[0]["connections"], 2);
  EXPECT_EQ(Count("disconnect"), 0u) << "a close asked for is not a lost connection";
  EXPECT_EQ(Count("connect"), 1u);
}

struct HostileCase {
  const char* name;
  const char* logged;  // the error the client logs for it; "" when the frame is good and delivered
};

// One connection through every misbehaviour: each bad frame costs exactly one logged error and
// nothing else, and the connection goes on to deliver the next case's "done".
TEST_F(SocketIoClientTest, HostileServerFramesAreDroppedWithOneErrorEach) {
  NodeServer server;
  ASSERT_TRUE(server.Start("raw_server.js", {"hostile"}));
  Record({"connect", "hello", "done", "disconnect", "playersPos", "big", "chatmessage", "up", "x"});
  client_->Connect(server.Url());
  ASSERT_TRUE(WaitFor("hello"));
  const HostileCase cases[] = {
      {"oversized", "dropped a frame of 1000012 bytes"},
      {"garbage", "unknown Engine.IO packet type"},
      {"emptyframe", "empty frame"},
      {"badjson", "event data is not JSON"},
      {"notarray", "event data is not an array"},
      {"nonstringname", "event name is not a string"},
      {"emptyarray", "event name is not a string"},
      {"binaryframe", "dropped a binary frame"},
      {"binarypacket", "binary Socket.IO packet"},
      {"othernamespace", "another namespace"},
      {"badsocketpacket", "unknown Socket.IO packet type"},
      {"bigroom", ""},
  };
  size_t done = 0;
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    log::Capture logs;
    const size_t before = got_.size();
    client_->Emit("play", ordered_json{{"case", c.name}});
    ASSERT_TRUE(WaitFor("done", ++done));
    EXPECT_EQ(Last("done")->payload["case"], c.name);
    size_t errors = 0;
    for (auto& e : logs.Entries()) errors += e.level == log::Level::Error;
    if (*c.logged) {
      EXPECT_EQ(errors, 1u);
      EXPECT_TRUE(logs.Contains(c.logged, log::Level::Error));
      EXPECT_EQ(got_.size(), before + 1) << "only the following \"done\" was delivered";
    } else {
      EXPECT_EQ(errors, 0u);
      ASSERT_EQ(got_.size(), before + 2);
      EXPECT_EQ(got_[before].name, "playersPos");
      EXPECT_EQ(got_[before].payload["res"].size(), 10000u);
    }
  }
  EXPECT_EQ(Count("disconnect"), 0u);
  EXPECT_EQ(Count("connect"), 1u);
  EXPECT_TRUE(client_->IsOpen());
}

// wss with the certificate check: a server whose certificate nobody vouches for, or that names
// another host, is refused; the same server trusted (through OpenSSL's SSL_CERT_FILE) is joined.
class SocketIoTlsTest : public SocketIoClientTest {
 protected:
  void SetUp() override {}  // the client is made per case, after the trust store is chosen
  void TearDown() override {
    client_.reset();
    unsetenv("SSL_CERT_FILE");
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  // A self-signed certificate for `san` in a fresh temporary folder.
  bool MakeCertificate(const std::string& san) {
    char tmpl[] = "/tmp/velonaut-tls-XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    dir_ = tmpl;
    const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=velonaut-test -keyout '" +
                            (dir_ / "key.pem").string() + "' -out '" + (dir_ / "cert.pem").string() +
                            "' -addext 'subjectAltName=" + san + "' > /dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
  }
  std::filesystem::path dir_;
};

TEST_F(SocketIoTlsTest, CertificateIsCheckedForTrustAndHostName) {
  struct Case {
    const char* name;
    const char* san;
    bool trusted;
    bool joins;
    const char* logged;
  } cases[] = {
      {"self-signed, not trusted", "IP:127.0.0.1", false, false, "certificate verify failed"},
      {"trusted, names this address", "IP:127.0.0.1", true, true, ""},
      {"trusted, names another host", "DNS:game.example", true, false, "certificate verify failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    got_.clear();
    opens_ = 0;
    ASSERT_TRUE(MakeCertificate(c.san));
    if (c.trusted) setenv("SSL_CERT_FILE", (dir_ / "cert.pem").c_str(), 1);
    NodeServer server;
    ASSERT_TRUE(server.Start("echo_server.js",
                             {"--key", (dir_ / "key.pem").string(), "--cert", (dir_ / "cert.pem").string()}));
    log::Capture logs;
    client_ = MakeSocketIoClient();
    CountOpens();
    Record({"connect", "register", "error"});
    client_->Connect(server.Url("wss"));
    if (c.joins) {
      ASSERT_TRUE(WaitFor("register"));
      EXPECT_EQ(opens_, 2);
    } else {
      ASSERT_TRUE(WaitFor("error"));
      EXPECT_TRUE(logs.Contains(c.logged)) << Last("error")->payload.dump();
      EXPECT_EQ(opens_, 0);
      EXPECT_EQ(Count("connect"), 0u);
      EXPECT_FALSE(client_->IsOpen());
    }
    client_.reset();
    unsetenv("SSL_CERT_FILE");
    std::filesystem::remove_all(dir_);
    dir_.clear();
  }
}

}  // namespace
}  // namespace vn
