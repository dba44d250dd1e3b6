#pragma once
// Small shell helpers other layers call by the names the game always used.
#include <string>

#include "persistence/prefs.h"

namespace vn {

struct Util {
  Util() = delete;
  // The device identifier of the analytics: the one of the preferences (Prefs::DeviceID).
  static std::string DeviceID() { return Prefs::DeviceID(); }
};

}  // namespace vn
