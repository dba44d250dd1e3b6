// The in-level session against an in-memory server: what it sends and when, how it keeps the
// connection alive, and what it does with every server event, including hostile ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/protocol/protocol.h"
#include "online/room_links.h"
#include "online_fixture.h"
#include "persistence/prefs.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace vn::testing {
namespace {

using json = nlohmann::ordered_json;

// Each test feeds events in through the fake socket, runs frames, and then reads what the session
// sent. Sent() hands over only what went out since its previous call, so a bare Sent() drops
// earlier traffic and the counts after it cover just the step under test.
class NetworkTest : public OnlineTest {
 protected:
  // Runs `seconds` with a "servertime" every second, so the connection stays alive.
  void Alive(float seconds) {
    // The last step is cut to what remains: Alive(2.25f) sends a clock at 0, 1 and 2 s and runs 1,
    // 1 and 0.25 s. The clock value starts again at 1000 with each call.
    for (float t = 0.f; t < seconds; t += 1.f) {
      sock().ServerSends("servertime", {{"time", 1000.0 + t}});
      Seconds(std::min(1.f, seconds - t));
    }
  }
  Transform& Player() { return Any("Player")->transform(); }
};

TEST_F(NetworkTest, EmptyServerUrlPlaysOfflineAndSendsNothing) {
  // The URL has to be emptied before Load(), because the session decides whether to connect while
  // the level starts.
  GameState::ServerURL = "";
  log::Capture cap;
  Load();
  Seconds(2.f);
  ASSERT_FALSE(sockets.empty());
  EXPECT_EQ(sock().connects(), 0);
  sock().ServerOpens();  // nothing wanted a connection: it does not open
  Player().SetPosition(Vec3(5, 1, 5));
  net->SendLevelComplete("Ann", 10, 3.f);
  net->SendTrapActivated("Ann", 1);
  // Twenty seconds is longer than the first wait of both periodic sends (1 s and 15 s), so a timer
  // started by mistake would show up in Sent().
  Seconds(20.f);
  EXPECT_TRUE(Sent().empty());
  EXPECT_FALSE(NetworkLink::i->IsConnected());
  EXPECT_TRUE(cap.Contains("GameState.ServerURL.Length < 0 baglanilmayacak", log::Level::Warning));
}

TEST_F(NetworkTest, OpenJoinsTheRoomAndStartsThePeriodicSends) {
  Joined();
  auto s = Sent();
  ASSERT_EQ(Count(s, "joinroom"), 1);
  // Reading s[0] also checks the order: joinroom has to be the first thing sent after the
  // connection opens.
  const json join = json::parse(s[0].payload);
  EXPECT_EQ(join["room"], GameState::ServerMapIsim());
  EXPECT_EQ(sock().url(), GameState::ServerURL);
  // In 30.5 s the onlinecheck falls at 1 and 16 s and the updateinfo at 15 and 30 s. The extra
  // half second keeps the one at 30 s inside the window, and the next onlinecheck, at 31 s, stays
  // outside.
  Alive(30.5f);
  s = Sent();
  EXPECT_EQ(Count(s, "onlinecheck"), 2);  // 1 s after "open", then every 15 s
  EXPECT_EQ(Count(s, "updateinfo"), 2);   // 15 s after "open", then every 15 s
}

TEST_F(NetworkTest, SecondOpenJoinsAgainButLeavesOneRepetitionOfEachSend) {
  Joined();
  Sent();
  sock().ServerOpens();  // the handshake raises "open" once more
  Frames(1);
  EXPECT_EQ(Count(Sent(), "joinroom"), 1);
  // If the repetitions of the first "open" ran on beside those of the second, the counts below
  // would double.
  Alive(30.5f);
  const auto s = Sent();
  EXPECT_EQ(Count(s, "onlinecheck"), 2);
  EXPECT_EQ(Count(s, "updateinfo"), 2);
  EXPECT_EQ(Count(s, "joinroom"), 0);
}

TEST_F(NetworkTest, PositionGoesOnlyWhenTheWorldPoseChanged) {
  Joined();
  Player().SetPosition(Vec3(1, 1, 0));
  Alive(0.5f);
  EXPECT_EQ(Count(Sent(), "move"), 1);
  Alive(3.f);
  EXPECT_EQ(Count(Sent(), "move"), 0) << "standing still";

  // For a turn about the y axis the quaternion's y is the sine of half the angle: sin(0.5°) is
  // about 0.0087.
  Player().SetRotation(AngleAxis(1.f, Vec3(0, 1, 0)));  // ry changes by about 0.0087
  Alive(2.f);
  EXPECT_EQ(Count(Sent(), "move"), 1) << "a turn alone";

  // The angle is absolute, not added to the last one: sin(0.525°) is about 0.00916, only 0.00044
  // more than the rotation already sent.
  Player().SetRotation(AngleAxis(1.05f, Vec3(0, 1, 0)));  // ry changes by less than 0.001
  Alive(1.f);
  EXPECT_EQ(Count(Sent(), "move"), 0) << "a turn below the threshold";

  // Parented to a platform the player keeps its world pose: only the local position changes.
  Player().SetParent(&Any("Lift")->transform(), true);
  Alive(2.f);
  EXPECT_EQ(Count(Sent(), "move"), 0) << "a change of the local position alone";

  Player().SetPosition(Vec3(2, 1, 0));
  Alive(1.f);
  const auto s = Sent();
  ASSERT_EQ(Count(s, "move"), 1);
  // The move is the last entry because no periodic send falls in this second: the test is about 9
  // s past "open", between the onlinecheck at 1 s and the updateinfo at 15 s.
  const json m = json::parse(s.back().payload);
  EXPECT_EQ(m["pr"], "Lift");
  EXPECT_FLOAT_EQ(m["x"].get<float>(), 2.f);
  // "x" is the world position and "lx" the one relative to the parent named in "pr". World 2 and
  // local -48 fit an unrotated, unscaled lift at x = 50.
  EXPECT_FLOAT_EQ(m["lx"].get<float>(), -48.f);
}

TEST_F(NetworkTest, RoomJoinSendsTheFullPositionAndOneCardPerStart) {
  Joined();
  Sent();
  Server("connectToRoom", {{"room", "Parkour-Highline"}});
  Alive(0.5f);
  EXPECT_EQ(Count(Sent(), "move"), 2) << "the position timer's at once and the session's 0.1 s later";
  Alive(1.f);
  auto s = Sent();
  ASSERT_EQ(Count(s, "playerinfo"), 1);
  EXPECT_EQ(json::parse(s.back().payload)["nick"], Prefs::ServerNick());

  Server("connectToRoom", {{"room", "Parkour-Highline"}});
  Alive(2.f);
  EXPECT_EQ(Count(Sent(), "playerinfo"), 0) << "already sent in this start";

  // A restart sends it again; unless the remote configuration turned that off.
  for (bool reset : {true, false}) {
    // The flag is set before StartSession(), which is where the mark "card already sent" is either
    // cleared or kept. In the second pass the card of the first pass still counts as sent, so none
    // goes out.
    Network::reset_playerinfosent = reset;
    net->StartSession();
    // The restart needs a moment to ask for a connection; the fake socket does not open unless one
    // was wanted.
    Seconds(0.25f);
    sock().ServerOpens();
    Frames(1);
    Server("connectToRoom", {{"room", "Parkour-Highline"}});
    Alive(2.f);
    EXPECT_EQ(Count(Sent(), "playerinfo"), reset ? 1 : 0) << reset;
  }
}

TEST_F(NetworkTest, CompletionsLessThanASecondApartAreSentOnce) {
  Joined();
  TimeManager::hudTimeFloat = 42.f;
  TimeManager::hudTime = "00:42";
  Sent();
  net->SendLevelComplete("Ann", 900, 42.f);
  Alive(0.5f);
  net->SendLevelComplete("Ann", 900, 42.f);
  auto s = Sent();
  // Periodic sends and moves may fall between the completions, so only the three events of a
  // completion are kept before their number and order are checked.
  std::erase_if(s, [](const auto& e) { return e.event != "levelcomplete" && e.event != "newscore" && e.event != "chatking"; });
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].event, "levelcomplete");
  EXPECT_EQ(s[1].event, "newscore");
  EXPECT_EQ(s[2].event, "chatking");
  // The whole string is compared, which fixes the key order and the number format too. The time in
  // brackets comes from TimeManager::hudTime, the "time" field from the call's argument.
  EXPECT_EQ(s[0].payload, R"({"nick":"Ann [00:42]","score":900,"time":42.0})");
  EXPECT_EQ(s[2].payload, R"({"newking":"Ann"})");
  // This call comes only 0.75 s after the dropped one, yet it is sent. The second is therefore
  // counted from the last completion that went out, and a dropped one does not extend it.
  Alive(0.75f);  // 1.25 s after the first
  net->SendLevelComplete("Ann", 900, 42.f);
  s = Sent();
  EXPECT_EQ(Count(s, "levelcomplete"), 1);
  EXPECT_EQ(Count(s, "newscore"), 1);
  EXPECT_EQ(Count(s, "chatking"), 1);
}

