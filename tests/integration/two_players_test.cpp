// Two headless game processes on the development server, in one room: each connects, joins the
// map's room, shows the other as an avatar and the room's count in its chat once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "app/game_binary.h"
#include "dev_server.h"

namespace vn::test_integration {
namespace {

using vn::test_app::GameResult;
using vn::test_app::NewTempDir;
using vn::test_app::RunGame;

TEST(TwoPlayers, MeetInTheMapsRoomAndSeeEachOther) {
  const std::filesystem::path dir = NewTempDir("vn_room_");
  DevServer server(dir / "server");
  ASSERT_GT(server.port(), 0) << "the development server did not start (node, server/node_modules?)";
  GameResult a, b;
  auto play = [&](GameResult& r, const char* name) {
    r = RunGame({"--headless", "--server", server.GameUrl(), "--mode", "Parkour", "--map", "Highline", "--seconds",
                 "6", "--data-dir", (dir / name).string()});
  };
  std::thread ta(play, std::ref(a), "a"), tb(play, std::ref(b), "b");
  ta.join();
  tb.join();
  // A build without the WebSocket transport plays offline and says so; there is nothing to meet.
  if (a.err.find("this program has no socket client") != std::string::npos)
    GTEST_SKIP() << "this build has no Socket.IO client";
  for (const GameResult* r : {&a, &b}) {
    ASSERT_EQ(r->status, 0) << r->err;
    ASSERT_TRUE(r->summary.is_object()) << r->out;
    const auto& online = r->summary["online"];
    EXPECT_TRUE(online["connected"].get<bool>()) << r->err;
    EXPECT_FALSE(online["playerId"].get<std::string>().empty());
    EXPECT_EQ(online["remotePlayersSeen"], 1) << r->err;
    EXPECT_EQ(r->summary["serverMap"], "Parkour-Highline");
    // The room's count comes once, though the game joins on both opens of its connection.
    int counts = 0;
    for (const auto& line : online["chat"]) {
      const std::string l = line.get<std::string>();
      counts += l.rfind("Info:", 0) == 0 && l.find(" online") != std::string::npos;
    }
    EXPECT_EQ(counts, 1) << online["chat"].dump();
  }
  EXPECT_NE(a.summary["online"]["playerId"], b.summary["online"]["playerId"]);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace vn::test_integration
