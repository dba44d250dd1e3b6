/*
 * Keeps a level connected to the game server and mirrors the other players of the room as avatars.
 * StartSession resets the socket and schedules connect, which installs the handlers; once the
 * socket opens, OnConnected joins the room and starts the repeating timers, among them
 * ConnectionCheck, which starts the session again when the server falls silent. Position events
 * create, move and show avatars, while player lists fill in their cards and remove those no longer
 * listed. OnConnected runs on the network thread, so the main thread prepares the join payload for
 * it under a mutex.
 */
#include "online/network.h"

#include <fmt/format.h>

#include <chrono>
#include <exception>

#include "economy/inventory_helpers.h"
#include "movement/rigidbody_fps_controller.h"
#include "movement/traps.h"
#include "online/network_player.h"
#include "online/network_transform_update.h"
#include "online/room_links.h"
#include "online/socket_component.h"
#include "persistence/cached_prefs.h"
#include "persistence/prefs.h"
#include "platform/engine.h"
#include "platform/instantiate.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/services.h"
#include "platform/ui.h"
#include "session/game_manager.h"
#include "session/game_manager_helpers.h"
#include "session/run_links.h"
#include "session/score_board_manager.h"
#include "session/time_manager.h"
#include "state/game_state.h"

#ifndef VELONAUT_VERSION
// Used only when the build does not define the version itself; StartSession copies it into the
// field that the join, info and score payloads read.
#define VELONAUT_VERSION "0.0.0"
#endif

