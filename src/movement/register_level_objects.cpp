#include "movement/registration.h"
#include "platform/registry.h"

namespace vn {
void RegisterLevelObjectComponents(ComponentRegistry& r) { (void)r; }
}  // namespace vn
