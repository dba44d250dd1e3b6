#include "movement/registration.h"
#include "platform/registry.h"

namespace vn {
void RegisterViewComponents(ComponentRegistry& r) { (void)r; }
}  // namespace vn