TEST_F(NetworkTest, SilentServerRestartsBetweenFailtimeAndTwoSecondsLaterUntilItSpeaksAgain) {
  log::Capture cap;
  Joined();
  Alive(3.f);
  const double lastSign = engine->unscaledTimeExact() - 1.0;  // the last "servertime" went a second ago
  std::vector<double> restarts;
  auto watch = [&](float seconds) {
    // Running one frame at a time dates each restart to the frame in which its log line appeared.
    for (int f = 0; f < static_cast<int>(seconds / kFrame); ++f) {
      const size_t before = cap.Count("ConnectionCheck FAIL");
      Frames(1);
      if (cap.Count("ConnectionCheck FAIL") > before) restarts.push_back(engine->unscaledTimeExact());
    }
  };
  // The silence is already one second old here, so this watch ends 10 s after the last sign. That
  // covers the latest allowed first restart, at 8 s.
  watch(9.f);
  ASSERT_EQ(restarts.size(), 1u);
  EXPECT_GT(restarts[0] - lastSign, 6.0);
  EXPECT_LE(restarts[0] - lastSign, 8.0 + kFrame);
  const int connectsAfterFirst = sock().connects();
  EXPECT_GE(connectsAfterFirst, 2) << "the restart connects again";
  sock().ServerOpens();  // back, but still without a clock
  // An open connection alone does not count as a living server: without "servertime" two more
  // restarts follow in these 17 s.
  watch(17.f);
  EXPECT_EQ(restarts.size(), 3u) << "repeats while the server stays silent";
  sock().ServerOpens();
  Frames(1);
  const size_t n = restarts.size();
  // One clock a second stays well below the six seconds of silence that lead to a restart. The
  // last value sent is 2000 + 19, the 2019 checked below.
  for (int k = 0; k < 20; ++k) {
    sock().ServerSends("servertime", {{"time", 2000.0 + k}});
    watch(1.f);
  }
  EXPECT_EQ(restarts.size(), n) << "a flowing clock ends the restarts";
  EXPECT_DOUBLE_EQ(GameState::ServerTime, 2019.0);
}

