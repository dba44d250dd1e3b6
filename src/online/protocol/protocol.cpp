/*
 * Builds the JSON payloads the client sends and turns received ones into checked records, along
 * with the text and URL rules around them. The builders pass measured floats through WireFloat,
 * which makes them fit for JSON. A reader first tests that the payload is an object, then takes
 * its fields in a fixed order; the first one that fails decides the error text in the returned
 * Read. ReadPlayersPos differs in that it keeps the entries read before a fault. The functions
 * hold no state of their own, so they need no order of calls.
 */
#include "online/protocol/protocol.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "online/protocol/field_errors.h"
#include "persistence/prefs.h"

namespace vn::protocol {

namespace {

// Reading fields: the value, or why it cannot be had.
const json* Member(const json& p, const char* key) {
  // A payload that is not an object has no members, so callers get the same null as for an absent
  // key. The pointer leads into p and lasts only while p lives unchanged.
  if (!p.is_object()) return nullptr;
  auto it = p.find(key);
  return it == p.end() ? nullptr : &*it;
}

using detail::Missing;
using detail::NotA;
using detail::NotAnObject;

// A field of one JSON type: `is` tests the type, `what` names it for the error text.
template <class T>
bool GetTyped(const json& p, const char* key, bool (json::*is)() const noexcept, const char* what, T& out,
              std::string& err) {
  const json* v = Member(p, key);
  if (!v) {
    err = Missing(key);
    return false;
  }
  // Tested before get, which would throw on a string where a number is wanted; here the mismatch
  // becomes an error text. Nothing is converted between types: "5" is not a number and 1 is not
  // true.
  if (!((*v).*is)()) {
    err = NotA(key, what, *v);
    return false;
  }
  out = v->get<T>();
  return true;
}

bool GetString(const json& p, const char* key, std::string& out, std::string& err) {
  return GetTyped(p, key, &json::is_string, "a string", out, err);
}
bool GetDouble(const json& p, const char* key, double& out, std::string& err) {
  return GetTyped(p, key, &json::is_number, "a number", out, err);
}

bool GetFloat(const json& p, const char* key, float& out, std::string& err) {
  double d = 0;
  if (!GetDouble(p, key, d, err)) return false;
  // Casting a double beyond float's range is undefined, so 1e39 is refused first. Member cannot
  // return null here, because GetDouble has just found the key.
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
    err = NotA(key, "a number a float holds", *Member(p, key));
    return false;
  }
  out = static_cast<float>(d);
  return true;
}

// Numbers are read as doubles and cut toward zero where a whole number is needed.
bool GetInt(const json& p, const char* key, int& out, std::string& err) {
  double d = 0;
  if (!GetDouble(p, key, d, err)) return false;
  const double t = std::trunc(d);
  // The cut comes before the range test, so 2147483647.5 still reads as 2147483647, while
  // 2147483648 is refused. A double holds both int limits exactly, so the comparisons are exact.
  if (!std::isfinite(t) || t < std::numeric_limits<int>::min() || t > std::numeric_limits<int>::max()) {
    err = NotA(key, "a number an int holds", *Member(p, key));
    return false;
  }
  out = static_cast<int>(t);
  return true;
}

bool GetBool(const json& p, const char* key, bool& out, std::string& err) {
  return GetTyped(p, key, &json::is_boolean, "true or false", out, err);
}

// An optional number: absent (or null) leaves `out` unset; another type is an error.
bool GetOptionalFloat(const json& p, const char* key, std::optional<float>& out, std::string& err) {
  const json* v = Member(p, key);
  // Success with out unset lets the caller tell a field that was not sent from one sent as 0.
  if (!v || v->is_null()) return true;
  float f = 0;
  if (!GetFloat(p, key, f, err)) return false;
  out = f;
  return true;
}

template <class T>
Read<T> Fail(std::string err) {
  return Read<T>::Fail(std::move(err));
}

// ReadAdsUpdate returns its pairs in this order and ignores keys that are not listed.
const char* const kAdKeys[] = {"andinters",         "iosinters",          "andreward",          "iosreward",
                               "unityadsidand",     "unityadsidios",      "fb_and_inters",      "fb_and_reward",
                               "fb_ios_inters",     "fb_ios_reward",      "iron_and_appkey",    "iron_and_inters",
                               "iron_and_reward",   "iron_ios_appkey",    "iron_ios_inters",    "iron_ios_reward",
                               "vungle_and_appkey", "vungle_and_inters",  "vungle_and_reward",  "vungle_ios_appkey",
                               "vungle_ios_inters", "vungle_ios_reward"};

ojson FloatArray(const std::vector<float>& v) {
  // Made an array up front, so an empty list is sent as [] and not as null.
  ojson a = ojson::array();
  for (float f : v) a.push_back(WireFloat(f));
  return a;
}

}  // namespace

