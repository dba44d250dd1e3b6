#pragma once
// Small time helpers shared by the reward timers, the daily quests and the registration date.
#include <chrono>
#include <functional>
#include <string>

namespace vn {

class GameUtils {
 public:
  GameUtils() = delete;

  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // Wall-clock now. Tests and replays install their own clock; an empty one restores the system's.
  static std::chrono::system_clock::time_point Now();
  static void SetClock(Clock clock);

  // Whole seconds since 1970-01-01 00:00:00 UTC, truncated.
  static int unixTime();

  // "HH:MM:SS" of a remaining time in seconds; "00:00:00" when nothing is left. Whole days are not
  // shown: the hours run 0 to 23.
  static std::string KalanSureText(int kalanSure);
};

}  // namespace vn
