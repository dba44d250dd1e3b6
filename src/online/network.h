#pragma once
// The online session of a level: one connection to the game server of GameState::ServerURL, the
// room of the map being played, kept alive and restarted when it dies. It sends the local player's
// position, card, finished runs, chat lines and trap activations, and turns every server event into
// calls on what shows it: the remote avatars, the chat panel, the scoreboard and king banner, the
// traps and the run controller. With no URL, or a dead connection, every send is lost and the level
// is played alone.
//
// Threads: "open" runs on the socket client's network thread; its handler only sends and records
// the time, and hands the timers to the engine's dispatcher. Everything else runs on the main thread.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "movement/network_link.h"
#include "online/network_settings.h"
#include "online/protocol/protocol.h"
#include "platform/object.h"

namespace vn {

class SocketIoComponent;
class InputField;
class NetworkPlayer;

class Network : public NetworkLink {
 public:
  // The live session (also reachable as NetworkLink::i by the level objects).
  static inline Ref<Network> i;

  // Seconds without a sign of life after which the connection is restarted (remote configuration
  // "failtime"), and whether each start sends the player card again ("reset_playerinfosent"). The
  // remote configuration writes them in NetworkSettings; these are the same two values.
  static inline float& failtime = NetworkSettings::failtime;
  static inline bool& reset_playerinfosent = NetworkSettings::reset_playerinfosent;
  // The last connection check passed.
  static inline bool connectionChecked = false;
  // The last "move" Move sent; these outlive the scene.
  static inline float last_x = 0, last_y = 0, last_z = 0, last_ry = 0, last_rw = 0;
  // Engine clock (seconds since start-up) of the last accepted level completion.
  static inline float last_SendLevelComplete = 0.f;
  // The wall clock in seconds that `lastServerTime` is measured on; safe from any thread. Tests put
  // their manual clock here.
  static inline std::function<double()> Clock;
  // The most avatars one session shows; ids beyond are ignored (a room holds GameState::maxplayer).
  static constexpr size_t kMaxAvatars = 64;

  // Designer-set parts.
  Ref<GameObject> avatarTemplate;  // the inactive remote-avatar template (Part of the shell scene)
  Ref<InputField> m_InputField;    // the chat input, when the level has one
  Ref<GameObject> m_ChatSend;      // its send button; both are hidden while the level plays offline

  // Session state.
  std::map<std::string, Ref<GameObject>> players;
  std::string thisPlayerId;
  std::vector<std::string> thisPlayerIds;
  std::vector<std::string> allPlayerIDs;
  std::string serverMapIsim;
  std::string meta;
  std::string version;
  std::string rank_str, nick;
  int rank_id = 0, score = 0;
  bool playerInfoSent = false;
  bool adsinited = false;
  bool dbg_IsConnected = false, dbg_OnServerTime = false, dbg_connect_btn = false, dbg_connect_btn2 = false;
  // Advertising identifiers of the last "adsupdate" (for the advertising hook).
  protocol::ReklamIds reklamIds;

  // Seconds on Clock of the last sign of life.
  double lastServerTime() const { return lastServerTime_.load(); }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // NetworkLink.
  bool IsConnected() const override;
  void SendTrapActivated(const std::string& nick, int trapIdx) override;
  void SendLevelComplete(const std::string& nick, int score, float time) override;

  // Senders.
  void ConnectToRoom(const std::string& room);
  void Move(const Transform& t);
  void MoveForce(const Transform& t);
  void SendPlayerPos();
  void SendPlayerInfo();
  void SendKing(const std::string& king);
  void SendMessage(const std::string& msg, const std::string& nick);
  void ChatInputSend();
  void ChatInputFocus();
  void SendSaveData();
  void InfoGonder();
  void OnlineCheckGonder();
  void SendCommand(const std::string& name);

  // Control.
  void StartSession();
  void connect();
  void ConnectionCheck();
  void loadMenu();
  static std::string pleaseLoginText() { return protocol::PleaseLoginText(); }
  static void SyncAnims();

  // Handlers, in the order `connect` registers them.
  void OnConnected();
  void OnRegister(const nlohmann::ordered_json& e);
  void OnDisconnected(const nlohmann::ordered_json& e);
  void OnDisconnect(const nlohmann::ordered_json& e);
  void OnLeaveRoom(const nlohmann::ordered_json& e);
  void OnConnectToRoom(const nlohmann::ordered_json& e);
  // The event's text as the socket hands it over (`["playersPos",{"res":{...}}]`): positions are
  // most of a room's traffic and are read straight into their record, never into a document.
  void OnPlayersPos(std::string_view args);
  void OnPlayersInfo(const nlohmann::ordered_json& e);
  void OnLevelComplete(const nlohmann::ordered_json& e);
  void OnMeta(const nlohmann::ordered_json& e);
  void OnServerTime(const nlohmann::ordered_json& e);
  void OnAdsUpdate(const nlohmann::ordered_json& e);
  void OnTrap(const nlohmann::ordered_json& e);
  void OnInfo(const nlohmann::ordered_json& e);
  void OnDc(const nlohmann::ordered_json& e);
  void OnScores(const nlohmann::ordered_json& e);
  void OnRanking(const nlohmann::ordered_json& e);
  void OnChatInfo(const nlohmann::ordered_json& e);
  void OnChatMessage(const nlohmann::ordered_json& e);
  void OnChatKing(const nlohmann::ordered_json& e);
  void OnChatNotification(const nlohmann::ordered_json& e);
  void PlayersTemizle();

  SocketIoComponent* socket() const { return socket_; }

 private:
  double Now() const;
  bool IsOwnId(const std::string& id) const;
  GameObject* CreateAvatar(const std::string& id, Vec3 at);
  void DestroyAvatar(const std::string& id);
  protocol::Identity Identity() const;
  protocol::MovePose Pose(const Transform& t) const;

  // The room join as "open" sends it: "open" runs on the network thread, which must not read the
  // preferences or the live objects, so the main thread keeps it up to date each frame.
  void PrepareJoin();
  mutable std::mutex joinMu_;
  protocol::ojson preparedJoin_;
  std::string preparedRoom_;
  Ref<Network> self_;

  SocketIoComponent* socket_ = nullptr;
  std::atomic<double> lastServerTime_{0.0};
  bool avatarCapLogged_ = false;
};

}  // namespace vn