// ------------------------------------------------------------------ text rules

std::string CutChars(std::string_view s, size_t n) { return CutToCharacters(s, n); }

// Rounds to the nearest whole number, with ties going to the even neighbour: 0.5 gives 0, 1.5 and
// 2.5 both give 2, and -0.5 gives 0. NaN and infinity give 0, which the nick rules below treat
// like a time that has not started.
int RoundHalfEven(double v) {
  if (!std::isfinite(v)) return 0;
  const double f = std::floor(v);
  const double diff = v - f;
  double r = f;
  if (diff > 0.5)
    r = f + 1;
  else if (diff == 0.5)
    r = std::fmod(f, 2.0) == 0.0 ? f : f + 1;
  // Limited while still a double, since casting a value outside int's range is undefined.
  if (r > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (r < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

// A time that rounds above zero tags the nick with the HUD text: Ada with 12.3 and 00:12 becomes
// Ada [00:12]. The nick is cut before the tag is added, so a long nick cannot push the time out.
// At 0.5 or less the time rounds to 0 and the nick is returned whole.
std::string LevelCompleteNick(std::string_view nick, float hudTimeFloat, std::string_view hudTime) {
  if (RoundHalfEven(hudTimeFloat) <= 0) return std::string(nick);
  return CutChars(nick, kNickChars) + " [" + std::string(hudTime) + "]";
}

// Uses the same rounded time as LevelCompleteNick to choose, but cuts the nick without adding the
// time.
std::string KingNick(std::string_view nick, float hudTimeFloat) {
  if (RoundHalfEven(hudTimeFloat) > 0) return CutChars(nick, kNickChars);
  return std::string(nick);
}

std::string PleaseLoginText() { return "Please login to Google Play Game Services"; }

std::string InfoText(std::string_view msg) {
  if (msg == "please login") return PleaseLoginText();
  return std::string(msg);
}

// Takes a room of any JSON type and writes it as JSON, so a string keeps its quotes. Invalid UTF-8
// inside makes dump throw, which callers must be ready to catch.
std::string RoomText(const json& room) { return room.dump(); }

// With the prefix "cape-", "cape-3" becomes "3"; a text without the prefix comes back whole, so a
// bare "3" works as well.
std::string StripPrefix(std::string_view text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) == prefix) text.remove_prefix(prefix.size());
  return std::string(text);
}

// The whole text must be one decimal int: "7", "+7" and "-7" parse, while "7a", " 7" and an empty
// text give nullopt. A number too large for int is reported by from_chars as an error, so it also
// gives nullopt and never a wrapped value.
std::optional<int> ParseDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view digits = text;
  // from_chars accepts a minus sign but not a plus.
  if (digits.front() == '+') digits.remove_prefix(1);
  int v = 0;
  const char* end = digits.data() + digits.size();
  const auto r = std::from_chars(digits.data(), end, v);
  if (r.ec != std::errc() || r.ptr != end || digits.empty()) return std::nullopt;
  return v;
}

