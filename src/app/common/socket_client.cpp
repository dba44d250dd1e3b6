/*
 * Points SocketIoComponent's shared Factory at a lambda that makes Socket.IO clients.
 */
#include "app/common/socket_client.h"

#include "online/socket_component.h"
#include "platform/socketio.h"

namespace vn::app {

void InstallSocketClient() {
  SocketIoComponent::Factory = [] { return MakeSocketIoClient(); };
}

}  // namespace vn::app