TEST_F(NetworkTest, DcReturnsToTheMenuThreeSecondsLaterAndStaysDisconnected) {
  Joined();
  Alive(1.f);
  log::Capture cap;
  Server("dc");
  Seconds(2.75f);
  EXPECT_EQ(engine->scenes().ActiveSceneName(), "online");
  EXPECT_FALSE(sock().IsOpen());
  EXPECT_EQ(cap.Count("ConnectionCheck FAIL"), 0u) << "no restart after the server sent the player away";
  Seconds(0.5f);
  EXPECT_EQ(engine->scenes().ActiveSceneName(), "mainmenu");
  EXPECT_EQ(Network::i.get(), nullptr);
}

TEST_F(NetworkTest, DisconnectRestartsTheSession) {
  Joined();
  Sent();
  const int connects = sock().connects();
  sock().ServerDrops();
  Seconds(0.5f);
  // A dropped connection is renewed within half a second, without waiting for the silence check.
  // The room is joined again only once the new connection opens.
  EXPECT_EQ(sock().connects(), connects + 1);
  sock().ServerOpens();
  Frames(1);
  EXPECT_EQ(Count(Sent(), "joinroom"), 1);
}

TEST_F(NetworkTest, MetaIsStoredAndSentWithLaterJoins) {
  Joined();
  Server("meta", {{"meta", "season-3"}});
  EXPECT_EQ(CachedPrefs::GetStringDyna("meta"), "season-3");
  net->StartSession();
  Seconds(0.25f);
  // Clearing the earlier sends makes the first entry below the new joinroom, which carries the
  // stored value under the key "m".
  Sent();
  sock().ServerOpens();
  EXPECT_EQ(json::parse(Sent().at(0).payload)["m"], "season-3");
}