namespace vn {

namespace {

// The plain preference key of the room meta text.
constexpr const char* kMetaKey = "meta";
constexpr const char* kAvatarTemplateName = "RemotePlayer";

double SystemSeconds() {
  using namespace std::chrono;
  // Fractional seconds since the Unix epoch, so differences between two readings are in seconds
  // too, the unit in which ConnectionCheck compares them with failtime.
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// A handler that reads a payload logs what it could not read and drops the event; nothing it
// does may end the frame.
template <class F>
void Guard(const char* what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    log::Error("{}: {}", what, e.what());
  }
}

std::string Shown(const nlohmann::ordered_json& j) {
  // The replace handler turns invalid UTF-8 into replacement characters. The default handler would
  // throw, and a log line would then abort the event it describes.
  std::string s = j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  // Lengths are in bytes: a dump of 250 becomes 197 plus the three dots, 200 in all, while one of
  // exactly 200 stays whole.
  if (s.size() > 200) s = s.substr(0, 197) + "...";
  return s;
}

// A position entry as read, for the log: the fields the member had.
nlohmann::ordered_json EntryShown(const protocol::PositionEntry& e) {
  nlohmann::ordered_json j;
  j["id"] = e.id;
  // The table holds pointers to the optionals, so a field the entry lacked is left out of the log
  // instead of showing up as zero.
  const std::pair<const char*, const std::optional<float>*> numbers[] = {
      {"x", &e.x}, {"y", &e.y}, {"z", &e.z}, {"lx", &e.lx}, {"ly", &e.ly}, {"lz", &e.lz}, {"ry", &e.ry}, {"rw", &e.rw}};
  for (const auto& [key, v] : numbers)
    if (*v) j[key] = protocol::WireFloat(**v);
  if (e.pr) j["pr"] = *e.pr;
  return j;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

void Network::Awake() {
  i = this;
  NetworkLink::i = this;
}

void Network::Start() {
  // OnConnected copies this reference on the network thread and resolves it on the main thread,
  // where it yields null if the object has gone in the meantime.
  self_ = this;
  socket_ = GetComponent<SocketIoComponent>();
  if (!socket_) log::Error("Network: no SocketIoComponent on '{}', please report to Quennel", gameObject().name);
  // The shell scene's avatar template is found by its name when the designer left the field empty.
  if (!avatarTemplate && gameObject().scene())
    for (const auto& go : gameObject().scene()->objects())
      if (!go->destroyed() && go->name == kAvatarTemplateName) {
        // The name must match exactly and the first live object wins. Avatars carry a space and an
        // id after the same word, so a copy is not taken for the template.
        avatarTemplate = go.get();
        break;
      }
  StartSession();
}

void Network::OnDestroy() {
  // The connection may go first when the whole object goes.
  if (auto* s = GetComponent<SocketIoComponent>()) s->Off(this);
  // Both pointers are cleared only if they still name this object; a newer instance that has
  // already registered itself stays reachable.
  if (i == this) i.Reset();
  if (NetworkLink::i == this) NetworkLink::i.Reset();
}

// A set Clock replaces the system time. The stamps in lastServerTime_ and the check against them
// both come from here, so they share one time base.
double Network::Now() const { return Clock ? Clock() : SystemSeconds(); }

// Builds the join payload on the main thread, because Identity reads preferences and services that
// the network thread should not touch. The JSON is finished before the lock is taken, so
// OnConnected waits at most for a move and a string copy. The room is the map name stored by
// StartSession: a map picked later takes effect with the next session start.
void Network::PrepareJoin() {
  const int coins = GameState::gameManagerSingle ? GameState::gameManagerSingle->totalcoin : 0;
  protocol::ojson join = protocol::LevelJoin(serverMapIsim, Identity(), coins);
  std::lock_guard lock(joinMu_);
  preparedJoin_ = std::move(join);
  preparedRoom_ = serverMapIsim;
}

void Network::Update() {
  // Refreshed each frame, so a connection that opens at any moment sends the latest coins, meta
  // and sign-in state.
  PrepareJoin();
  dbg_IsConnected = IsConnected();
  // The flags work as push buttons: each is cleared before its action and so fires once per press.
  if (dbg_connect_btn) {
    dbg_connect_btn = false;
    connect();
  }
  if (dbg_connect_btn2) {
    dbg_connect_btn2 = false;
    StartSession();
  }
}

bool Network::IsConnected() const { return socket_ && socket_->IsConnected(); }

// Brings the connection back to a known start: handlers off, socket disabled, new URL, then a
// delayed connect. Start, ConnectionCheck, OnDisconnect and a debug flag all come through here, so
// it has to work on a live connection as well as on a fresh one.
void Network::StartSession() {
  log::Info("++ Network failtime: {}", failtime);
  // Without this switch the player card goes out once in the life of this object, and a reconnect
  // does not send it again.
  if (reset_playerinfosent) playerInfoSent = false;
  connectionChecked = false;
  serverMapIsim = GameState::ServerMapIsim();
  meta = CachedPrefs::GetStringDyna(kMetaKey, "");
  if (socket_) {
    socket_->Off(this);
    socket_->SetSocketEnabled(false);
    socket_->autoConnect = false;
    socket_->url = GameState::ServerURL;
  }
  // A connect still pending from an earlier run must go before the early returns below, or it
  // would open a connection although this run decided to stay offline.
  CancelInvoke("connect");
  // Nobody would read a line typed offline: the chat shows only where a room can answer.
  const bool online = !GameState::ServerURL.empty() && socket_ && socket_->client();
  if (InputField* field = m_InputField.get()) field->gameObject().SetActive(online);
  if (GameObject* send = m_ChatSend.get()) send->SetActive(online);
  if (GameState::ServerURL.empty()) {
    log::Warning("GameState.ServerURL.Length < 0 baglanilmayacak");
    return;
  }
  if (!socket_ || !socket_->client()) {
    log::Warning("Network: this program has no socket client, the level plays offline");
    return;
  }
  version = VELONAUT_VERSION;
  // Update may not run before the socket opens, so the payload is built here with the version and
  // meta just set.
  PrepareJoin();
  Invoke("connect", 0.2f, [this] { connect(); });
}

void Network::connect() {
  if (!socket_) return;
  // The start routine dropped this object's handlers; each event gets exactly one of ours again.
  socket_->Off(this);
  socket_->autoConnect = true;
  socket_->OnOpen(this, [this] { OnConnected(); });
  using H = void (Network::*)(const nlohmann::ordered_json&);
  // Maps event names to member functions. A new event needs an entry here and a handler taking the
  // parsed JSON; the loop below adds the subscription and the exception guard.
  const std::pair<const char*, H> handlers[] = {
      {"register", &Network::OnRegister},          {"disconnected", &Network::OnDisconnected},
      {"disconnect", &Network::OnDisconnect},      {"leaveroom", &Network::OnLeaveRoom},
      {"connectToRoom", &Network::OnConnectToRoom}, {"playersinfo", &Network::OnPlayersInfo},
      {"levelcomplete", &Network::OnLevelComplete},
      {"meta", &Network::OnMeta},                  {"servertime", &Network::OnServerTime},
      {"adsupdate", &Network::OnAdsUpdate},        {"trap", &Network::OnTrap},
      {"info", &Network::OnInfo},                  {"dc", &Network::OnDc},
      {"scores", &Network::OnScores},              {"ranking", &Network::OnRanking},
      {"chatinfo", &Network::OnChatInfo},          {"chatmessage", &Network::OnChatMessage},
      {"chatking", &Network::OnChatKing},          {"notification", &Network::OnChatNotification}};
  for (const auto& handler : handlers) {
    // The name and the function pointer are copied into the lambda, since the table is a local
    // that ends with this function while the handlers live on.
    const std::string event = handler.first;
    const H fn = handler.second;
    socket_->On(this, event, [this, fn, event](const nlohmann::ordered_json& e) {
      Guard(("Network " + event).c_str(), [&] { (this->*fn)(e); });
    });
  }
  // Positions arrive as raw text instead of parsed JSON, and OnPlayersPos hands that text to its
  // own reader. This is why the event is missing from the table above.
  socket_->OnRaw(this, "playersPos", [this](std::string_view args) {
    Guard("Network playersPos", [&] { OnPlayersPos(args); });
  });
  // Switching off first makes the next call a real change from off to on, even when connect is
  // called by its debug flag while the socket is already enabled.
  socket_->SetSocketEnabled(false);
  socket_->SetSocketEnabled(true);
}

// ---------------------------------------------------------------- identity

protocol::Identity Network::Identity() const {
  protocol::Identity id;
  id.version = version;
  id.guid = Prefs::Guid();
  id.guidsub = Prefs::GuidSub();
  id.userid = CachedPrefs::GetString(PString::userid, "");
  id.meta = meta;
  id.installerName = GameState::installerName;
  id.rank = GameManagerHelpers::RankBelirle();
  GameServices& gs = GameServices::Current();
  // An empty sid stands for a player who is not signed in; the user id is asked for only after the
  // sign-in check.
  id.sid = gs.IsSignedIn() ? gs.LocalUserId() : std::string();
  id.flag = Prefs::SelectedFlag();
  return id;
}

// ---------------------------------------------------------------- senders

void Network::ConnectToRoom(const std::string& room) {
  Guard("ConnectToRoom", [&] {
    protocol::ojson join;
    {
      // The lock covers the copy alone. The room is then written into that copy, so the prepared
      // payload stays unchanged and no send happens while the mutex is held.
      std::lock_guard lock(joinMu_);
      join = preparedJoin_;
    }
    // The payload is null until PrepareJoin has run once, and then no join is sent.
    if (join.is_null()) return;
    join["room"] = room;
    log::Info("ConnectToRoom joinroom");
    log::Info("ConnectToRoom: {}", room);
    if (socket_) socket_->Emit("joinroom", join);
  });
}

protocol::MovePose Network::Pose(const Transform& t) const {
  protocol::MovePose p;
  const Vec3 w = t.position();
  const Vec3 l = t.localPosition();
  const Quat q = t.rotation();
  p.x = w.x, p.y = w.y, p.z = w.z;
  p.lx = l.x, p.ly = l.y, p.lz = l.z;
  // These are the y and w components of the quaternion, not angles. They describe a turn about the
  // vertical axis fully; tilt is not sent, and the receiving side sets x and z to zero.
  p.ry = q.y, p.rw = q.w;
  // The parent is sent by name, with "-" for none. OnPlayersPos uses the same "-" when an entry
  // names no parent.
  p.pr = t.parent() ? t.parent()->gameObject().name : std::string("-");
  return p;
}

// Sends the pose only when one of the five world values differs from the last sent one by more
// than 0.001. The stored values change only when this threshold is passed, so slow drift adds up:
// from x = 1.0, a step to 1.0006 is held back, and a further one to 1.0012 is sent, as it is
// measured from 1.0.
void Network::Move(const Transform& t) {
  Guard("Move", [&] {
    const protocol::MovePose p = Pose(t);
    constexpr float kThreshold = 0.001f;
    const auto moved = [&](float a, float b) { return std::fabs(a - b) > kThreshold; };
    // Only the world pose counts: a platform carrying the player changes the local position alone.
    if (!moved(p.x, last_x) && !moved(p.y, last_y) && !moved(p.z, last_z) && !moved(p.ry, last_ry) &&
        !moved(p.rw, last_rw))
      return;
    last_x = p.x, last_y = p.y, last_z = p.z, last_ry = p.ry, last_rw = p.rw;
    if (socket_) socket_->Emit("move", protocol::Move(p));
  });
}

// Sends without the threshold, for a player who may be standing still. It leaves the last_ values
// alone, so the next Move still compares with the pose that Move itself recorded.
void Network::MoveForce(const Transform& t) {
  log::Info("MoveForce");
  if (socket_) socket_->Emit("move", protocol::Move(Pose(t)));
}

void Network::SendPlayerPos() {
  // The position timer object supplies the local player. Either may be missing in a level, and
  // then the position is skipped with a warning.
  NetworkTransformUpdate* ntu = NetworkTransformUpdate::i.get();
  if (!ntu || !ntu->player) {
    log::Warning("SendPlayerPos(): no position timer with a player in the level");
    return;
  }
  log::Info("SendPlayerPos(): {}", ntu->player->name);
  MoveForce(ntu->player->transform());
}

void Network::SendPlayerInfo() {
  if (playerInfoSent) {
    log::Info("SendPlayerInfo already sent...");
    return;
  }
  // Set before the send, so a second "connectToRoom" does not repeat the card. Only StartSession
  // clears it, and only with reset_playerinfosent on.
  playerInfoSent = true;
  rank_str = GameManagerHelpers::RankBelirle();
  rank_id = GameManagerHelpers::RankIndexBul(rank_str);
  nick = Prefs::ServerNick();
  score = GameState::ServerScore;
  log::Info("SendPlayerInfo sending...");
  protocol::PlayerCard card;
  card.nick = nick;
  card.rank_str = rank_str;
  card.cape = InventoryHelpers::aktifCape();
  card.playereffect = InventoryHelpers::aktifPlayerEffect();
  card.rank_id = rank_id;
  card.score = score;
  // The card holds what other players see, while the identity is gathered anew so that it carries
  // the current meta and sign-in state.
  const protocol::Identity id = Identity();
  log::Info("SendPlayerInfo userid:{}", id.userid);
  if (socket_) socket_->Emit("playerinfo", protocol::PlayerInfo(card, id));
  log::Info("{} InventoryHelpers.aktifCape: {}", nick, card.cape);
  log::Info("{} InventoryHelpers.aktifPlayerEffect: {}", nick, card.playereffect);
}

// Reports one finish as three messages: the finish itself, the detailed score and the king
// announcement. The first two share the nick built by LevelCompleteNick, while the king text is
// built from the plain nick.
void Network::SendLevelComplete(const std::string& nick_, int score_, float time) {
  log::Info("SendLevelComplete");
  const float now = Time::realtimeSinceStartup();
  // Blocks repeats of the whole report, not just its first message. After a send at 10.0 s, a call
  // at 10.4 s is dropped and one at 11.0 s passes, because the difference must be below one second
  // to block. A dropped call does not extend the wait.
  if (now - last_SendLevelComplete < 1.f) {
    log::Info("SendLevelComplete iptal seri gonderme koruma");
    return;
  }
  last_SendLevelComplete = now;
  // The rounded time serves the log line only; the messages carry the unrounded values. A tie goes
  // to the even number, so 2.5 is logged as 2.
  const int r = protocol::RoundHalfEven(TimeManager::hudTimeFloat);
  log::Warning("SendLevelComplete: {} {} {} {} {}", nick_, time, score_, r, TimeManager::hudTime);
  const std::string sentNick = protocol::LevelCompleteNick(nick_, TimeManager::hudTimeFloat, TimeManager::hudTime);
  if (socket_) socket_->Emit("levelcomplete", protocol::LevelComplete(sentNick, score_, time));

  log::Info("sending levelcomplete new score newscore");
  protocol::NewScoreStats s;
  s.hudTimeFloat = TimeManager::hudTimeFloat;
  s.hudTime = TimeManager::hudTime;
  s.serverNick = Prefs::ServerNick();
  // The game manager and the player controller may each be absent, for example while a level is
  // closing; their statistics then keep the defaults of the struct and the score is still sent.
  if (GameManager* gm = GameState::gameManagerSingle.get()) {
    if (gm->speedList) s.speedList.assign(gm->speedList->begin(), gm->speedList->end());
    if (gm->lookList) s.lookList.assign(gm->lookList->begin(), gm->lookList->end());
  }
  if (RigidbodyFirstPersonController* c = GameState::playerRigidBody.get()) {
    s.max_speed = c->max_speed, s.BunnyArtisHizi = c->BunnyArtisHizi, s.max_carpan = c->max_carpan;
    s.max_carpan1 = c->max_carpan1, s.max_carpan2 = c->max_carpan2, s.max_yfactor = c->max_yfactor;
    s.total_force = c->total_force, s.total_speed = c->total_speed, s.total_frame = c->total_frame;
    s.total_carpan = c->total_carpan, s.total_frame_carpan = c->total_frame_carpan;
  }
  s.analog_bunny_mult = RigidbodyFirstPersonController::analog_bunny_mult;
  s.timescale = Time::timeScale();
  s.gravity = engine().physics().gravity().y;
  const protocol::Identity id = Identity();
  const protocol::ojson j2 = protocol::NewScore(sentNick, score_, s, id);
  log::Info("Prefs.Guid: {}", id.guid);
  log::Info("RankBelirle: {}", id.rank);
  log::Info("j2: {}", j2.dump());
  if (socket_) socket_->Emit("newscore", j2);
  // The analytics report of the new score belongs to the analytics client, which this build has
  // not got yet.
  SendKing(protocol::KingNick(nick_, TimeManager::hudTimeFloat));
}

void Network::SendKing(const std::string& king) {
  if (socket_) socket_->Emit("chatking", protocol::ChatKing(king));
}

void Network::SendMessage(const std::string& msg, const std::string& nick_) {
  if (socket_) socket_->Emit("chatmessage", protocol::ChatMessage(msg, nick_));
}

void Network::ChatInputSend() {
  InputField* field = m_InputField.get();
  if (!field) return;
  const std::string text = field->text;
  if (!text.empty()) {
    // The nick is cut to the protocol's limit here, so SendMessage expects its caller to pass one
    // that is already short enough.
    SendMessage(text, protocol::CutChars(Prefs::ServerNick(), protocol::kNickChars));
    field->DeactivateInputField();
  }
  // The line shows when the server sends it back.
  field->text.clear();
}

void Network::ChatInputFocus() {
  if (InputField* field = m_InputField.get()) field->ActivateInputField();
}

void Network::SendTrapActivated(const std::string& nick_, int trapIdx) {
  log::Warning("++ SendTrapActivated: {}", trapIdx);
  if (socket_) socket_->Emit("trap", protocol::Trap(nick_, trapIdx));
  log::Info("-- SendTrapActivated: {}", trapIdx);
}

void Network::SendSaveData() {
  Guard("SendSaveData", [&] {
    if (!GameServices::Current().IsSignedIn()) {
      log::Info("Social.localUser.authenticated save kaydedilmiyor");
      return;
    }
    log::Info("SendSaveData: {}", Prefs::ServerNick());
    log::Info("DeviceID(): {}", Prefs::DeviceID());
    // The save-data document is the backup's to build; until it exists nothing is sent.
    log::Warning("SendSaveData: this build has no save-data document, nothing is backed up");
  });
}

void Network::InfoGonder() {
  // Without a game manager the count is reported as 0, the same fallback PrepareJoin uses.
  const int coins = GameState::gameManagerSingle ? GameState::gameManagerSingle->totalcoin : 0;
  if (socket_) socket_->Emit("updateinfo", protocol::UpdateInfo(version, coins));
}

void Network::OnlineCheckGonder() {
  protocol::OnlineCheck c;
  c.url = GameState::ServerURL;
  c.map = GameState::ServerMapIsim();
  c.nick = Prefs::ServerNick();
  c.adShowSession = GameState::AdShowSession;
  c.adCallbackSession = GameState::AdCallbackSession;
  c.adShowTotal = Prefs::AdShowTotal();
  c.adCallbackTotal = Prefs::AdCallbackTotal();
  // Minutes of this process, as the play-time counter of the analytics client would count them.
  c.minuteSession = Time::realtimeSinceStartup() / 60.f;
  c.minuteTotal = Prefs::MinuteTotal();
  c.totalSessions = Prefs::TotalSession();
  if (socket_) socket_->Emit("onlinecheck", protocol::OnlineCheckPayload(c, Identity()));
}

void Network::SendCommand(const std::string& name) {
  if (socket_) socket_->Emit(name);
}

// ---------------------------------------------------------------- control

void Network::ConnectionCheck() {
  const double d = Now() - lastServerTime_.load();
  if (d > failtime) {
    log::Warning("ConnectionCheck FAIL - diff: {} reconnecting...", d);
    connectionChecked = false;
    // Gives the new attempt a full failtime of its own. With the old stamp, the next check two
    // seconds later would fail again and tear down a connection that is still opening. The timer
    // itself keeps running through the restart, so failed attempts are repeated.
    lastServerTime_.store(Now());
    StartSession();
    return;
  }
  connectionChecked = true;
}

void Network::loadMenu() {
  log::Info("loadMenu 2");
  engine().scenes().LoadScene("mainmenu");
}

void Network::SyncAnims() {
  // The hook is optional; with nothing installed the call does nothing.
  if (AnimSyncLink::SyncAnims) AnimSyncLink::SyncAnims();
}

// ---------------------------------------------------------------- handlers

void Network::OnConnected() {
  // Network thread: send and record the time only; the timers are the main thread's.
  log::Info("connected");
  std::string room;
  {
    // The scope must end before ConnectToRoom, which takes the same mutex; holding it across that
    // call would lock it twice on one thread.
    std::lock_guard lock(joinMu_);
    room = preparedRoom_;
  }
  ConnectToRoom(room);
  // Counts the opening as a sign of life, so the first ConnectionCheck does not measure from a
  // stamp left by an earlier connection.
  lastServerTime_.store(Now());
  Ref<Network> self = self_;
  // Invoke and the timers belong to the main thread, so their setup is posted there. The object
  // can be destroyed before the task runs, which is why the task holds a reference and tests it
  // rather than using this.
  Engine::Current().dispatcher().Post([self] {
    Network* n = self.get();
    if (!n) return;
    n->Invoke("SendSaveData", 0.1f, [n] { n->SendSaveData(); });
    // Every reconnect comes through here. Cancelling each repeating timer before starting it keeps
    // a single copy of it, where otherwise each reconnect would add another.
    n->CancelInvoke("InfoGonder");
    n->InvokeRepeating("InfoGonder", 15.f, 15.f, [n] { n->InfoGonder(); });
    n->CancelInvoke("OnlineCheckGonder");
    n->InvokeRepeating("OnlineCheckGonder", 1.f, 15.f, [n] { n->OnlineCheckGonder(); });
    n->CancelInvoke("ConnectionCheck");
    n->InvokeRepeating("ConnectionCheck", 2.f, 2.f, [n] { n->ConnectionCheck(); });
  });
}

void Network::OnRegister(const nlohmann::ordered_json& e) {
  log::Info("Succesfully registered, with id: {}", Shown(e));
  auto r = protocol::ReadRegister(e);
  if (!r) return log::Error("Network OnRegister: {}", r.error);
  thisPlayerId = r->id;
  // Each connection may bring a new id, and the earlier ones are kept. IsOwnId therefore still
  // recognises entries the server lists under an id from before a reconnect, and no avatar of the
  // local player is made for them.
  thisPlayerIds.push_back(r->id);
  log::Info("thisPlayerId: {}", r->id);
}

// Only logs. The event named "disconnect", handled below, is the one that starts the session
// again.
void Network::OnDisconnected(const nlohmann::ordered_json& e) {
  log::Warning("OnDisconnected player disconnected: {}", Shown(e));
}

void Network::OnDisconnect(const nlohmann::ordered_json&) {
  log::Warning("ConnectionCheck DISCONNECTED - reconnecting...");
  connectionChecked = false;
  // Restarts the silence measurement, so ConnectionCheck does not also restart the session during
  // the short wait below.
  lastServerTime_.store(Now());
  // Delayed because StartSession removes this object's handlers and disables the socket, which
  // should not happen inside the handler call that is still running.
  Invoke("StartSession", 0.1f, [this] { StartSession(); });
}

void Network::OnConnectToRoom(const nlohmann::ordered_json& e) {
  auto r = protocol::ReadConnectToRoom(e);
  if (!r) return log::Error("Network OnConnectToRoom: {}", r.error);
  log::Info("OnConnectToRoom Network.cs: {}", r->roomText);
  // The server has confirmed the room. The position goes first, sent even if the player stands
  // still, and the card follows about a second later.
  Invoke("SendPlayerPos", 0.1f, [this] { SendPlayerPos(); });
  Invoke("SendPlayerInfo", 1.f, [this] { SendPlayerInfo(); });
}

void Network::OnLevelComplete(const nlohmann::ordered_json& e) {
  log::Info("OnLevelComplete");
  auto r = protocol::ReadLevelComplete(e);
  if (!r) return log::Error("Network OnLevelComplete: {}", r.error);
  if (ScoreBoardManager* b = ScoreBoardManager::i.get()) b->MultiLevelSonuAyarla(r->nick, r->time, r->score);
  // The rest applies only to levels where another player's finish ends the run for the local
  // player.
  if (!GameState::DieOnLevelComplete) return;
  // The test below is a prefix match: with the own nick "Ada", a finish by "Ada 12.3" counts as
  // the own one, and so would one by "Adam". An empty own nick matches every finish, so the local
  // player is then never dropped.
  const std::string own = Prefs::ServerNick();
  log::Warning("DieOnLevelComplete: nick: {} Prefs.ServerNick: {}", r->nick, own);
  // The own finish comes back with the own nick in front (and the time after it).
  if (r->nick.rfind(own, 0) == 0) return;
  if (GameManager* gm = GameState::gameManagerSingle.get()) gm->Olay_OyuncuDustu(this, nullptr);
}

void Network::OnMeta(const nlohmann::ordered_json& e) {
  log::Info("OnMeta: {}", Shown(e));
  auto r = protocol::ReadMeta(e);
  if (!r) return log::Error("Network OnMeta: {}", r.error);
  meta = *r;
  // Saved under the key StartSession reads, so the value survives a restart of the session. The
  // next PrepareJoin takes it from the field.
  CachedPrefs::SetStringDyna(kMetaKey, meta);
  log::Info("meta: {}", meta);
}

void Network::OnServerTime(const nlohmann::ordered_json& e) {
  // Any "servertime" is a sign of life, even one whose payload cannot be read.
  lastServerTime_.store(Now());
  auto r = protocol::ReadServerTime(e);
  if (r) {
    GameState::ServerTime = *r;
    // The local clock reading is stored beside the server time, so that the time elapsed since
    // this message can be added to it.
    GameState::ServerTimeChecked = Time::time();
    if (dbg_OnServerTime) log::Info("onservertime: {}", *r);
  } else {
    log::Error("Network OnServerTime: {}", r.error);
  }
  // Runs after either outcome; with an unreadable payload the animations are synchronised against
  // the last server time that could be read.
  SyncAnims();
}

void Network::OnAdsUpdate(const nlohmann::ordered_json& e) {
  auto r = protocol::ReadAdsUpdate(e);
  if (!r) return log::Error("Network OnAdsUpdate: {}", r.error);
  reklamIds = *r;
  // This build has no advertising subsystem: the identifiers are kept, and with no consent to
  // wait for, the hook counts as initialised at once.
  if (!adsinited) {
    log::Warning("initAdsWithGDPR");
    adsinited = true;
  }
}

void Network::OnTrap(const nlohmann::ordered_json& e) {
  log::Warning("Network OnTrap");
  auto r = protocol::ReadTrap(e);
  if (!r) return log::Error("Network OnTrap: {}", r.error);
  log::Warning("Network OnTrap: {} {}", r->trapIdx, r->nick);
  // The index alone picks the trap and the nick is only logged. The event is ignored in a level
  // without a trap manager.
  if (TrapManager* tm = TrapManager::i.get()) tm->OnNetworkTrap(r->trapIdx);
}

void Network::OnInfo(const nlohmann::ordered_json& e) {
  log::Info("OnInfo");
  auto r = protocol::ReadInfo(e);
  if (!r) return log::Error("Network OnInfo: {}", r.error);
  if (ScoreBoardManager* b = ScoreBoardManager::i.get()) b->InfoGoster(r->msg, r->time, r->hide);
}

void Network::OnDc(const nlohmann::ordered_json&) {
  log::Warning("OnDc loadMenu");
  if (socket_) {
    // Automatic connecting goes off before the socket does, so that closing it does not lead to a
    // new attempt on the way to the menu.
    socket_->autoConnect = false;
    socket_->SetSocketEnabled(false);
  }
  // Final for this scene: no connection check may start the session again.
  CancelInvoke("ConnectionCheck");
  CancelInvoke("StartSession");
  CancelInvoke("connect");
  Invoke("loadMenu", 3.f, [this] { loadMenu(); });
  log::Info("loadMenu 1");
}

void Network::OnScores(const nlohmann::ordered_json& e) {
  log::Info("OnScores");
  auto r = protocol::ReadScores(e);
  if (!r) return log::Error("Network OnScores: {}", r.error);
  // Called on the class itself, so unlike the other score board calls it needs no instance check
  // here.
  ScoreBoardManager::ScoresReceived(*r);
}

void Network::OnRanking(const nlohmann::ordered_json& e) {
  log::Info("OnRanking {}", Shown(e));
  auto r = protocol::ReadRanking(e);
  if (!r) return log::Error("Network OnRanking: {}", r.error);
  log::Info("ranking.room: {}", r->room);
  log::Info("ranking.rank: {}", r->rank);
  log::Info("ranking.count: {}", r->count);
  log::Info("ranking.besttime: {}", r->besttime);
  if (ScoreBoardManager* b = ScoreBoardManager::i.get()) b->UpdateRankingBox(r->rank, r->count, r->besttime);
  // With "-" in place of a best time only the ranking box is updated; the player's own item keeps
  // what it showed.
  if (r->besttime != "-")
    if (ScoreBoxPlayerItem* p = ScoreBoxPlayerItem::i.get()) p->SetRanking(r->rank, r->besttime);
}

void Network::OnChatInfo(const nlohmann::ordered_json& e) {
  auto r = protocol::ReadChatInfo(e);
  if (!r) return log::Error("Network OnChatInfo: {}", r.error);
  log::Info("chat online: {}", *r);
  // Chat lines of every kind go through the ChatLink and differ in their ChatKind; only player
  // messages fill the nick and number. With no chat in the scene the line is just logged.
  if (ChatLink* c = ChatLink::i.get()) c->AddChat(ChatKind::Info, *r, "", "");
}

void Network::OnChatMessage(const nlohmann::ordered_json& e) {
  auto r = protocol::ReadChatMessage(e);
  if (!r) return log::Error("Network OnChatMessage: {}", r.error);
  log::Info("chat message: {}", r->msg);
  log::Info("chat nick: {}", r->nick);
  if (ChatLink* c = ChatLink::i.get()) c->AddChat(ChatKind::Msg, r->msg, r->nick, r->numb);
}

void Network::OnChatKing(const nlohmann::ordered_json& e) {
  auto r = protocol::ReadChatKing(e);
  if (!r) return log::Error("Network OnChatKing: {}", r.error);
  log::Info("new king: {}", *r);
  if (ChatLink* c = ChatLink::i.get()) c->AddChat(ChatKind::King, *r, "", "");
}

void Network::OnChatNotification(const nlohmann::ordered_json& e) {
  auto r = protocol::ReadNotification(e);
  if (!r) return log::Error("Network OnChatNotification: {}", r.error);
  log::Info("notification: {}", *r);
  if (ChatLink* c = ChatLink::i.get()) c->AddChat(ChatKind::Notification, *r, "", "");
}

// ---------------------------------------------------------------- remote players

bool Network::IsOwnId(const std::string& id) const {
  // Searches all ids received so far, not just the current thisPlayerId, so it stays correct
  // across reconnects.
  for (const std::string& own : thisPlayerIds)
    if (own == id) return true;
  return false;
}

// Adds a copy of the template to players and returns it, or returns null when there is no
// template, the cap is reached or the copy fails, so callers must test the result. It does not
// activate the copy; OnPlayersPos does that once a position has been applied.
GameObject* Network::CreateAvatar(const std::string& id, Vec3 at) {
  GameObject* tpl = avatarTemplate.get();
  if (!tpl) {
    log::Error("Network: no remote-avatar template, please report to Quennel");
    return nullptr;
  }
  // The cap counts map entries and bounds how many objects the server's lists can create. The flag
  // limits the message to one, since position events would otherwise repeat it constantly.
  if (players.size() >= kMaxAvatars) {
    if (!avatarCapLogged_) log::Error("Network: more than {} players in the room, the rest are not shown", kMaxAvatars);
    avatarCapLogged_ = true;
    return nullptr;
  }
  GameObject* go = Instantiate(*tpl, at);
  if (!go) return nullptr;
  go->transform().SetRotation(QuatIdentity());
  go->name = "RemotePlayer " + id;
  players[id] = go;
  return go;
}

void Network::DestroyAvatar(const std::string& id) {
  auto it = players.find(id);
  if (it == players.end()) return;
  // The object may already be gone with its scene; then only the map entry is removed. Erasing
  // comes last because the iterator is needed to reach the object.
  if (GameObject* go = it->second.get()) engine().Destroy(go);
  players.erase(it);
}

void Network::OnPlayersPos(std::string_view args) {
  auto pos = protocol::ReadPlayersPosText(args);
  if (!pos) return log::Error("Network OnPlayersPos: {}", pos.error);
  for (const protocol::PositionEntry& entry : pos->entries) {
    const std::string& id = entry.id;
    const bool own = IsOwnId(id);
    auto it = players.find(id);
    GameObject* avatar = it != players.end() ? it->second.get() : nullptr;
    // A dead reference is dropped from the map first, so the code below treats the player as new
    // and can build a fresh avatar.
    if (it != players.end() && !avatar) {  // destroyed with its scene or by hand
      players.erase(it);
      it = players.end();
    }
    bool isNew = false;
    if (!avatar && !own) {
      // The origin is only a starting point: it supplies the coordinates the entry leaves out, and
      // the avatar is moved to the result further down.
      avatar = CreateAvatar(id, Vec3(0.f));
      if (avatar) {
        log::Info("OnPlayersPos yeni player eklendi{}", Shown(EntryShown(entry)));
        isNew = true;
      }
    }
    if (avatar && own) {
      // An avatar of the local player, made before its id was known.
      DestroyAvatar(id);
      return;
    }
    if (own || !avatar) return;

    NetworkPlayer* np = avatar->GetComponent<NetworkPlayer>();
    Transform& t = avatar->transform();
    Vec3 w = t.position(), l = t.localPosition();
    const Quat q = t.rotation();
    float ry = q.y, rw = q.w;
    // Missing fields keep the avatar's present values, so an entry may carry just what changed.
    // For an avatar at (1, 2, 3), an entry with only x = 5 gives the target (5, 2, 3).
    w.x = entry.x.value_or(w.x), w.y = entry.y.value_or(w.y), w.z = entry.z.value_or(w.z);
    l.x = entry.lx.value_or(l.x), l.y = entry.ly.value_or(l.y), l.z = entry.lz.value_or(l.z);
    ry = entry.ry.value_or(ry), rw = entry.rw.value_or(rw);
    // Unlike the coordinates, a missing parent does not mean unchanged: it becomes "-", the sign
    // for no parent.
    const std::string pr = entry.pr.value_or("-");
    const Quat rot = MakeQuat(0.f, ry, 0.f, rw);
    // A new avatar is put in place at once, as it has no earlier pose to move from. An existing
    // one only gets new targets on its NetworkPlayer component.
    if (isNew) t.SetPositionAndRotation(w, rot);
    if (np) {
      np->targetPos = w;
      np->targetRot = rot;
      np->targetLocalPos = l;
      np->SetParent(pr);
    }
    // Shown only after the pose has been handed over, so a new avatar does not appear at the
    // origin first.
    avatar->SetActive(true);
  }
  // A member that could not be read ended the list; the ones before it were applied.
  if (!pos->fault.empty()) log::Error("Network OnPlayersPos: {}", pos->fault);
}

void Network::OnPlayersInfo(const nlohmann::ordered_json& e) {
  log::Info("OnPlayersInfo {}", Shown(e));
  // Rebuilt from every event, because PlayersTemizle below treats it as the complete list of who
  // is in the room.
  allPlayerIDs.clear();
  auto members = protocol::ReadMembers(e);
  if (!members) {
    log::Error("Network OnPlayersInfo: {}", members.error);
  } else {
    for (const auto& [k, member] : *members) {
      // Listed before the card is read, so a member whose card turns out unreadable still counts
      // as present and keeps an existing avatar.
      allPlayerIDs.push_back(k);
      auto card = protocol::ReadRemoteCard(*member);
      if (!card) {
        log::Error("Network OnPlayersInfo: {}: {}", k, card.error);
        break;
      }
      if (!card->cape) log::Warning("{} icin cape_str null", card->nick);
      if (!card->playereffect) log::Warning("{} icin playereffect_str null", card->nick);
      // Own ids and ids shorter than two characters get no avatar, though they stay in the list of
      // members.
      if (IsOwnId(k) || k.size() < 2) continue;
      auto it = players.find(k);
      GameObject* avatar = it != players.end() ? it->second.get() : nullptr;
      if (!avatar) {
        // The list carries no positions, so the avatar waits far outside the level until a
        // position event moves it.
        avatar = CreateAvatar(k, Vec3(10000.f, 10000.f, 10000.f));
        if (!avatar) continue;
        log::Info("OnPlayersInfo yeni player ekleniyor...");
      }
      // Done for existing avatars as well, so a changed nick, score or cape shows with the next
      // list. A missing cape or effect is passed on as an empty string.
      if (NetworkPlayer* np = avatar->GetComponent<NetworkPlayer>()) {
        np->playerID = k;
        np->CanvasAyarla(card->nick, card->rank_str, card->rank_id, card->score);
        np->CapeAyarla(card->cape.value_or(""));
        np->PlayerEffectAyarla(card->playereffect.value_or(""));
      }
    }
  }
  PlayersTemizle();
}

void Network::PlayersTemizle() {
  log::Info("PlayersTemizle");
  // Ids are collected first and destroyed afterwards, since DestroyAvatar erases from players and
  // would invalidate the loop running over it. With avatars a1 and b2 and a list of b2 and c3,
  // only a1 goes.
  std::vector<std::string> gone;
  for (auto& [id, ref] : players) {
    bool listed = false;
    for (const std::string& k : allPlayerIDs)
      if (k == id) listed = true;
    const std::string shown = ref ? ref->name : std::string("(destroyed)");
    // An entry whose object is already destroyed is removed even if the player is still listed; a
    // later event can then create a new avatar for that id.
    if (!listed || !ref) {
      log::Info("{} {} playerinfo da yok - destroy !", id, shown);
      gone.push_back(id);
    } else {
      log::Info("{} {} playerinfo da var sorun yok", id, shown);
    }
  }
  for (const std::string& id : gone) DestroyAvatar(id);
}

void Network::OnLeaveRoom(const nlohmann::ordered_json& e) {
  auto r = protocol::ReadLeaveRoom(e);
  if (!r) {
    log::Error("Network OnLeaveRoom: {}", Shown(e));
    log::Error("Network OnLeaveRoom: {}", r.error);
    return;
  }
  auto it = players.find(r->id);
  if (it == players.end()) return;
  GameObject* avatar = it->second.get();
  // The name is copied while the object still exists, because the log line below runs after the
  // avatar has been destroyed.
  const std::string shown = avatar ? avatar->name : std::string("(destroyed)");
  if (avatar) avatar->SetActive(false);
  DestroyAvatar(r->id);
  log::Warning("OnLeaveRoom player destroyed {} {}", shown, Shown(e));
}

}  // namespace vn
