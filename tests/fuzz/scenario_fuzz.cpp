// Simulator scenarios (data/sim/*.json), read as velonaut-sim reads them; a scenario that is taken
// is built and run for a few steps, so the numbers it set meet the movement code.
#include <algorithm>
#include <sstream>

#include "app/common/sim.h"
#include "fuzz_support.h"
#include "platform/files.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  vn::sim::RegisterGameComponents();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nlohmann::json doc;
  std::string error;
  if (!vn::ParseJson(fuzz::Text(data, size), doc, error)) return 0;
  vn::sim::Scenario s;
  if (!vn::sim::ParseScenario(doc, s, error)) return 0;
  // Only the shipped scenes: a path could name a device that never ends (/dev/zero).
  if (s.world == vn::sim::Scenario::World::Scene &&
      (s.scenePath.rfind("data/scenes/", 0) != 0 || s.scenePath.find("..") != std::string::npos))
    return 0;
  doc["steps"] = std::min(s.steps, 20);
  std::ostringstream out, err;
  vn::sim::Run(doc, out, err);
  return 0;
}
