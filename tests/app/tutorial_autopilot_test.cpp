// The bot plays the shipped tutorial headless, as a recording of it will be made: it stops at each
// step's video, closes it with a tap on its close button (input only, as a player does) and
// reaches the finish without a fall.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/game_binary.h"

namespace {

TEST(TutorialAutopilot, TheBotClosesEveryVideoAndFinishesTheTutorial) {
  const std::filesystem::path dir = vn::test_app::NewTempDir("vn_tutorial_");
  const vn::test_app::GameResult r =
      vn::test_app::RunGame({"--headless", "--autopilot", "--mode", "Parkour", "--map", "Tutorial", "--until",
                             "complete", "--seconds", "150", "--seed", "3", "--data-dir", (dir / "data").string()});
  std::filesystem::remove_all(dir);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(r.summary.is_object()) << r.out;
  ASSERT_EQ(r.summary["runs"].size(), 1u) << "no fall: one run\n" << r.summary.dump();
  EXPECT_TRUE(r.summary["runs"][0]["completed"].get<bool>()) << r.summary.dump();
  EXPECT_EQ(r.summary["until"], "complete");
  size_t closed = 0;
  for (size_t at = r.err.find("OnBtnCloseClicked"); at != std::string::npos; at = r.err.find("OnBtnCloseClicked", at + 1))
    ++closed;
  EXPECT_EQ(closed, 6u) << "one video per step, each closed once";
  EXPECT_NE(r.err.find("TutorialComplete"), std::string::npos);
}

}  // namespace
