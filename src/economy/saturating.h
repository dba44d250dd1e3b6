#pragma once
// Whole-number sums and conversions for what the game counts and keeps: coins, points, lifetime
// totals, daily counters, reward timers. The store holds them as 32-bit integers, so a sum that
// would pass the limit stays at the limit instead of wrapping round to a huge negative number, and a
// float beyond the range (a designer's enormous multiplier, a runaway speed) is held the same way
// before it becomes a whole number. NaN counts as 0. Values inside the range come out exactly as a
// plain sum or a plain truncating cast would give them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vn {

// a + b, held within the int range.
constexpr int SaturatingAdd(int a, int64_t b) {
  constexpr int64_t lo = std::numeric_limits<int>::min();
  constexpr int64_t hi = std::numeric_limits<int>::max();
  // b is first held to the widest step between two ints, so the 64-bit sum itself cannot
  // overflow and any a still reaches either end.
  const int64_t sum = static_cast<int64_t>(a) + std::clamp<int64_t>(b, lo - hi, hi - lo);
  return static_cast<int>(std::clamp(sum, lo, hi));
}

// v truncated toward zero like a cast to int, held within the int range; NaN gives 0.
inline int SaturatingInt(double v) {
  if (std::isnan(v)) return 0;
  // 2^31 and -2^31 - 1 are exact in a double; everything strictly between truncates into range.
  if (v >= 2147483648.0) return std::numeric_limits<int>::max();
  if (v <= -2147483649.0) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// True when v is no whole number of the int range once truncated (NaN, infinite or too large).
inline bool OutsideIntRange(double v) { return !(v > -2147483649.0 && v < 2147483648.0); }

}  // namespace vn
