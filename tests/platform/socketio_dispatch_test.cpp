// What every Socket.IO client shares: events reach their handlers on the main thread during the
// engine's network phase, in arrival order, after the main-thread queue and before HTTP completions;
// a handler that throws is logged and the rest still run.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/socketio.h"

using namespace vn;

namespace {

class SocketDispatchTest : public ::testing::Test {
 protected:
  Engine engine{EngineConfig{.fixedDeltaTime = 0.02f, .gravity = {0, 0, 0}, .scenesDir = ""}};
  MemorySocketIo socket;  // made after the engine: it pumps in the engine's frames
  std::vector<std::string> journal;

  void SetUp() override {
    socket.Connect("ws://127.0.0.1:1/socket.io/?EIO=4&transport=websocket");
    socket.ServerOpens();
  }
};

TEST_F(SocketDispatchTest, EventsArriveInOrderDuringTheFrameBetweenTheQueueAndHttp) {
  socket.On("a", [&](const nlohmann::ordered_json& p) { journal.push_back("a" + p.value("n", std::string())); });
  socket.On("b", [&](const nlohmann::ordered_json& p) { journal.push_back(p.is_null() ? "b-null" : "b"); });
  engine.AddPump(FramePhase::Http, [&] { journal.push_back("http"); });
  engine.dispatcher().Post([&] { journal.push_back("queue"); });

  socket.ServerSends("a", {{"n", "1"}});
  socket.ServerSends("b");
  socket.ServerSends("a", {{"n", "2"}});
  EXPECT_TRUE(journal.empty()) << "nothing runs before the frame";

  engine.Frame(0.02f);
  EXPECT_EQ(journal, (std::vector<std::string>{"queue", "a1", "b-null", "a2", "http"}));
}

TEST_F(SocketDispatchTest, AThrowingHandlerIsLoggedAndTheOthersStillRun) {
  socket.On("x", [&](const nlohmann::ordered_json&) { throw std::runtime_error("bad payload"); });
  socket.On("x", [&](const nlohmann::ordered_json&) { journal.push_back("second handler"); });
  socket.On("y", [&](const nlohmann::ordered_json& p) { journal.push_back(p.at("k").get<std::string>()); });
  socket.ServerSends("x", nlohmann::ordered_json::object());
  socket.ServerSends("y", {{"k", "after"}});
  socket.ServerSends("y", {{"missing", 1}});  // at() throws: logged, not fatal
  engine.Frame(0.02f);
  EXPECT_EQ(journal, (std::vector<std::string>{"second handler", "after"}));
}

TEST_F(SocketDispatchTest, OffDropsHandlersAndOpenRunsAtOnceOnTheCallingThread) {
  int opens = 0;
  socket.OnOpen([&] { ++opens; });
  socket.On("z", [&](const nlohmann::ordered_json&) { journal.push_back("z"); });
  socket.Off("z");
  socket.ServerSends("z");
  socket.ServerOpens();
  EXPECT_EQ(opens, 1) << "open is not queued for the frame";
  engine.Frame(0.02f);
  EXPECT_TRUE(journal.empty());
}

// Raw handlers get the argument array as text, in arrival order among all events and in
// registration order among the handlers of one event; a document is made only for handlers that
// take one.
TEST_F(SocketDispatchTest, RawHandlersGetTheArgumentsAsTextInOrder) {
  socket.OnRaw("pos", [&](std::string_view args) { journal.push_back("raw " + std::string(args)); });
  socket.On("pos", [&](const nlohmann::ordered_json& p) { journal.push_back("tree " + p.dump()); });
  socket.OnRaw("pos", [&](std::string_view args) { journal.push_back("raw2 " + std::string(args)); });
  socket.On("chat", [&](const nlohmann::ordered_json& p) { journal.push_back("chat " + p.dump()); });
  socket.OnRaw("bare", [&](std::string_view args) { journal.push_back("bare " + std::string(args)); });

  socket.ServerSendsFrame(R"(42["pos",{"res":{"b":1,"a":2}}])");
  socket.ServerSends("chat", {{"m", "hi"}});
  socket.ServerSends("pos", {{"res", {{"z", 0.5}}}});
  socket.ServerSendsFrame(R"(42/,12[ "pos" ,{"res":{}},3])");  // namespace, ack id, spaces, more arguments
  socket.ServerSends("bare");
  engine.Frame(0.02f);
  EXPECT_EQ(journal, (std::vector<std::string>{
                         R"(raw ["pos",{"res":{"b":1,"a":2}}])", R"(tree {"res":{"b":1,"a":2}})",
                         R"(raw2 ["pos",{"res":{"b":1,"a":2}}])", R"(chat {"m":"hi"})",
                         R"(raw ["pos",{"res":{"z":0.5}}])", R"(tree {"res":{"z":0.5}})",
                         R"(raw2 ["pos",{"res":{"z":0.5}}])", R"(raw [ "pos" ,{"res":{}},3])", R"(tree {"res":{}})",
                         R"(raw2 [ "pos" ,{"res":{}},3])", R"(bare ["bare"])"}));
}

// The text after the name is the raw handler's to refuse; a handler that wants a document of it
// gets none, and the frame's fault is logged once, as for any event.
TEST_F(SocketDispatchTest, ABrokenFrameReachesRawHandlersAsItCame) {
  socket.OnRaw("pos", [&](std::string_view args) { journal.push_back("raw " + std::string(args)); });
  socket.On("pos", [&](const nlohmann::ordered_json&) { journal.push_back("tree"); });
  socket.On("chat", [&](const nlohmann::ordered_json&) { journal.push_back("chat"); });
  log::Capture cap;
  socket.ServerSendsFrame(R"(42["pos",{"res":)");
  socket.ServerSendsFrame(R"(42["chat",{)");    // no raw handler: dropped as before
  socket.ServerSendsFrame(R"(42[7,"pos"])");     // no name: nobody gets it
  socket.ServerSendsFrame(R"(42/admin,["pos"])");  // another namespace: nobody gets it
  engine.Frame(0.02f);
  EXPECT_EQ(journal, (std::vector<std::string>{R"(raw ["pos",{"res":)"}));
  EXPECT_EQ(cap.Count("socket: dropped a packet"), 4u);
  EXPECT_TRUE(cap.Contains("event data is not JSON", log::Level::Error));
  EXPECT_TRUE(cap.Contains("event name is not a string", log::Level::Error));
  EXPECT_TRUE(cap.Contains("another namespace", log::Level::Error));
}

TEST_F(SocketDispatchTest, SendsKeepKeyOrderAndAreLostWhileClosed) {
  nlohmann::ordered_json move;
  move["x"] = 1.0;
  move["a"] = 2;
  move["pr"] = "-";
  socket.Emit("move", move);
  socket.Emit("pingg");
  socket.Close();
  socket.Emit("move", move);
  auto sent = socket.TakeSent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].event, "move");
  EXPECT_EQ(sent[0].payload, R"({"x":1.0,"a":2,"pr":"-"})");
  EXPECT_EQ(sent[1].event, "pingg");
  EXPECT_EQ(sent[1].payload, "");
}

}  // namespace
