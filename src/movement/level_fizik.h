#pragma once
// Per-level physics switches that the movement controller reads.
namespace vn {

class LevelFizik {
 public:
  // Set by a level's physics settings to lift the vertical speed caps; false until one sets it.
  static bool MaxHizYDisabled;
};

}  // namespace vn
