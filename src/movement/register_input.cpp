#include "movement/registration.h"
#include "platform/registry.h"

namespace vn {
void RegisterInputComponents(ComponentRegistry& r) { (void)r; }
}  // namespace vn
