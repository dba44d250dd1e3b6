#include "movement/hooks.h"

namespace vn {
std::function<float()> TapButtons::tapX;
std::function<void()> RollingSound::mute;
std::function<void()> RollingSound::restore;
std::function<bool()> JumpButtons::held;
bool PlatformFlags::isMobile = false;
}  // namespace vn
