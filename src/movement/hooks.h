#pragma once
// Objects of later layers that the movement controller talks to: the tap buttons and the rolling
// sound. Each answers through a slot that the object fills when it starts and clears when it goes;
// while a level has no such object the slot is empty and the call reads as 0 or does nothing.
#include <functional>

namespace vn {

struct TapButtons {
  static std::function<float()> tapX;  // -1, 0 or 1: the held tap button
  static float GetTapX() { return tapX ? tapX() : 0.f; }
};

struct RollingSound {
  static std::function<void()> mute, restore;
  static void SesiKis() {
    if (mute) mute();
  }
  static void SesiAc() {
    if (restore) restore();
  }
};

// The platform's "Jump" input button and button 0 of the first game controller.
struct JumpButtons {
  static std::function<bool()> held;
  static bool Held() { return held && held(); }
};

// Platform flag that the view turn reads (sensitivity is quartered off mobile).
struct PlatformFlags {
  static bool isMobile;
};

}  // namespace vn
