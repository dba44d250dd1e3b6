/*
 * Ties text names to the online component classes and their editable members, so that scene data
 * can name them, and then registers two chat handlers as UI actions. One call does the whole set,
 * and a repeated call on the same registry changes nothing.
 */
#include "online/mp_manager.h"
#include "online/network.h"
#include "online/network_player.h"
#include "online/network_transform_update.h"
#include "online/registration.h"
#include "online/socket_component.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace vn {

void RegisterOnlineComponents(ComponentRegistry& r) {
  // "Network" stands for the whole set: once it is found, the components and the UI actions below
  // are skipped too.
  if (r.Find("Network")) return;
  r.Register<SocketIoComponent>("SocketIoComponent");
  // The quoted keys are separate from the C++ names, so renaming a member does not rename its key.
  r.Register<Network>("Network")
      .Field("avatarTemplate", &Network::avatarTemplate)
      .Field("m_InputField", &Network::m_InputField)
      .Field("m_ChatSend", &Network::m_ChatSend)
      .Field("dbg_OnServerTime", &Network::dbg_OnServerTime);
  r.Register<NetworkTransformUpdate>("NetworkTransformUpdate")
      .Field("player", &NetworkTransformUpdate::player)
      .Field("rate", &NetworkTransformUpdate::rate);
  r.Register<NetworkPlayer>("NetworkPlayer")
      .Field("interpDistance", &NetworkPlayer::interpDistance)
      .Field("afkCheckInterval", &NetworkPlayer::afkCheckInterval)
      .Field("txtNick", &NetworkPlayer::txtNick)
      .Field("imgRank", &NetworkPlayer::imgRank)
      .Field("goNickbg", &NetworkPlayer::goNickbg)
      .Field("goCape", &NetworkPlayer::goCape)
      .Field("goPlayerEffect", &NetworkPlayer::goPlayerEffect)
      .Field("playerModel", &NetworkPlayer::playerModel)
      .Field("playerCanvas", &NetworkPlayer::playerCanvas)
      .Field("itemBilgiCapeMats", &NetworkPlayer::itemBilgiCapeMats);
  r.Register<MPManager>("MPManager");
  // The chat controls of the level's HUD.
  UiActions::Register("Network.ChatInputSend", &Network::ChatInputSend);
  // UiActions takes no registry, so these two names are not tied to `r`.
  UiActions::Register("Network.ChatInputFocus", &Network::ChatInputFocus);
}

}  // namespace vn