// The query asks for Engine.IO protocol 4 and for WebSocket at once, skipping the polling phase a
// Socket.IO connection can start with. ipport is inserted unescaped, so it must already be in URL
// form.
std::string GameServerUrl(std::string_view ipport) {
  return "ws://" + std::string(ipport) + "/socket.io/?EIO=4&transport=websocket";
}

// Escapes byte by byte, so that a value stays a single path segment: "a/b c" becomes "a%2Fb%20c".
// Pass raw text, since a percent sign is escaped too and "%20" would become "%2520". The loop
// reads unsigned char because a negative byte would index outside kHex.
std::string PathSegment(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

namespace {
// Drops trailing slashes, so the path that a URL builder appends is joined by exactly one.
std::string Base(std::string_view base) {
  std::string b(base);
  while (!b.empty() && b.back() == '/') b.pop_back();
  return b;
}
}  // namespace

std::string MapInfoUrl(std::string_view base, std::string_view serverMapIsim) {
  return Base(base) + "/map/" + PathSegment(serverMapIsim);
}
std::string GetCodeUrl(std::string_view base, std::string_view serverName, std::string_view room) {
  return Base(base) + "/code/" + PathSegment(serverName) + "/" + PathSegment(room);
}
std::string JoinCodeUrl(std::string_view base, std::string_view roomCode) {
  return Base(base) + "/room/" + PathSegment(roomCode);
}

// Widening 0.1f directly would put 0.10000000149011612 on the wire; going through the float's
// shortest text gives the double 0.1 instead. NaN and infinity become 0 because JSON has no number
// for them.
double WireFloat(float v) {
  if (!std::isfinite(v)) return 0.0;
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);  // shortest text that reads back as v
  double d = 0.0;
  std::from_chars(buf, r.ptr, d);
  return d;
}

// ------------------------------------------------------------------ builders

ojson LevelJoin(std::string_view room, const Identity& id, int coins) {
  ojson j;
  j["room"] = room;
  j["v"] = id.version;
  j["c"] = coins;
  j["m"] = id.meta;
  j["guid"] = id.guid;
  j["guidsub"] = id.guidsub;
  return j;
}

ojson MenuJoin(std::string_view version) {
  ojson j;
  j["room"] = "menu";
  j["v"] = version;
  j["c"] = 3;
  return j;
}

ojson NumberedRoomJoin(std::string_view serverMapIsim, int serverRoom) {
  std::string room = std::string(serverMapIsim) + "/" + std::to_string(serverRoom);
  // isspace is undefined for negative values, so the characters arrive as unsigned char.
  const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  // Spaces around the map name must not make a different room: " map" with room 3 joins "map/3".
  room.erase(room.begin(), std::find_if(room.begin(), room.end(), notSpace));
  room.erase(std::find_if(room.rbegin(), room.rend(), notSpace).base(), room.end());
  ojson j;
  j["room"] = room;
  return j;
}

ojson UpdateInfo(std::string_view version, int coins) {
  ojson j;
  j["v"] = version;
  j["c"] = coins;
  return j;
}

ojson OnlineCheckPayload(const OnlineCheck& c, const Identity& id) {
  ojson j;
  j["userid"] = id.userid;
  j["url"] = c.url;
  j["map"] = c.map;
  j["nick"] = c.nick;
  // The "s:" belongs to this payload only; NewScore sends the same id bare as sid.
  j["socialID"] = "s:" + id.sid;
  j["rank"] = id.rank;
  j["ad_show_session"] = c.adShowSession;
  j["ad_show_callback_session"] = c.adCallbackSession;
  j["ad_show_total"] = c.adShowTotal;
  j["ad_show_callback_total"] = c.adCallbackTotal;
  j["guid"] = id.guid;
  j["guidsub"] = id.guidsub;
  j["installerName"] = id.installerName;
  j["minute_session"] = WireFloat(c.minuteSession);
  j["minute_total"] = c.minuteTotal;
  j["total_sessions"] = c.totalSessions;
  return j;
}

