/*
 * Defines the two RollingSound slots, both empty until something fills them.
 */
#include "movement/hooks.h"

namespace vn {
std::function<void()> RollingSound::mute;
std::function<void()> RollingSound::restore;
}  // namespace vn
