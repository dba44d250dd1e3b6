#pragma once
// Finding objects of the loaded scenes in tests, inactive ones too (the engine's own lookups skip
// what is hidden, and many of the shell's panels start hidden).
#include <string_view>

#include "platform/engine.h"

namespace vn::testing {

inline GameObject* AnyObject(Engine& engine, std::string_view name) {
  for (Scene* sc : engine.scenes().LoadedScenes())
    for (auto& go : sc->objects())
      if (!go->destroyed() && go->name == name) return go.get();
  return nullptr;
}

}  // namespace vn::testing
