// What every Socket.IO client shares: events reach their handlers on the main thread during the
// engine's network phase, in arrival order, after the main-thread queue and before HTTP completions;
// a handler that throws is logged and the rest still run.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine.h"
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
