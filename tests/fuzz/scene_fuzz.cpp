// Scene documents (data/scenes/NAME.json) through the scene loader, with every component type of
// the game registered, so designer fields of all kinds are read and the loaded objects wake.
#include "app/common/sim.h"
#include "fuzz_support.h"
#include "persistence/cached_prefs.h"
#include "platform/engine.h"
#include "platform/prefs_store.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  vn::sim::RegisterGameComponents();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Components read preferences when they wake: a fresh install, in memory.
  vn::CachedPrefs::UseStore(std::make_shared<vn::MemoryPrefStore>());
  // No scenes folder: a component that loads another scene is refused that scene.
  vn::Engine engine(vn::EngineConfig{.scenesDir = (fuzz::ScratchDir() / "no-scenes").string()});
  engine.scenes().LoadSceneFromJson("fuzz", fuzz::Text(data, size), vn::LoadSceneMode::Single);
  return 0;
}