// Carries the world position, the l-prefixed second position, two rotation components and the name
// in pr. The keys are the ones ReadPositionEntry looks for, so a renamed key has to change on both
// sides.
ojson Move(const MovePose& p) {
  ojson j;
  j["x"] = WireFloat(p.x);
  j["y"] = WireFloat(p.y);
  j["z"] = WireFloat(p.z);
  j["lx"] = WireFloat(p.lx);
  j["ly"] = WireFloat(p.ly);
  j["lz"] = WireFloat(p.lz);
  j["ry"] = WireFloat(p.ry);
  j["rw"] = WireFloat(p.rw);
  j["pr"] = p.pr;
  return j;
}

ojson Trap(std::string_view nick, int trapIdx) {
  ojson j;
  j["nick"] = nick;
  j["trapIdx"] = trapIdx;
  return j;
}

ojson PlayerInfo(const PlayerCard& c, const Identity& id) {
  ojson j;
  j["nick"] = c.nick;
  j["rank_str"] = c.rank_str;
  // Cape 3 travels as "cape-3"; ReadRemoteCard strips the prefix again from the cards of other
  // players. The effect below works the same way.
  j["cape_str"] = "cape-" + std::to_string(c.cape);
  j["playereffect_str"] = "playereffect-" + std::to_string(c.playereffect);
  j["rank_id"] = c.rank_id;
  j["score"] = c.score;
  j["userid"] = id.userid;
  j["guid"] = id.guid;
  j["guidsub"] = id.guidsub;
  return j;
}

ojson LevelComplete(std::string_view nick, int score, float time) {
  ojson j;
  j["nick"] = nick;
  j["score"] = score;
  j["time"] = WireFloat(time);
  return j;
}

ojson NewScore(std::string_view nick, int score, const NewScoreStats& s, const Identity& id) {
  ojson j;
  j["nick"] = nick;
  j["score"] = score;
  // The time goes out twice, here as a number and in str_time as the text the HUD showed; str_nick
  // likewise stands beside nick with the server's form of the name.
  j["time"] = WireFloat(s.hudTimeFloat);
  j["str_time"] = s.hudTime;
  j["str_nick"] = s.serverNick;
  j["flag"] = id.flag;
  j["guid"] = id.guid;
  j["rank"] = id.rank;
  j["sid"] = id.sid;
  j["m"] = id.meta;
  j["installerName"] = id.installerName;
  j["speed_array"] = FloatArray(s.speedList);
  j["look_array"] = FloatArray(s.lookList);
  j["max_speed"] = WireFloat(s.max_speed);
  j["BunnyArtisHizi"] = WireFloat(s.BunnyArtisHizi);
  j["max_carpan"] = WireFloat(s.max_carpan);
  j["max_carpan1"] = WireFloat(s.max_carpan1);
  j["max_carpan2"] = WireFloat(s.max_carpan2);
  j["max_yfactor"] = WireFloat(s.max_yfactor);
  j["total_force"] = WireFloat(s.total_force);
  j["total_speed"] = WireFloat(s.total_speed);
  j["total_frame"] = WireFloat(s.total_frame);
  j["total_carpan"] = WireFloat(s.total_carpan);
  j["total_frame_carpan"] = WireFloat(s.total_frame_carpan);
  j["analog_bunny_mult"] = WireFloat(s.analog_bunny_mult);
  j["timescale"] = WireFloat(s.timescale);
  j["gravity"] = WireFloat(s.gravity);
  return j;
}

ojson ChatKing(std::string_view newking) {
  ojson j;
  j["newking"] = newking;
  return j;
}

ojson ChatMessage(std::string_view msg, std::string_view nick) {
  ojson j;
  j["msg"] = msg;
  j["nick"] = nick;
  return j;
}

ojson SaveData(ojson doc, std::string_view version) {
  // Setting a key on an array, string or number would throw, so anything but an object is replaced
  // by an empty one and the version is still sent.
  if (!doc.is_object()) doc = ojson::object();
  doc.erase("version");  // added last, whatever the document held
  doc["version"] = version;
  return doc;
}

// ------------------------------------------------------------------ readers

