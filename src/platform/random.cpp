#include "platform/random.h"

#include <chrono>

namespace vn {
namespace {

// xoshiro256** seeded through splitmix64: small, fast and identical on every platform, which a
// library engine (std::uniform_*_distribution) does not promise.
struct State {
  uint64_t seed = 0;
  uint64_t s[4] = {};
  State() { Init(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())); }
  void Init(uint64_t v) {
    seed = v;
    uint64_t x = v;
    for (auto& w : s) {
      x += 0x9E3779B97F4A7C15ull;
      uint64_t z = x;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      w = z ^ (z >> 31);
    }
  }
  static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint64_t Next() {
    const uint64_t result = rotl(s[1] * 5, 7) * 9;
    const uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
  }
};

State& state() {
  static State st;
  return st;
}

}  // namespace

void Random::InitState(uint64_t seed) { state().Init(seed); }
uint64_t Random::Seed() { return state().seed; }

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
  return static_cast<int>(minInclusive + static_cast<int64_t>(state().Next() % span));
}

float Random::Value() {
  // 24 random bits over 2^24 - 1 so that both 0 and 1 can come out.
  return static_cast<float>(state().Next() >> 40) / static_cast<float>((1u << 24) - 1);
}

float Random::Range(float minInclusive, float maxInclusive) {
  return minInclusive + (maxInclusive - minInclusive) * Value();
}

}  // namespace vn
