#include "movement/level_fizik.h"

namespace vn {
bool LevelFizik::MaxHizYDisabled = false;
}  // namespace vn
