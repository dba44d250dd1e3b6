#pragma once
// Objects of later layers that the movement controller talks to: the rolling sound. It answers
// through a slot that the object fills when it starts and clears when it goes; while a level has no
// such object the slot is empty and the call does nothing.
#include <functional>

namespace vn {

struct RollingSound {
  static std::function<void()> mute, restore;
  static void SesiKis() {
    if (mute) mute();
  }
  static void SesiAc() {
    if (restore) restore();
  }
};

}  // namespace vn