TEST_F(NetworkTest, ScoreboardShowsKingNoticeAndRanking) {
  Joined();
  auto* board = ScoreBoardManager::i.get();
  ASSERT_NE(board, nullptr);
  Server("levelcomplete", {{"res", {{"nick", "<color=red>Bob</color>"}, {"time", 41.5}, {"score", 700}}}});
  ASSERT_TRUE(board->txtKingKose);
  // The nick is escaped before it reaches the text widget, so its tags are shown as characters and
  // do not colour the line.
  EXPECT_EQ(board->txtKingKose->text, EscapeRichText("<color=red>Bob</color>"));
  EXPECT_TRUE(Any("KingCorner")->activeSelf());
  EXPECT_TRUE(Any("KingCentre")->activeSelf());
  Alive(3.25f);
  EXPECT_FALSE(Any("KingCentre")->activeSelf());
  EXPECT_TRUE(Any("KingCorner")->activeSelf());

  // This message is replaced by a fixed sentence; others are shown as sent. With "hide" true the
  // box closes after "time" seconds, with false it stays, as the five seconds after a "time" of 1
  // show.
  Server("info", {{"msg", "please login"}, {"time", 2}, {"hide", true}});
  EXPECT_EQ(board->txtInfo->text, "Please login to Google Play Game Services");
  EXPECT_TRUE(Any("Info")->activeSelf());
  Alive(2.25f);
  EXPECT_FALSE(Any("Info")->activeSelf());
  Server("info", {{"msg", "maintenance"}, {"time", 1}, {"hide", false}});
  Alive(5.f);
  EXPECT_TRUE(Any("Info")->activeSelf());

  // A best time of "-" stands for none: the text is emptied and its widget disabled, while the
  // rank is still shown.
  Server("ranking", {{"room", "r"}, {"besttime", "-"}, {"rank", 3}, {"count", 10}});
  EXPECT_TRUE(Any("RankingBox")->activeSelf());
  EXPECT_EQ(board->m_txtRanking->text, "3 / 10");
  EXPECT_EQ(board->m_txtBestTime->text, "");
  EXPECT_FALSE(board->m_txtBestTime->enabled());
  Server("ranking", {{"room", "r"}, {"besttime", "00:39"}, {"rank", 1}, {"count", 10}});
  EXPECT_EQ(board->m_txtBestTime->text, "[00:39]");
  EXPECT_TRUE(board->m_lblBesttime->enabled());

  Server("scores", {{"scores", {{{"nick", "Bob"}, {"time", "00:41"}}}}});
  EXPECT_TRUE(ScoreBoardManager::scoresChanged());
}

// The chat panel as the session sees it.
class ChatRecorder : public ChatLink {
 public:
  struct Line {
    ChatKind kind;
    std::string text, nick, numb;
  };
  std::vector<Line> lines;
  // Taking over the static link is what makes the session's chat lines arrive here.
  void Awake() override { i = this; }
  void AddChat(ChatKind kind, const std::string& text, const std::string& nick, const std::string& numb) override {
    lines.push_back({kind, text, nick, numb});
  }
};

