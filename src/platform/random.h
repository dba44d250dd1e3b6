#pragma once
// The one source of game randomness. Seeded once per session so that a recorded session replays
// identically; every draw in game code goes through here.
#include <cstdint>

namespace vn {

class Random {
 public:
  static void InitState(uint64_t seed);
  static uint64_t Seed();
  // Uniform integer in [minInclusive, maxExclusive); returns minInclusive when the range is empty.
  static int Range(int minInclusive, int maxExclusive);
  // Uniform float in [minInclusive, maxInclusive].
  static float Range(float minInclusive, float maxInclusive);
  // Uniform float in [0, 1].
  static float Value();
};

}  // namespace vn
