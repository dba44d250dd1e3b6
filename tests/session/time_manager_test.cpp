// The run timer: its display formats, and the timer on the engine's frame loop with a manual clock
// (start, stop, reset, pause, the HUD copy that outlives the timer, a missing label).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/log.h"
#include "platform/ui.h"
#include "session/game_manager_helpers.h"
#include "session/time_manager.h"
#include "session_fixture.h"

using namespace vn;
using vn::testing::SessionEngineTest;

namespace {

TEST(RunTimeFormat, RenderTimeMS) {
  struct Case {
    float seconds;
    const char* text;
  };
  const Case cases[] = {
      {0.f, "00:00.000"},
      {0.0004f, "00:00.000"},
      {0.0005f, "00:00.001"},  // halves go up
      {1.f, "00:01.000"},
      {65.25f, "01:05.250"},
      {123.456f, "02:03.456"},
      {1.0005f, "00:01.001"},  // the float is 1.00049996...: its seven digits make the half
      {59.9996f, "01:00.000"},  // rounding carries into the minutes
      {599.9994f, "09:59.999"},
      {3599.5f, "59:59.500"},
      {3599.9996f, "01:00:00.000"},  // rounds to a whole hour, shown as one
      {3600.f, "01:00:00.000"},
      {3661.5f, "01:01:01.500"},
      {86399.f, "23:59:59.000"},
      {90000.5f, "01:00:00.500"},  // the hours wrap at a day
      {-0.01f, "00:00.000"},
      {std::numeric_limits<float>::quiet_NaN(), "00:00.000"},
  };
  for (const Case& c : cases) EXPECT_EQ(TimeManager::RenderTimeMS(c.seconds), c.text) << c.seconds;
}

TEST(RunTimeFormat, RenderTimeAndFormatSeconds) {
  struct Case {
    int seconds;
    const char* renderTime;
    const char* formatSeconds;
  };
  const Case cases[] = {
      {0, "00:00", "00:00"},
      {59, "00:59", "00:59"},
      {60, "01:00", "01:00"},
      {754, "12:34", "12:34"},
      {3599, "59:59", "59:59"},
      {3600, "01:00:00", "01:00:00"},
      {3661, "01:01:01", "01:01:01"},
      {86399, "23:59:59", "23:59:59"},
      // Timers wrap at a day; the menu's lifetime play time keeps counting hours.
      {90000, "01:00:00", "25:00:00"},
      {360000, "04:00:00", "100:00:00"},
      // A countdown past its target.
      {-5, "00:00", "00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimeManager::RenderTime(c.seconds), c.renderTime) << c.seconds;
    EXPECT_EQ(GameManagerHelpers::FormatSeconds(c.seconds), c.formatSeconds) << c.seconds;
  }
}

class TimerTest : public SessionEngineTest {
 protected:
  void SetUp() override {
    SessionEngineTest::SetUp();
    GameObject* hud = engine.CreateObject("RunController");
    label = engine.CreateObject("TimeText")->AddComponent<Text>();
    timer = hud->AddComponent<TimeManager>();
    timer->UITextTime = label;
  }
  Text* label = nullptr;
  TimeManager* timer = nullptr;
};

TEST_F(TimerTest, StartsItselfAndShowsTheElapsedTimeEveryFrame) {
  Frames(1);
  EXPECT_TRUE(timer->running);
  EXPECT_FLOAT_EQ(timer->unixTime, engine.time());
  EXPECT_EQ(label->text, "00:00.000");

  Frames(4);
  EXPECT_EQ(label->text, "00:01.000");
  EXPECT_EQ(TimeManager::hudTime, "00:01.000");
  EXPECT_FLOAT_EQ(TimeManager::hudTimeFloat, 1.f);
  EXPECT_EQ(timer->Seconds(), 1);

  Frames(241);  // one minute later
  EXPECT_EQ(label->text, "01:01.250");
  EXPECT_EQ(timer->Seconds(), 61);
}

TEST_F(TimerTest, StopFreezesTheHudWhileSecondsKeepCounting) {
  Frames(11);  // 2.5 s after the start
  timer->StopTimer();
  EXPECT_FALSE(timer->running);
  EXPECT_EQ(label->text, "00:02.500");
  EXPECT_EQ(timer->Seconds(), 2) << "the run controller reads it in the frame it stopped the timer";

  Frames(4);
  EXPECT_EQ(label->text, "00:02.500");
  EXPECT_EQ(TimeManager::hudTime, "00:02.500");
  EXPECT_FLOAT_EQ(TimeManager::hudTimeFloat, 2.5f);
  EXPECT_EQ(timer->Seconds(), 3);
}

TEST_F(TimerTest, ResetWhileStoppedShowsZeroAndStaysStopped) {
  Frames(9);
  timer->StopTimer();
  timer->ResetTimer();
  EXPECT_FALSE(timer->running);
  EXPECT_EQ(label->text, "00:00.000");
  Frames(8);
  EXPECT_EQ(label->text, "00:00.000");

  // A new run: reset, then start, as the run controller does.
  timer->ResetTimer();
  timer->StartTimer();
  Frames(6);
  EXPECT_EQ(label->text, "00:01.500");
  EXPECT_EQ(timer->Seconds(), 1);
}

TEST_F(TimerTest, ResetWhileRunningCountsAgainFromZero) {
  Frames(13);
  timer->ResetTimer();
  EXPECT_TRUE(timer->running);
  EXPECT_EQ(label->text, "00:00.000");
  Frames(2);
  EXPECT_EQ(label->text, "00:00.500");
}

TEST_F(TimerTest, PausedGameTimeHoldsTheClock) {
  Frames(5);
  engine.SetTimeScale(0.f);
  Frames(40);
  EXPECT_EQ(label->text, "00:01.000");
  EXPECT_EQ(timer->Seconds(), 1);
  engine.SetTimeScale(1.f);
  Frames(2);
  EXPECT_EQ(label->text, "00:01.500");
}

TEST_F(TimerTest, HudTimeOutlivesTheTimer) {
  Frames(7);
  timer->StopTimer();
  engine.Destroy(&timer->gameObject());
  Frames(3);
  // The online session still sends the run's time after the shell scene is gone.
  EXPECT_EQ(TimeManager::hudTime, "00:01.500");
  EXPECT_FLOAT_EQ(TimeManager::hudTimeFloat, 1.5f);

  // The next timer to render replaces it.
  engine.CreateObject("NextRunController")->AddComponent<TimeManager>()->UITextTime = label;
  Frames(1);
  EXPECT_EQ(TimeManager::hudTime, "00:00.000");
}

TEST_F(TimerTest, TimerWithoutLabelKeepsTimeAndLogsOnce) {
  log::Capture cap;
  auto* bare = engine.CreateObject("BareTimer")->AddComponent<TimeManager>();
  Frames(9);
  EXPECT_EQ(cap.Count("has no UITextTime"), 1u);
  EXPECT_TRUE(cap.Contains("BareTimer"));
  EXPECT_EQ(bare->Seconds(), 2);
  EXPECT_EQ(TimeManager::hudTime, "00:02.000");
}

}  // namespace