Read<Register> ReadRegister(const json& p) {
  if (!p.is_object()) return Fail<Register>(NotAnObject(p));
  Register r;
  std::string err;
  if (!GetString(p, "id", r.id, err)) return Fail<Register>(err);
  return Read<Register>::Ok(std::move(r));
}

Read<ConnectToRoom> ReadConnectToRoom(const json& p) {
  if (!p.is_object()) return Fail<ConnectToRoom>(NotAnObject(p));
  // The type of room is not checked, because RoomText can write any value, even null; only an
  // absent key is an error.
  const json* room = Member(p, "room");
  if (!room) return Fail<ConnectToRoom>(Missing("room"));
  return Read<ConnectToRoom>::Ok({RoomText(*room)});
}

// Lists the members of "res" in document order without copying their values. The pointers lead
// into p, so p must outlive the result and stay unchanged.
Read<std::vector<std::pair<std::string, const json*>>> ReadMembers(const json& p) {
  using R = std::vector<std::pair<std::string, const json*>>;
  if (!p.is_object()) return Fail<R>(NotAnObject(p));
  const json* res = Member(p, "res");
  if (!res) return Fail<R>(Missing("res"));
  if (!res->is_object()) return Fail<R>(NotA("res", "an object", *res));
  R out;
  out.reserve(res->size());
  for (auto it = res->begin(); it != res->end(); ++it) out.emplace_back(it.key(), &it.value());
  return Read<R>::Ok(std::move(out));
}

// Only id is required; a coordinate that is absent or null stays unset, so it is not mistaken for
// 0. ReadPlayersPosText follows the same checks in the same order, so a change to either must be
// made in both.
Read<PositionEntry> ReadPositionEntry(const json& m) {
  if (!m.is_object()) return Fail<PositionEntry>(NotAnObject(m));
  PositionEntry e;
  std::string err;
  if (!GetString(m, "id", e.id, err)) return Fail<PositionEntry>(err);
  struct {
    const char* key;
    std::optional<float> PositionEntry::*field;
  } const numbers[] = {{"x", &PositionEntry::x},   {"y", &PositionEntry::y},   {"z", &PositionEntry::z},
                       {"lx", &PositionEntry::lx}, {"ly", &PositionEntry::ly}, {"lz", &PositionEntry::lz},
                       {"ry", &PositionEntry::ry}, {"rw", &PositionEntry::rw}};
  for (const auto& n : numbers)
    if (!GetOptionalFloat(m, n.key, e.*(n.field), err)) return Fail<PositionEntry>(err);
  if (const json* pr = Member(m, "pr"); pr && !pr->is_null()) {
    if (!pr->is_string()) return Fail<PositionEntry>(NotA("pr", "a string", *pr));
    e.pr = pr->get<std::string>();
  }
  return Read<PositionEntry>::Ok(std::move(e));
}

Read<PlayersPos> ReadPlayersPos(const json& p) {
  auto members = ReadMembers(p);
  if (!members) return Fail<PlayersPos>(members.error);
  PlayersPos out;
  out.entries.reserve(members->size());
  for (const auto& [key, member] : *members) {
    auto entry = ReadPositionEntry(*member);
    if (!entry) {
      // A bad member ends the list but does not fail the read. If the second of three members, b,
      // has "x": "a", the result holds the first entry and a fault starting with "b:", and the
      // third member is not looked at.
      out.fault = key + ": " + entry.error;
      break;
    }
    out.entries.push_back(std::move(*entry.value));
  }
  return Read<PlayersPos>::Ok(std::move(out));
}

