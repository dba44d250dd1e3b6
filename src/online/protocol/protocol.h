#pragma once
// The game server's wire, in one place: every payload the level connection and the remote-player
// manager send is built here (keys in the order the server expects, integers as JSON integers and
// floats as JSON numbers with a fraction), and every event they receive is read here into a plain
// record. Readers never throw: a payload that lacks a needed field, or has one of another type,
// gives an error text that the handler logs before it drops the event.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "session/score_board_manager.h"

namespace vn::protocol {

using ojson = nlohmann::ordered_json;
using json = nlohmann::ordered_json;

// What a reader gives: the record, or the reason it could not be read.
template <class T>
struct Read {
  std::optional<T> value;
  std::string error;

  static Read Ok(T v) { return Read{std::move(v), {}}; }
  static Read Fail(std::string why) { return Read{std::nullopt, std::move(why)}; }
  bool ok() const { return value.has_value(); }
  explicit operator bool() const { return ok(); }
  const T& operator*() const { return *value; }
  const T* operator->() const { return &*value; }
};

// ------------------------------------------------------------------ text rules

// Nicks on the wire are cut to 15 characters (UTF-8 characters, never bytes).
inline constexpr size_t kNickChars = 15;
// Received chat messages are cut to 80 characters.
inline constexpr size_t kChatMessageChars = 80;

// The first `n` characters of `s` (the cut never splits a character).
std::string CutChars(std::string_view s, size_t n);
// Nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
int RoundHalfEven(double v);
// The nick a finished run is announced with: the nick unchanged when the rounded run timer is 0
// or less, otherwise its first 15 characters, a blank and the HUD time in square brackets.
std::string LevelCompleteNick(std::string_view nick, float hudTimeFloat, std::string_view hudTime);
// The nick of a king claim: cut to 15 characters when the rounded run timer is above 0.
std::string KingNick(std::string_view nick, float hudTimeFloat);
// The sign-in text that replaces the server's "please login".
std::string PleaseLoginText();
// The text of an "info" notice as it is shown.
std::string InfoText(std::string_view msg);
// "room" of "connectToRoom" as shown: the JSON text of the value (a string keeps its quotes).
std::string RoomText(const json& room);
// The number of a cape or player effect text ("cape-7" or a bare "7" with prefix "cape-"): the
// prefix is removed and the rest must be a decimal integer; nullopt otherwise.
std::string StripPrefix(std::string_view text, std::string_view prefix);
std::optional<int> ParseDecimal(std::string_view text);

// The game-server URL of an info-service answer's "ipport".
std::string GameServerUrl(std::string_view ipport);
// One URL path segment, percent-encoded (everything but unreserved characters).
std::string PathSegment(std::string_view value);
// Info-service addresses below `base` (a ConfigApi setting, no trailing slash needed).
std::string MapInfoUrl(std::string_view base, std::string_view serverMapIsim);
std::string GetCodeUrl(std::string_view base, std::string_view serverName, std::string_view room);
std::string JoinCodeUrl(std::string_view base, std::string_view roomCode);

// A float field's value as it goes on the wire: the shortest decimal that reads back as the float
// (0.1f goes as 0.1, not 0.10000000149011612), always with a fraction (3 goes as 3.0). A value that
// is not finite goes as 0.0: JSON has no text for it and the server would refuse the event.
double WireFloat(float v);

// ------------------------------------------------------------------ builders

// Shared identity values of the sent payloads.
struct Identity {
  std::string version;   // application version
  std::string guid;      // install id
  std::string guidsub;   // its first 12 characters
  std::string userid;    // stored player id, "" when unset
  std::string meta;      // room meta text, "" when none
  std::string installerName;
  std::string rank;      // rank title
  std::string sid;       // game-services id, "" when nobody is signed in
  std::string flag;      // chosen flag name
};

ojson LevelJoin(std::string_view room, const Identity& id, int coins);
ojson MenuJoin(std::string_view version);
// "room" = server map name + "/" + room number, white space around it removed.
ojson NumberedRoomJoin(std::string_view serverMapIsim, int serverRoom);
ojson UpdateInfo(std::string_view version, int coins);

struct OnlineCheck {
  std::string url, map, nick;
  int adShowSession = 0, adCallbackSession = 0, adShowTotal = 0, adCallbackTotal = 0;
  float minuteSession = 0.f;
  int minuteTotal = 0, totalSessions = 0;
};
ojson OnlineCheckPayload(const OnlineCheck& c, const Identity& id);

struct MovePose {
  float x = 0, y = 0, z = 0;     // world position
  float lx = 0, ly = 0, lz = 0;  // position relative to the parent platform
  float ry = 0, rw = 1;          // rotation quaternion's y and w
  std::string pr = "-";          // parent platform name, "-" for none
};
ojson Move(const MovePose& p);
ojson Trap(std::string_view nick, int trapIdx);

struct PlayerCard {
  std::string nick, rank_str;
  int cape = 0, playereffect = 0;
  int rank_id = 0, score = 0;
};
ojson PlayerInfo(const PlayerCard& c, const Identity& id);

ojson LevelComplete(std::string_view nick, int score, float time);

struct NewScoreStats {
  float hudTimeFloat = 0.f;
  std::string hudTime;
  std::string serverNick;  // whole
  std::vector<float> speedList, lookList;
  float max_speed = 0, BunnyArtisHizi = 0, max_carpan = 0, max_carpan1 = 0, max_carpan2 = 0, max_yfactor = 0,
        total_force = 0, total_speed = 0, total_frame = 0, total_carpan = 0, total_frame_carpan = 0;
  float analog_bunny_mult = 0, timescale = 1, gravity = 0;
};
ojson NewScore(std::string_view nick, int score, const NewScoreStats& s, const Identity& id);
ojson ChatKing(std::string_view newking);
ojson ChatMessage(std::string_view msg, std::string_view nick);
// The save-data document with "version" added last.
ojson SaveData(ojson doc, std::string_view version);

// ------------------------------------------------------------------ readers

struct Register {
  std::string id;
};
Read<Register> ReadRegister(const json& p);

struct ConnectToRoom {
  std::string roomText;
};
Read<ConnectToRoom> ReadConnectToRoom(const json& p);

// One member of "playersPos": absent components stay unset.
struct PositionEntry {
  std::string id;
  std::optional<float> x, y, z, lx, ly, lz, ry, rw;
  std::optional<std::string> pr;
};
Read<PositionEntry> ReadPositionEntry(const json& member);
// "res" of "playersPos" or "playersinfo": its members in the order received.
Read<std::vector<std::pair<std::string, const json*>>> ReadMembers(const json& p);

// "playersPos": the members of "res" in the order received. A member that cannot be read ends the
// list there: the members before it are kept, and `fault` says which member failed and why
// ("KEY: why"); "" when every member was read.
struct PlayersPos {
  std::vector<PositionEntry> entries;
  std::string fault;
};
// From the payload document.
Read<PlayersPos> ReadPlayersPos(const json& p);
// Straight from the event's text as raw socket handlers get it, the argument array with the name
// first (`["playersPos",{"res":{...}}]`), building no document: the record and the error texts of
// ReadPlayersPos on the document that ReadJson makes of the same text. Text that ReadJson refuses
// is refused here too.
Read<PlayersPos> ReadPlayersPosText(std::string_view args);

struct RemoteCard {
  std::string nick, rank_str;
  int rank_id = 0, score = 0;
  // Cape and effect number texts with their prefix removed; nullopt when the key is absent.
  std::optional<std::string> cape, playereffect;
};
Read<RemoteCard> ReadRemoteCard(const json& member);

struct LeaveRoom {
  std::string id;
};
Read<LeaveRoom> ReadLeaveRoom(const json& p);

struct Finish {
  std::string nick;
  float time = 0.f;
  int score = 0;
};
Read<Finish> ReadLevelComplete(const json& p);

Read<std::string> ReadMeta(const json& p);
Read<double> ReadServerTime(const json& p);

struct TrapEvent {
  int trapIdx = 0;
  std::string nick;
};
Read<TrapEvent> ReadTrap(const json& p);

struct Info {
  std::string msg;
  float time = 0.f;
  bool hide = false;
};
Read<Info> ReadInfo(const json& p);

Read<std::vector<ScoreData>> ReadScores(const json& p);

struct Ranking {
  std::string room, besttime;
  int rank = 0, count = 0;
};
Read<Ranking> ReadRanking(const json& p);

Read<std::string> ReadChatInfo(const json& p);
struct ChatLine {
  std::string msg, nick, numb;
};
// Nick cut to 15 and message to 80 characters.
Read<ChatLine> ReadChatMessage(const json& p);
// Cut to 15 characters.
Read<std::string> ReadChatKing(const json& p);
Read<std::string> ReadNotification(const json& p);

// Advertising identifiers of "adsupdate": all strings, an absent one reads as "".
struct ReklamIds {
  std::vector<std::pair<std::string, std::string>> ids;  // key, value, in the listed order
};
Read<ReklamIds> ReadAdsUpdate(const json& p);

}  // namespace vn::protocol
