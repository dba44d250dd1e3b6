// The game server's wire: every built payload byte for byte (key order, integer against float),
// the text rules, and every reader against absent, null and wrongly typed fields.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "online/protocol/protocol.h"

namespace vn::testing {
namespace {

using namespace vn::protocol;
using json = nlohmann::ordered_json;

// The identity the builders are given. Most values differ from each other, so a field written
// under the wrong key changes the wire text. guidsub is the first 12 of the 24 letters of guid, so
// a mix-up of those two shows as well.
Identity Id() {
  Identity id;
  id.version = "1.2.3";
  id.guid = "abcdefghijklmnopqrstuvwx";
  id.guidsub = "abcdefghijkl";
  id.userid = "u7";
  id.meta = "m1";
  id.installerName = "-";
  id.rank = "Silver I";
  id.sid = "";
  id.flag = "tr";
  return id;
}

// One builder call with the text it must produce.
struct BuildCase {
  const char* label;
  // Kept as a function so that the payload is built inside the test and not while the cases are
  // being registered. An exception then fails the one case.
  std::function<ojson()> build;
  const char* wire;
};

class Builders : public ::testing::TestWithParam<BuildCase> {};

// The comparison is on the dumped text and not on JSON values, so a changed key order or a 42 in
// place of 42.0 fails, though a JSON comparison might accept either.
TEST_P(Builders, PayloadIsExactlyTheWireText) { EXPECT_EQ(GetParam().build().dump(), GetParam().wire); }

// The counters run from 1 to 6 so that two swapped ones show up. minuteSession repeats the 2 of
// adCallbackSession, but as a float it is written 2.0, while the integer minuteTotal is written 5.
OnlineCheck Check() {
  OnlineCheck c;
  c.url = "ws://h:1/socket.io/?EIO=4&transport=websocket";
  c.map = "Parkour-Highline";
  c.nick = "Ann";
  c.adShowSession = 1, c.adCallbackSession = 2, c.adShowTotal = 3, c.adCallbackTotal = 4;
  c.minuteSession = 2.f;
  c.minuteTotal = 5, c.totalSessions = 6;
  return c;
}

// Only some of the fields are set. The rest show what an untouched field looks like on the wire:
// 0.0 for the numbers and [] for look_array, none of them left out.
NewScoreStats Stats() {
  NewScoreStats s;
  s.hudTimeFloat = 42.f;
  s.hudTime = "00:42";
  s.serverNick = "Ann";
  // One whole number and one that is not exact in binary: the array must read [3.0,0.1], so the
  // elements follow the same float rule as the single fields.
  s.speedList = {3.f, 0.1f};
  s.max_speed = 31.5f;
  s.timescale = 1.f;
  s.gravity = -13.5f;
  return s;
}

// Expected texts split over several lines are joined by the compiler with nothing between them.
// Two cases change their input: the room name loses its leading spaces before "/1" is added, and
// SaveData drops the "version":"old" that came first and writes the new version after the last
// key, leaving the other keys in order.
INSTANTIATE_TEST_SUITE_P(
    Wire, Builders,
    ::testing::Values(
        BuildCase{"LevelJoin", [] { return LevelJoin("Parkour-Highline", Id(), 120); },
                  R"({"room":"Parkour-Highline","v":"1.2.3","c":120,"m":"m1","guid":"abcdefghijklmnopqrstuvwx","guidsub":"abcdefghijkl"})"},
        BuildCase{"MenuJoin", [] { return MenuJoin("1.2.3"); }, R"({"room":"menu","v":"1.2.3","c":3})"},
        BuildCase{"NumberedRoomJoinTrimmed", [] { return NumberedRoomJoin("  Casual-Pool-Easy", 1); },
                  R"({"room":"Casual-Pool-Easy/1"})"},
        BuildCase{"UpdateInfo", [] { return UpdateInfo("1.2.3", 7); }, R"({"v":"1.2.3","c":7})"},
        BuildCase{"OnlineCheck", [] { return OnlineCheckPayload(Check(), Id()); },
                  R"({"userid":"u7","url":"ws://h:1/socket.io/?EIO=4&transport=websocket","map":"Parkour-Highline",)"
                  R"("nick":"Ann","socialID":"s:","rank":"Silver I","ad_show_session":1,"ad_show_callback_session":2,)"
                  R"("ad_show_total":3,"ad_show_callback_total":4,"guid":"abcdefghijklmnopqrstuvwx","guidsub":"abcdefghijkl",)"
                  R"("installerName":"-","minute_session":2.0,"minute_total":5,"total_sessions":6})"},
        BuildCase{"MoveWholeNumbersKeepTheirFraction",
                  [] {
                    // pr is left unset here and the wire still carries "pr":"-", so a move without
                    // a platform sends the dash and does not omit the key.
                    MovePose p;
                    // Whole, inexact and negative values together: 3 must come out as 3.0, 0.1f as
                    // 0.1 and 0 as 0.0.
                    p.x = 3.f, p.y = 0.1f, p.z = -2.5f, p.lx = 3.f, p.ly = 0.1f, p.lz = -2.5f, p.ry = 0.f, p.rw = 1.f;
                    return Move(p);
                  },
                  R"({"x":3.0,"y":0.1,"z":-2.5,"lx":3.0,"ly":0.1,"lz":-2.5,"ry":0.0,"rw":1.0,"pr":"-"})"},
        BuildCase{"Trap", [] { return Trap("Ann", 2); }, R"({"nick":"Ann","trapIdx":2})"},
        BuildCase{"PlayerInfo",
                  [] {
                    // Cape and effect are plain numbers in the card and prefixed texts on the
                    // wire, 2003 becoming "cape-2003". An effect of 0 is sent as "playereffect-0"
                    // and not left out.
                    PlayerCard c;
                    c.nick = "Ann", c.rank_str = "Silver I", c.cape = 2003, c.playereffect = 0, c.rank_id = 1,
                    c.score = 900;
                    // The card supplies the part that describes the player, and userid, guid and
                    // guidsub come from the identity.
                    return PlayerInfo(c, Id());
                  },
                  R"({"nick":"Ann","rank_str":"Silver I","cape_str":"cape-2003","playereffect_str":"playereffect-0",)"
                  R"("rank_id":1,"score":900,"userid":"u7","guid":"abcdefghijklmnopqrstuvwx","guidsub":"abcdefghijkl"})"},
        BuildCase{"LevelCompleteTimeIsAFloat", [] { return LevelComplete("Ann [00:42]", 900, 42.f); },
                  R"({"nick":"Ann [00:42]","score":900,"time":42.0})"},
        BuildCase{"NewScore", [] { return NewScore("Ann [00:42]", 900, Stats(), Id()); },
                  R"({"nick":"Ann [00:42]","score":900,"time":42.0,"str_time":"00:42","str_nick":"Ann","flag":"tr",)"
                  R"("guid":"abcdefghijklmnopqrstuvwx","rank":"Silver I","sid":"","m":"m1","installerName":"-",)"
                  R"("speed_array":[3.0,0.1],"look_array":[],"max_speed":31.5,"BunnyArtisHizi":0.0,"max_carpan":0.0,)"
                  R"("max_carpan1":0.0,"max_carpan2":0.0,"max_yfactor":0.0,"total_force":0.0,"total_speed":0.0,)"
                  R"("total_frame":0.0,"total_carpan":0.0,"total_frame_carpan":0.0,"analog_bunny_mult":0.0,)"
                  R"("timescale":1.0,"gravity":-13.5})"},
        BuildCase{"ChatKing", [] { return ChatKing("Ann"); }, R"({"newking":"Ann"})"},
        BuildCase{"ChatMessage", [] { return ChatMessage("hi <b>", "Ann"); }, R"({"msg":"hi <b>","nick":"Ann"})"},
        BuildCase{"SaveDataVersionGoesLast",
                  [] { return SaveData(ojson::parse(R"({"version":"old","coins":5,"nick":"Ann"})"), "1.2.3"); },
                  R"({"coins":5,"nick":"Ann","version":"1.2.3"})"}),
    [](const auto& info) { return std::string(info.param.label); });

// A float widened directly to a double would be dumped with the digits of the double, 0.1f as
// 0.10000000149011612. WireFloat has to give the shortest text that stands for the float.
TEST(WireFloat, ShortestTextAndAlwaysAFraction) {
  EXPECT_EQ(json(WireFloat(3.f)).dump(), "3.0");
  EXPECT_EQ(json(WireFloat(0.1f)).dump(), "0.1");
  EXPECT_EQ(json(WireFloat(-13.5f)).dump(), "-13.5");
  // Large values are written with an exponent and no ".0"; the exponent is enough to mark the
  // number as a float.
  EXPECT_EQ(json(WireFloat(1e30f)).dump(), "1e+30");
  // JSON has no infinity and no NaN, and the library would dump them as null. WireFloat turns both
  // into 0.0, so the field stays a number.
  EXPECT_EQ(json(WireFloat(std::numeric_limits<float>::infinity())).dump(), "0.0");
  EXPECT_EQ(json(WireFloat(std::numeric_limits<float>::quiet_NaN())).dump(), "0.0");
}

// ------------------------------------------------------------------ text rules

TEST(TextRules, RunTimerRoundsHalvesToEven) {
  // The halves are exact in binary, so these are real ties: 0.5 goes to 0, 1.5 and 2.5 both go to
  // 2, and 3.5 goes to 4. Rounding halves away from zero would give 1, 2, 3 and 4, so 0.5, 2.5 and
  // -0.5 are the cases that tell the rules apart.
  const std::pair<double, int> cases[] = {{0.4, 0}, {0.5, 0}, {0.6, 1}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}};
  for (auto [v, want] : cases) EXPECT_EQ(RoundHalfEven(v), want) << v;
}

// A run time that rounds to 0 leaves the nick whole and adds no time. Any other time in the table
// cuts the nick to 15 characters, and the completion text then gets the time in brackets.
TEST(TextRules, CompletionAndKingNicks) {
  const std::string nick20 = "abcdefghijklmnopqrst";
  struct Case {
    float hud;
    std::string nick, completion, king;
  } const cases[] = {
      {42.f, nick20, "abcdefghijklmno [00:42]", "abcdefghijklmno"},
      {0.4f, nick20, nick20, nick20},
      {0.5f, nick20, nick20, nick20},  // rounds to 0
      {1.5f, nick20, "abcdefghijklmno [00:42]", "abcdefghijklmno"},
      // Characters, not bytes: 20 two-byte letters keep 15 of them.
      {42.f, "çççççççççççççççççççç", "ççççççççççççççç [00:42]", "ççççççççççççççç"},
  };
  for (const Case& c : cases) {
    // The time text is passed in apart from the number and used as given: the run of 1.5 s is also
    // written with [00:42]. The number only decides whether there is a suffix at all.
    EXPECT_EQ(LevelCompleteNick(c.nick, c.hud, "00:42"), c.completion) << c.hud;
    EXPECT_EQ(KingNick(c.nick, c.hud), c.king) << c.hud;
  }
}

// The sign-in notice is replaced only when the whole text matches, so "please login now" passes
// through unchanged.
TEST(TextRules, NoticeSignInTextAndRoomText) {
  EXPECT_EQ(InfoText("please login"), "Please login to Google Play Game Services");
  EXPECT_EQ(InfoText("please login now"), "please login now");
  // RoomText gives the value as JSON text, which is why a string keeps its quotes while 3 stays
  // bare.
  EXPECT_EQ(RoomText(json("Parkour-Highline")), "\"Parkour-Highline\"");
  EXPECT_EQ(RoomText(json(3)), "3");
  EXPECT_EQ(RoomText(json::parse(R"({"a":1})")), R"({"a":1})");
}

TEST(TextRules, CapeAndEffectNumbers) {
  // The prefix is removed only where it is present, so "7" and "cape-7" both end as "7".
  // ParseDecimal refuses "cape-7", so the prefix has to be taken off first.
  EXPECT_EQ(StripPrefix("cape-7", "cape-"), "7");
  EXPECT_EQ(StripPrefix("7", "cape-"), "7");
  EXPECT_EQ(StripPrefix("playereffect-3", "playereffect-"), "3");
  EXPECT_EQ(ParseDecimal("7"), 7);
  EXPECT_EQ(ParseDecimal("-7"), -7);
  EXPECT_EQ(ParseDecimal("+7"), 7);
  // The whole text must be one number that fits an int. Spaces, a lone sign, trailing letters and
  // the 11-digit value, which is beyond 32 bits, give no value instead of 0 or a partly read
  // number.
  for (const char* bad : {"", "x7", "7x", "7.5", "cape-7", "99999999999", " 7", "+", "-"})
    EXPECT_EQ(ParseDecimal(bad), std::nullopt) << bad;
}

TEST(TextRules, UrlsEncodeEachPathSegment) {
  EXPECT_EQ(GameServerUrl("10.0.0.5:3000"), "ws://10.0.0.5:3000/socket.io/?EIO=4&transport=websocket");
  // This base ends in a slash and the one in the next line does not; both must lead to a single
  // slash before the path.
  EXPECT_EQ(MapInfoUrl("http://info:8888/", "Casual-Ice World-Easy"), "http://info:8888/map/Casual-Ice%20World-Easy");
  // Left as they are, the slash would split the code into two segments, the question mark would
  // start a query and the # a fragment. Encoded, "a/b?c#d" stays one segment.
  EXPECT_EQ(GetCodeUrl("http://info", "EU 1", "a/b?c#d"), "http://info/code/EU%201/a%2Fb%3Fc%23d");
  EXPECT_EQ(JoinCodeUrl("http://info", "12 34"), "http://info/room/12%2034");
  // Encoding works on the UTF-8 bytes, so ü becomes the two escapes %C3%BC. The characters ~ . _ -
  // are unreserved in URLs and stay.
  EXPECT_EQ(PathSegment("ü~._-"), "%C3%BC~._-");
}

// ------------------------------------------------------------------ readers

struct ReadCase {
  // One payload for one reader. The payload itself must be valid JSON, because the test parses it
  // before the reader sees it.
  const char* label;
  std::function<std::string(const json&)> read;  // "" when read, otherwise the error
  const char* payload;
  const char* error;  // "" expects success; otherwise a part of the error text
};

// The readers return different record types, so they cannot share a table directly. The wrapper
// drops the record and keeps only the error text, which gives them all one signature; the values
// read are checked in ReaderValues.
template <class R>
std::function<std::string(const json&)> Reader(R (*fn)(const json&)) {
  return [fn](const json& p) {
    auto r = fn(p);
    return r.ok() ? std::string() : r.error;
  };
}

class Readers : public ::testing::TestWithParam<ReadCase> {};

TEST_P(Readers, ReadOrSayWhy) {
  const ReadCase& c = GetParam();
  const std::string err = c.read(json::parse(c.payload));
  // Made a std::string first, since comparing the two character pointers would compare addresses
  // and not texts.
  if (std::string(c.error).empty()) {
    EXPECT_EQ(err, "");
  } else {
    // Only a part of the message has to occur, so a case can name the field and the reason without
    // the value quoted after them.
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
  }
}

// Absent and null are separate cases because readers treat them differently by field: a position's
// "x" may be either, but a null "id" is refused as not a string. Numbers have to fit their target
// too, so 1e300 fails for a float and 1e20 for an int. A bad row in a list is named by its index,
// as in scores[0].
INSTANTIATE_TEST_SUITE_P(
    Fields, Readers,
    ::testing::Values(
        ReadCase{"RegisterOk", Reader(ReadRegister), R"({"id":"a1"})", ""},
        ReadCase{"RegisterAbsent", Reader(ReadRegister), R"({})", "\"id\" is missing"},
        ReadCase{"RegisterNull", Reader(ReadRegister), R"({"id":null})", "\"id\" is not a string"},
        ReadCase{"RegisterNumber", Reader(ReadRegister), R"({"id":5})", "\"id\" is not a string"},
        ReadCase{"RegisterNotObject", Reader(ReadRegister), R"(null)", "not an object"},
        ReadCase{"RegisterArray", Reader(ReadRegister), R"(["id"])", "not an object"},
        ReadCase{"ConnectToRoomAnyValue", Reader(ReadConnectToRoom), R"({"room":[1]})", ""},
        ReadCase{"ConnectToRoomAbsent", Reader(ReadConnectToRoom), R"({})", "\"room\" is missing"},
        ReadCase{"MembersResArray", Reader(ReadMembers), R"({"res":[]})", "\"res\" is not an object"},
        ReadCase{"MembersResAbsent", Reader(ReadMembers), R"({})", "\"res\" is missing"},
        ReadCase{"PositionOnlyId", Reader(ReadPositionEntry), R"({"id":"a"})", ""},
        ReadCase{"PositionNullComponent", Reader(ReadPositionEntry), R"({"id":"a","x":null,"pr":null})", ""},
        ReadCase{"PositionTextComponent", Reader(ReadPositionEntry), R"({"id":"a","x":"1"})", "\"x\" is not a number"},
        ReadCase{"PositionHugeComponent", Reader(ReadPositionEntry), R"({"id":"a","y":1e300})", "\"y\" is not a number a float"},
        ReadCase{"PositionParentNumber", Reader(ReadPositionEntry), R"({"id":"a","pr":3})", "\"pr\" is not a string"},
        ReadCase{"PositionNoId", Reader(ReadPositionEntry), R"({"x":1})", "\"id\" is missing"},
        ReadCase{"CardOk", Reader(ReadRemoteCard), R"({"nick":"A","rank_str":"r","rank_id":2,"score":1.9})", ""},
        ReadCase{"CardRankIdText", Reader(ReadRemoteCard), R"({"nick":"A","rank_str":"r","rank_id":"2","score":1})",
                 "\"rank_id\" is not a number"},
        ReadCase{"CardScoreHuge", Reader(ReadRemoteCard), R"({"nick":"A","rank_str":"r","rank_id":2,"score":1e20})",
                 "\"score\" is not a number an int"},
        ReadCase{"CardNickNull", Reader(ReadRemoteCard), R"({"nick":null,"rank_str":"r","rank_id":2,"score":1})",
                 "\"nick\" is not a string"},
        ReadCase{"CardCapeNumber", Reader(ReadRemoteCard),
                 R"({"nick":"A","rank_str":"r","rank_id":2,"score":1,"cape_str":7})", "\"cape_str\" is not a string"},
        ReadCase{"LeaveRoomNull", Reader(ReadLeaveRoom), R"({"id":null})", "\"id\" is not a string"},
        ReadCase{"LevelCompleteOk", Reader(ReadLevelComplete), R"({"res":{"nick":"A","time":4,"score":9}})", ""},
        ReadCase{"LevelCompleteNoRes", Reader(ReadLevelComplete), R"({"nick":"A","time":4,"score":9})", "\"res\" is missing"},
        ReadCase{"LevelCompleteTimeText", Reader(ReadLevelComplete), R"({"res":{"nick":"A","time":"4","score":9}})",
                 "\"time\" is not a number"},
        ReadCase{"MetaNumber", Reader(ReadMeta), R"({"meta":1})", "\"meta\" is not a string"},
        ReadCase{"ServerTimeOk", Reader(ReadServerTime), R"({"time":1735000000.5})", ""},
        ReadCase{"ServerTimeText", Reader(ReadServerTime), R"({"time":"10"})", "\"time\" is not a number"},
        ReadCase{"TrapIndexText", Reader(ReadTrap), R"({"trapIdx":"1","nick":"A"})", "\"trapIdx\" is not a number"},
        ReadCase{"TrapNoNick", Reader(ReadTrap), R"({"trapIdx":1})", "\"nick\" is missing"},
        ReadCase{"InfoHideText", Reader(ReadInfo), R"({"msg":"m","time":3,"hide":"true"})", "\"hide\" is not true or false"},
        ReadCase{"InfoOk", Reader(ReadInfo), R"({"msg":"m","time":3,"hide":false})", ""},
        ReadCase{"ScoresNotArray", Reader(ReadScores), R"({"scores":{}})", "\"scores\" is not an array"},
        ReadCase{"ScoresRowNotObject", Reader(ReadScores), R"({"scores":[1]})", "scores[0]"},
        ReadCase{"ScoresFieldNumber", Reader(ReadScores), R"({"scores":[{"nick":5}]})", "\"nick\" is not a string"},
        ReadCase{"ScoresAbsentFieldsReadEmpty", Reader(ReadScores), R"({"scores":[{"nick":"A"},{}]})", ""},
        ReadCase{"RankingNoCount", Reader(ReadRanking), R"({"room":"r","besttime":"-","rank":3})", "\"count\" is missing"},
        ReadCase{"RankingRoomNumber", Reader(ReadRanking), R"({"room":1,"besttime":"-","rank":3,"count":4})",
                 "\"room\" is not a string"},
        ReadCase{"ChatMessageNoNumb", Reader(ReadChatMessage), R"({"msg":"m","nick":"n"})", "\"numb\" is missing"},
        ReadCase{"ChatKingNull", Reader(ReadChatKing), R"({"newking":null})", "\"newking\" is not a string"},
        ReadCase{"NotificationAbsent", Reader(ReadNotification), R"({})", "\"noti\" is missing"},
        ReadCase{"ChatInfoNumber", Reader(ReadChatInfo), R"({"info":2})", "\"info\" is not a string"},
        ReadCase{"AdsAbsentKeysReadEmpty", Reader(ReadAdsUpdate), R"({"andinters":"x"})", ""},
        ReadCase{"AdsNumber", Reader(ReadAdsUpdate), R"({"iosreward":1})", "\"iosreward\" is not a string"}),
    [](const auto& info) { return std::string(info.param.label); });

// The cases above only show that a payload is accepted; here the converted values are checked.
TEST(ReaderValues, NumbersAreCutTowardZeroAndTextsAreCut) {
  auto trap = ReadTrap(json::parse(R"({"trapIdx":2.9,"nick":"A"})"));
  ASSERT_TRUE(trap);
  EXPECT_EQ(trap->trapIdx, 2);
  // -1.7 becomes -1; rounding down would give -2, so the negative value is what shows the cut
  // toward zero.
  auto card = ReadRemoteCard(json::parse(R"({"nick":"A","rank_str":"r","rank_id":-1.7,"score":3,"cape_str":"cape-7"})"));
  ASSERT_TRUE(card);
  EXPECT_EQ(card->rank_id, -1);
  EXPECT_EQ(card->cape, "7");
  // An absent effect has no value, which keeps it apart from an effect that was sent.
  EXPECT_EQ(card->playereffect, std::nullopt);

  // A braced list of pairs that each start with a string becomes a JSON object. Both texts are
  // longer than their limits: 100 characters against 80 for the message and 20 against 15 for the
  // nick.
  json msg = {{"msg", std::string(100, 'm')}, {"nick", std::string(20, 'n')}, {"numb", "7"}};
  auto chat = ReadChatMessage(msg);
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->msg, std::string(80, 'm'));
  EXPECT_EQ(chat->nick, std::string(15, 'n'));
  EXPECT_EQ(*ReadChatKing(json{{"newking", std::string(20, 'k')}}), std::string(15, 'k'));

  // Only x is given, so y and pr must come back without a value; a 0 there could not be told from
  // a real coordinate.
  auto pos = ReadPositionEntry(json::parse(R"({"id":"a","x":1.5})"));
  ASSERT_TRUE(pos);
  EXPECT_EQ(pos->x, 1.5f);
  EXPECT_EQ(pos->y, std::nullopt);
  EXPECT_EQ(pos->pr, std::nullopt);

  // The reader applies the InfoText rule itself, so the record already holds the replaced notice.
  auto info = ReadInfo(json::parse(R"({"msg":"please login","time":3,"hide":true})"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->msg, "Please login to Google Play Game Services");

  auto scores = ReadScores(json::parse(R"({"scores":[{"nick":"A","time":"00:42"},{}]})"));
  ASSERT_TRUE(scores);
  // The empty second row still counts as a row, and its absent nick reads as empty text, unlike
  // the optional fields of a position. The size is asserted before the rows are indexed.
  ASSERT_EQ(scores->size(), 2u);
  EXPECT_EQ((*scores)[0].time, "00:42");
  EXPECT_EQ((*scores)[1].nick, "");
}

}  // namespace
}  // namespace vn::testing
