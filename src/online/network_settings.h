#pragma once
// Tunables of the in-level online session that the remote configuration may replace at start-up.
namespace vn {

struct NetworkSettings {
  // Seconds without a "servertime" after which the level's connection counts as dead.
  static inline float failtime = 6.f;
  // Whether the player card is sent again after each reconnect.
  static inline bool reset_playerinfosent = true;
};

}  // namespace vn
