/*
 * Serves wall-clock time from one replaceable clock, which unixTime reads too, and turns remaining
 * seconds into text.
 */
#include "state/game_utils.h"

#include <fmt/format.h>

namespace vn {
namespace {

GameUtils::Clock& ClockSlot() {
  static GameUtils::Clock clock;
  return clock;
}

}  // namespace

std::chrono::system_clock::time_point GameUtils::Now() {
  const Clock& c = ClockSlot();
  return c ? c() : std::chrono::system_clock::now();
}

void GameUtils::SetClock(Clock clock) { ClockSlot() = std::move(clock); }

int GameUtils::unixTime() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(Now().time_since_epoch()).count();
  return static_cast<int>(s);
}

// For example, 3725 gives 1, 2 and 5, so "01:02:05", while 90000, a day and an hour, gives
// "01:00:00".
std::string GameUtils::KalanSureText(int kalanSure) {
  if (kalanSure <= 0) return "00:00:00";
  const int hours = (kalanSure / 3600) % 24;
  const int minutes = (kalanSure / 60) % 60;
  const int seconds = kalanSure % 60;
  return fmt::format("{:02}:{:02}:{:02}", hours, minutes, seconds);
}

}  // namespace vn
