#pragma once
// The game's enumerations. Values are stored and compared as 32-bit integers; member names travel
// as text (server map names, preferences, scene documents), so every name here is exact.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace vn {

// Game mode.
enum class OyunMode : int32_t { Casual, Competitive, Surf, Showcase, Parkour, Infinite, Speedrun };

// Difficulty of a Casual map.
enum class OyunSeviye : int32_t { Easy, Normal, Unset };

// Maps of the Parkour mode: the operation maps, the death runs, the tutorial and the surf-style
// parkour maps.
enum class ParkourMap : int32_t {
  Highline, Infinity, Iceworld, Safebounce, BeyondSpace, Airdrop, OnTheClouds, Alter, Alter2, Tutorial,
  Eztrap, Arena, Skyscraper, TrapTest, Danger, Square, DontFall, Magma, Pool, Edge, Survival,
  SurfMood, SurfWoodboard, SurfSki, SurfToon, SurfDeep, SurfNova, SurfRainbow, SurfNight, SurfNorthern,
  SurfSnow, SurfNeon, SurfTundra, SurfMaori, SurfHyde, SurfAlp, SurfThrone,
};

enum class InfiniteMap : int32_t { Columns, Helena, Cyberpunk, Lava };

enum class SpeedrunMap : int32_t {
  Careful, Mood, SpeedTrip, Draft, Serenity, Ether, Fearless, Niwa, Blocks, Pillar, Starlight, MoodNight, Go,
  Chess, Speed4Run, LowPoly, River, HyperCasual,
};

// Touch control scheme.
enum class ControlTypes : int32_t { SplitTouch, Joystick, Tap, Both, Standart, Autowalk, Analog };

// Kind of case the case-opening scene opens.
enum class KutuCesidi : int32_t { Knife, Glove, Spinner, Booster };

template <>
struct EnumNames<OyunMode> {
  static constexpr std::array names{"Casual", "Competitive", "Surf", "Showcase", "Parkour", "Infinite", "Speedrun"};
};
template <>
struct EnumNames<OyunSeviye> {
  static constexpr std::array names{"Easy", "Normal", "Unset"};
};
template <>
struct EnumNames<ParkourMap> {
  static constexpr std::array names{
      "Highline",     "Infinity",  "Iceworld",      "Safebounce", "BeyondSpace", "Airdrop",    "OnTheClouds",
      "Alter",        "Alter2",    "Tutorial",      "Eztrap",     "Arena",       "Skyscraper", "TrapTest",
      "Danger",       "Square",    "DontFall",      "Magma",      "Pool",        "Edge",       "Survival",
      "SurfMood",     "SurfWoodboard", "SurfSki",   "SurfToon",   "SurfDeep",    "SurfNova",   "SurfRainbow",
      "SurfNight",    "SurfNorthern",  "SurfSnow",  "SurfNeon",   "SurfTundra",  "SurfMaori",  "SurfHyde",
      "SurfAlp",      "SurfThrone"};
};
template <>
struct EnumNames<InfiniteMap> {
  static constexpr std::array names{"Columns", "Helena", "Cyberpunk", "Lava"};
};
template <>
struct EnumNames<SpeedrunMap> {
  static constexpr std::array names{"Careful",   "Mood",     "SpeedTrip", "Draft",     "Serenity", "Ether",
                                    "Fearless",  "Niwa",     "Blocks",    "Pillar",    "Starlight", "MoodNight",
                                    "Go",        "Chess",    "Speed4Run", "LowPoly",   "River",    "HyperCasual"};
};
template <>
struct EnumNames<ControlTypes> {
  static constexpr std::array names{"SplitTouch", "Joystick", "Tap", "Both", "Standart", "Autowalk", "Analog"};
};
template <>
struct EnumNames<KutuCesidi> {
  static constexpr std::array names{"Knife", "Glove", "Spinner", "Booster"};
};

static_assert(EnumNames<ParkourMap>::names.size() == 37);
static_assert(EnumNames<SpeedrunMap>::names.size() == 18);

// Number of members, for loops over every map of a kind.
template <class E>
constexpr int EnumCount() {
  return static_cast<int>(EnumNames<E>::names.size());
}

// A member by its name; throws std::invalid_argument for a text that names no member. With
// ignoreCase "survival" finds Survival.
template <class E>
E ParseEnumName(std::string_view value, bool ignoreCase) {
  E out{};
  if (!TryParseEnum(value, out, ignoreCase))
    throw std::invalid_argument("'" + std::string(value) + "' is not a member of the enumeration");
  return out;
}

}  // namespace vn
