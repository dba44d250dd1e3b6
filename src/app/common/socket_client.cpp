#include "app/common/socket_client.h"

#include "online/socket_component.h"
#include "platform/log.h"

namespace vn::app {

void InstallSocketClient() {
  // The real client arrives with the platform's WebSocket transport; until then this build has none
  // and an online session logs that it plays offline.
  log::Warning("velonaut: this build has no Socket.IO client yet; the level plays offline");
}

}  // namespace vn::app
