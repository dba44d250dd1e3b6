#include "movement/registration.h"
#include "platform/registry.h"

namespace vn {
void RegisterAudioComponents(ComponentRegistry& r) { (void)r; }
}  // namespace vn