Read<RemoteCard> ReadRemoteCard(const json& m) {
  if (!m.is_object()) return Fail<RemoteCard>(NotAnObject(m));
  RemoteCard c;
  std::string err;
  // The chain stops at the first failure, so err describes that field and is not overwritten by a
  // later one.
  if (!GetString(m, "nick", c.nick, err) || !GetString(m, "rank_str", c.rank_str, err) ||
      !GetInt(m, "rank_id", c.rank_id, err) || !GetInt(m, "score", c.score, err))
    return Fail<RemoteCard>(err);
  // Cape and effect are optional; null counts as absent, another type is a fault of the card.
  for (auto [key, prefix, slot] : {std::tuple{"cape_str", "cape-", &c.cape},
                                   std::tuple{"playereffect_str", "playereffect-", &c.playereffect}}) {
    const json* v = Member(m, key);
    if (!v || v->is_null()) continue;
    if (!v->is_string()) return Fail<RemoteCard>(NotA(key, "a string", *v));
    *slot = StripPrefix(v->get<std::string>(), prefix);
  }
  return Read<RemoteCard>::Ok(std::move(c));
}

Read<LeaveRoom> ReadLeaveRoom(const json& p) {
  if (!p.is_object()) return Fail<LeaveRoom>(NotAnObject(p));
  LeaveRoom l;
  std::string err;
  if (!GetString(p, "id", l.id, err)) return Fail<LeaveRoom>(err);
  return Read<LeaveRoom>::Ok(std::move(l));
}

Read<Finish> ReadLevelComplete(const json& p) {
  if (!p.is_object()) return Fail<Finish>(NotAnObject(p));
  const json* res = Member(p, "res");
  if (!res) return Fail<Finish>(Missing("res"));
  if (!res->is_object()) return Fail<Finish>(NotA("res", "an object", *res));
  Finish f;
  std::string err;
  // The fields sit one level down, so the error gets a "res: " prefix to show where the bad one
  // was.
  if (!GetString(*res, "nick", f.nick, err) || !GetFloat(*res, "time", f.time, err) ||
      !GetInt(*res, "score", f.score, err))
    return Fail<Finish>("res: " + err);
  return Read<Finish>::Ok(std::move(f));
}

Read<std::string> ReadMeta(const json& p) {
  if (!p.is_object()) return Fail<std::string>(NotAnObject(p));
  std::string m, err;
  if (!GetString(p, "meta", m, err)) return Fail<std::string>(err);
  return Read<std::string>::Ok(std::move(m));
}

// Keeps the full double, since a float holds whole numbers exactly only up to 16777216 and larger
// times would lose their seconds.
Read<double> ReadServerTime(const json& p) {
  if (!p.is_object()) return Fail<double>(NotAnObject(p));
  double t = 0;
  std::string err;
  if (!GetDouble(p, "time", t, err)) return Fail<double>(err);
  if (!std::isfinite(t)) return Fail<double>("\"time\" is not finite");
  return Read<double>::Ok(t);
}

Read<TrapEvent> ReadTrap(const json& p) {
  if (!p.is_object()) return Fail<TrapEvent>(NotAnObject(p));
  TrapEvent t;
  std::string err;
  if (!GetInt(p, "trapIdx", t.trapIdx, err) || !GetString(p, "nick", t.nick, err)) return Fail<TrapEvent>(err);
  return Read<TrapEvent>::Ok(std::move(t));
}

Read<Info> ReadInfo(const json& p) {
  if (!p.is_object()) return Fail<Info>(NotAnObject(p));
  Info i;
  std::string err;
  // hide must be a real JSON boolean; 0 or 1 fails the whole event.
  if (!GetString(p, "msg", i.msg, err) || !GetFloat(p, "time", i.time, err) || !GetBool(p, "hide", i.hide, err))
    return Fail<Info>(err);
  // Replaced here, so whoever shows the message gets the final wording and need not know the
  // server's short form.
  i.msg = InfoText(i.msg);
  return Read<Info>::Ok(std::move(i));
}

