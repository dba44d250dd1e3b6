// Time helpers: the remaining-time text of the reward timers and unix time from an injectable clock.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "state/game_utils.h"

using namespace vn;
using namespace std::chrono;

namespace {

TEST(GameUtils, KalanSureTextShowsHoursMinutesSecondsWithoutDays) {
  // Whole days are dropped, not carried into the hours. 90061 is 86400 + 3600 + 60 + 1 and shows
  // 01:01:01; 360000 is four days plus 14400 seconds and shows 04:00:00. Negative times show as
  // zero.
  const std::pair<int, const char*> cases[] = {
      {0, "00:00:00"},         {-5, "00:00:00"},      {1, "00:00:01"},       {59, "00:00:59"},
      {60, "00:01:00"},        {3599, "00:59:59"},    {3600, "01:00:00"},    {86399, "23:59:59"},
      {86400, "00:00:00"},     {90061, "01:01:01"},   {360000, "04:00:00"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(GameUtils::KalanSureText(seconds), text) << seconds;
}

TEST(GameUtils, UnixTimeTruncatesTheInstalledClock) {
  // 999 ms past the second would round up, so only truncation gives 1734566399.
  GameUtils::SetClock([] { return system_clock::time_point(seconds(1734566399) + milliseconds(999)); });
  EXPECT_EQ(GameUtils::unixTime(), 1734566399);
  // An empty function brings the real clock back, also for later cases.
  GameUtils::SetClock({});
  const auto now = static_cast<long long>(std::time(nullptr));
  // Allows for the seconds turning over between the two readings.
  EXPECT_NEAR(static_cast<double>(GameUtils::unixTime()), static_cast<double>(now), 2.0);
}

}  // namespace
