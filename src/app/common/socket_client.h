#pragma once
// The game's choice of game-server client: the real Socket.IO client for every level connection.
namespace vn::app {
void InstallSocketClient();
}  // namespace vn::app