Read<std::vector<ScoreData>> ReadScores(const json& p) {
  using R = std::vector<ScoreData>;
  if (!p.is_object()) return Fail<R>(NotAnObject(p));
  const json* rows = Member(p, "scores");
  if (!rows) return Fail<R>(Missing("scores"));
  if (!rows->is_array()) return Fail<R>(NotA("scores", "an array", *rows));
  R out;
  out.reserve(rows->size());
  for (size_t k = 0; k < rows->size(); ++k) {
    const json& row = (*rows)[k];
    // One bad row refuses the whole table, unlike the position list, which keeps what came before.
    // The index counts from 0, so "scores[2]" is the third row.
    if (!row.is_object()) return Fail<R>("scores[" + std::to_string(k) + "]: " + NotAnObject(row));
    ScoreData s;
    // Rows are records read by field name: an absent field reads as "".
    for (auto [key, slot] : {std::pair{"flag", &s.flag}, std::pair{"nick", &s.nick}, std::pair{"time", &s.time},
                             std::pair{"rank", &s.rank}, std::pair{"listing", &s.listing}}) {
      const json* v = Member(row, key);
      if (!v || v->is_null()) continue;
      if (!v->is_string()) return Fail<R>("scores[" + std::to_string(k) + "]: " + NotA(key, "a string", *v));
      *slot = v->get<std::string>();
    }
    out.push_back(std::move(s));
  }
  return Read<R>::Ok(std::move(out));
}

Read<Ranking> ReadRanking(const json& p) {
  if (!p.is_object()) return Fail<Ranking>(NotAnObject(p));
  Ranking r;
  std::string err;
  if (!GetString(p, "room", r.room, err) || !GetString(p, "besttime", r.besttime, err) ||
      !GetInt(p, "rank", r.rank, err) || !GetInt(p, "count", r.count, err))
    return Fail<Ranking>(err);
  return Read<Ranking>::Ok(std::move(r));
}

Read<std::string> ReadChatInfo(const json& p) {
  if (!p.is_object()) return Fail<std::string>(NotAnObject(p));
  std::string s, err;
  if (!GetString(p, "info", s, err)) return Fail<std::string>(err);
  return Read<std::string>::Ok(std::move(s));
}

Read<ChatLine> ReadChatMessage(const json& p) {
  if (!p.is_object()) return Fail<ChatLine>(NotAnObject(p));
  ChatLine c;
  std::string err;
  if (!GetString(p, "msg", c.msg, err) || !GetString(p, "nick", c.nick, err) || !GetString(p, "numb", c.numb, err))
    return Fail<ChatLine>(err);
  // Cut on receipt, so the limits hold whatever length the sender's client let through. numb is
  // passed on uncut.
  c.msg = CutChars(c.msg, kChatMessageChars);
  c.nick = CutChars(c.nick, kNickChars);
  return Read<ChatLine>::Ok(std::move(c));
}

Read<std::string> ReadChatKing(const json& p) {
  if (!p.is_object()) return Fail<std::string>(NotAnObject(p));
  std::string s, err;
  if (!GetString(p, "newking", s, err)) return Fail<std::string>(err);
  // The same limit KingNick applies to a timed nick before sending, here applied to whatever name
  // arrives.
  return Read<std::string>::Ok(CutChars(s, kNickChars));
}

Read<std::string> ReadNotification(const json& p) {
  if (!p.is_object()) return Fail<std::string>(NotAnObject(p));
  std::string s, err;
  if (!GetString(p, "noti", s, err)) return Fail<std::string>(err);
  return Read<std::string>::Ok(std::move(s));
}

Read<ReklamIds> ReadAdsUpdate(const json& p) {
  if (!p.is_object()) return Fail<ReklamIds>(NotAnObject(p));
  ReklamIds r;
  // Walks the fixed list and not the payload, so the result has one pair for each listed key, with
  // an empty text where the key is absent or null. A value of another type refuses the whole set.
  for (const char* key : kAdKeys) {
    const json* v = Member(p, key);
    std::string value;
    if (v && !v->is_null()) {
      if (!v->is_string()) return Fail<ReklamIds>(NotA(key, "a string", *v));
      value = v->get<std::string>();
    }
    r.ids.emplace_back(key, std::move(value));
  }
  return Read<ReklamIds>::Ok(std::move(r));
}

}  // namespace vn::protocol