TEST_F(NetworkTest, ChatEventsBecomeCutChatLinesAndChatSendsWhatWasTyped) {
  Joined();
  auto* chat = Any("Board")->AddComponent<ChatRecorder>();
  // The inputs are longer than the limits on purpose: 100 characters are cut to 80 for a message,
  // and 20 to 15 for a nick or a new king.
  Server("chatmessage", {{"msg", std::string(100, 'm')}, {"nick", std::string(20, 'n')}, {"numb", "7"}});
  Server("chatinfo", {{"info", "3 online"}});
  Server("chatking", {{"newking", std::string(20, 'k')}});
  Server("notification", {{"noti", "hello"}});
  ASSERT_EQ(chat->lines.size(), 4u);
  EXPECT_EQ(chat->lines[0].kind, ChatKind::Msg);
  EXPECT_EQ(chat->lines[0].text, std::string(80, 'm'));
  EXPECT_EQ(chat->lines[0].nick, std::string(15, 'n'));
  EXPECT_EQ(chat->lines[0].numb, "7");
  EXPECT_EQ(chat->lines[1].kind, ChatKind::Info);
  EXPECT_EQ(chat->lines[2].text, std::string(15, 'k'));
  EXPECT_EQ(chat->lines[3].kind, ChatKind::Notification);

  Sent();
  Prefs::SetServerNick("Ann");
  net->SendMessage("hi", protocol::CutChars(Prefs::ServerNick(), 15));
  const auto s = Sent();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].payload, R"({"msg":"hi","nick":"Ann"})");
  EXPECT_EQ(chat->lines.size(), 4u) << "nothing is shown before the server sends it back";
}

TEST_F(NetworkTest, HostilePayloadsAreLoggedAndTheSessionGoesOn) {
  log::Capture cap;
  Joined();
  const char* events[] = {"register",   "leaveroom", "connectToRoom", "playersPos", "playersinfo", "levelcomplete",
                          "meta",       "servertime", "adsupdate",    "trap",       "info",        "scores",
                          "ranking",    "chatinfo",  "chatmessage",   "chatking",   "notification"};
  // These are, in turn, no value, a number, a string, an array, an object whose "res" is not an
  // object, and one with an array as "id" and a number where a player's entry belongs.
  const json payloads[] = {nullptr, 42, "text", json::array({1, 2}), json::object({{"res", 5}}),
                           json::object({{"id", json::array()}, {"res", json::object({{"a", 7}})}})};
  for (const char* ev : events)
    for (const json& p : payloads) sock().ServerSends(ev, p);
  Frames(1);
  EXPECT_GE(cap.Count("Network On"), 17u);
  EXPECT_TRUE(net->players.empty());

  // Ten thousand players in one event: the session shows a room's worth and goes on.
  json res = json::object();
  // The ids are all different, so the session cannot merge entries and has to stop at kMaxAvatars
  // by itself.
  for (int k = 0; k < 10000; ++k) res["p" + std::to_string(k)] = {{"id", "p" + std::to_string(k)}, {"x", k}};
  Server("playersPos", {{"res", res}});
  EXPECT_EQ(net->players.size(), Network::kMaxAvatars);
  EXPECT_TRUE(cap.Contains("the rest are not shown", log::Level::Error));

  // Still alive: the clock and a card are handled as always.
  Server("servertime", {{"time", 77.0}});
  EXPECT_DOUBLE_EQ(GameState::ServerTime, 77.0);
  // Ten seconds is longer than the eight within which a silent server is noticed, so a clock
  // handler broken by the bad payloads would show as a restart.
  Alive(10.f);
  EXPECT_EQ(cap.Count("ConnectionCheck FAIL"), 0u);
  EXPECT_TRUE(sock().IsOpen());
}

}  // namespace
}  // namespace vn::testing
