// The other players of the room as avatars: made, updated, parented and removed from the server's
// "playersinfo", "playersPos" and "leaveroom", and the avatar's own smoothing, idle check, cape,
// effect and name tag.
#include <gtest/gtest.h>

#include <string>

#include "movement/ground_checks.h"
#include "online/mp_manager.h"
#include "online_fixture.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace vn::testing {
namespace {

using json = nlohmann::ordered_json;

// Builds one player's entry of "playersinfo". A null cape or effect leaves its member out of the
// object instead of writing a JSON null, which is how the cape table gets its "absent" row.
json Card(const std::string& nick, int rank_id = 1, json cape = "cape-0", json effect = "playereffect-0") {
  json c = {{"nick", nick}, {"rank_str", "Silver I"}, {"rank_id", rank_id}, {"score", 10}};
  if (!cape.is_null()) c["cape_str"] = cape;
  if (!effect.is_null()) c["playereffect_str"] = effect;
  return c;
}

class RemotePlayersTest : public OnlineTest {
 protected:
  // After the "register" answer, "me" is the id of the local player. The cases rely on it: an
  // entry under that id must not become an avatar.
  void SetUp() override {
    OnlineTest::SetUp();
    // These cases play minutes without a server clock; the connection must not be restarted.
    Network::failtime = 1e6f;
    Joined();
    Server("register", {{"id", "me"}});
  }
  // The event stands for the whole room, so a player missing from one list loses the avatar an
  // earlier list made. A case that sends several lists has to repeat everyone it wants to keep.
  void Info(json res) { Server("playersinfo", {{"res", std::move(res)}}); }
  // The key of each member decides the order in which members are read; the player is named by the
  // "id" inside it.
  void Pos(json res) { Server("playersPos", {{"res", std::move(res)}}); }
  // Dereferences without a check, so the avatar must already exist, made by an earlier Info or
  // Pos.
  NetworkPlayer& Np(const std::string& id) { return *Avatar(id)->GetComponent<NetworkPlayer>(); }
  // Null means that the avatar has no part at this path; the avatar itself must exist. Parts that
  // are switched off are found too, which lets a case look at a hidden name tag.
  GameObject* Child(const std::string& id, const char* path) {
    Transform* t = Avatar(id)->transform().Find(path);
    return t ? &t->gameObject() : nullptr;
  }
};

TEST_F(RemotePlayersTest, PlayersInfoIsTheRoomsListWithoutTheLocalPlayer) {
  Info({{"dd", Card("Dan")}});
  ASSERT_NE(Avatar("dd"), nullptr);
  // Taken while the avatar can still be looked up by its id. The reference turns false once the
  // object is gone, which a plain pointer could not tell.
  Ref<GameObject> dan = Avatar("dd");
  Info({{"aa", Card("Ann")}, {"me", Card("Me")}, {"cc", Card("Cid")}});
  EXPECT_NE(Avatar("aa"), nullptr);
  EXPECT_NE(Avatar("cc"), nullptr);
  EXPECT_EQ(Avatar("me"), nullptr);
  EXPECT_EQ(Avatar("dd"), nullptr);
  Frames(1);
  EXPECT_FALSE(dan) << "destroyed";
  // A new avatar waits out of sight for its first position.
  EXPECT_EQ(Avatar("aa")->transform().position(), Vec3(10000.f));
  EXPECT_EQ(Np("aa").playerID, "aa");
  EXPECT_EQ(Np("aa").txtNick->text, "Ann");
}

TEST_F(RemotePlayersTest, AFailingCardEndsTheListAndTheCleanUpStillRuns) {
  Info({{"aa", Card("Ann")}, {"bb", Card("Bob")}});
  json bad = Card("Bob");
  // Text in place of the number makes this card fail. Bob already has an avatar from the first
  // list, so the second list shows that a failed card does not cost him that avatar, as being
  // absent would.
  bad["rank_id"] = "one";
  log::Capture cap;
  Info({{"aa", Card("Ann")}, {"bb", bad}, {"cc", Card("Cid")}});
  EXPECT_TRUE(cap.Contains("\"rank_id\" is not a number", log::Level::Error));
  EXPECT_NE(Avatar("aa"), nullptr);
  EXPECT_NE(Avatar("bb"), nullptr) << "listed before its card failed";
  EXPECT_EQ(Avatar("cc"), nullptr) << "after the failing card: not read, not listed";
}

TEST_F(RemotePlayersTest, TheLocalIdEndsAPositionEvent) {
  Info({{"bb", Card("Bob")}});
  // Gives the avatar a known target for the next event to leave alone; the x of 50 sent there
  // would show if it were read.
  Pos({{"k2", {{"id", "bb"}, {"x", 1}, {"y", 2}, {"z", 3}}}});
  ASSERT_EQ(Np("bb").targetPos, Vec3(1, 2, 3));
  // Members come in key order; the local player's comes first and nobody after it moves.
  Pos({{"k1", {{"id", "me"}, {"x", 9}}}, {"k2", {{"id", "bb"}, {"x", 50}, {"y", 2}, {"z", 3}}}});
  EXPECT_EQ(Np("bb").targetPos, Vec3(1, 2, 3));
  EXPECT_EQ(Avatar("me"), nullptr);
}

TEST_F(RemotePlayersTest, APositionBeforeTheCardMakesTheAvatarAndPlacesItAtOnce) {
  // A turn about the vertical axis puts half the angle into the y and w parts of the quaternion:
  // for 90 degrees both are about 0.7071. The message leaves out the other two parts, and the yaw
  // must still come out as 90.
  const float ry = std::sin(0.5f * 90.f * kDeg2Rad), rw = std::cos(0.5f * 90.f * kDeg2Rad);
  Pos({{"k", {{"id", "ee"}, {"x", 4}, {"y", 5}, {"z", 6}, {"ry", ry}, {"rw", rw}}}});
  GameObject* ee = Avatar("ee");
  ASSERT_NE(ee, nullptr);
  EXPECT_TRUE(ee->activeSelf());
  const Vec3 p = ee->transform().position();
  EXPECT_NEAR(glm::distance(p, Vec3(4, 5, 6)), 0.f, 1e-4f);
  EXPECT_NEAR(ee->transform().yaw(), 90.f, 0.01f);
  // A member with only "x" moves the avatar along x and keeps the rest.
  Pos({{"k", {{"id", "ee"}, {"x", 7}}}});
  EXPECT_NEAR(glm::distance(Np("ee").targetPos, Vec3(7, 5, 6)), 0.f, 1e-4f);
}

TEST_F(RemotePlayersTest, FarTargetsAreJumpedToNearOnesGlidedTo) {
  // The limit for a jump lies above 7.9 and takes in 8 itself. At 8 the avatar must stand exactly
  // on its target once the event is handled, while at 7.9 it must have set out but still be short
  // of 3.95, half the way.
  struct Case {
    float distance;
    bool jumps;
  } const cases[] = {{10.f, true}, {8.f, true}, {7.9f, false}};
  int k = 0;
  for (const Case& c : cases) {
    // Each distance gets an avatar of its own. The first position places it at the origin at once,
    // so the second one is exactly the distance of the case away from it.
    const std::string id = "g" + std::to_string(k++);
    Pos({{"k", {{"id", id}, {"x", 0}, {"y", 0}, {"z", 0}}}});
    Pos({{"k", {{"id", id}, {"x", c.distance}, {"y", 0}, {"z", 0}}}});
    const float x = Avatar(id)->transform().position().x;
    if (c.jumps) {
      EXPECT_FLOAT_EQ(x, c.distance) << c.distance;
    } else {
      EXPECT_TRUE(x > 0.f && x < 0.5f * c.distance) << c.distance << " is at " << x;
    }
    // The avatar's ground probe gets the pose it ended the frame with.
    MpGroundCheck* g = Np(id).mpgc.get();
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(g->position.x, x);
  }
}

TEST_F(RemotePlayersTest, AnAvatarThatStaysStillIsHiddenAtTheNextIdleCheckAndShownWhenItMoves) {
  Info({{"bb", Card("Bob")}});
  Pos({{"k", {{"id", "bb"}, {"x", 1}, {"y", 0}, {"z", 0}}}});
  // The pointer is used to the end of the case: hiding switches the object off and does not
  // destroy it.
  GameObject* body = Child("bb", "Body");
  ASSERT_NE(body, nullptr);
  // The waits count on idle checks 90 seconds apart: 91 s passes the first, and 181 s in all
  // passes the second with no movement since the one before.
  Seconds(91.f);
  EXPECT_TRUE(body->activeSelf()) << "it moved during the first interval";
  Seconds(90.f);
  EXPECT_FALSE(body->activeSelf());
  EXPECT_FALSE(Child("bb", "NameTag")->activeSelf());
  Pos({{"k", {{"id", "bb"}, {"x", 2}, {"y", 0}, {"z", 0}}}});
  EXPECT_TRUE(body->activeSelf());
}

TEST_F(RemotePlayersTest, CapeNumberPicksAMaterialOnTheFirstCardOnly) {
  // The number wraps at five and a remainder of zero means no cape: 7 leaves 2, which is "green",
  // 5 leaves 0, and 3 stays 3, which is "blue". The prefix may be missing, and text that gives no
  // usable number hides the cape.
  struct Case {
    const char* label;
    json cape;
    bool shown;
    const char* material;
  } const cases[] = {
      {"seven of five wraps to two", "cape-7", true, "green"},
      {"five of five is none", "cape-5", false, ""},
      {"zero is none", "cape-0", false, ""},
      {"bare number", "3", true, "blue"},
      {"negative", "cape--3", false, ""},
      {"not a number", "cape-x7", false, ""},
      {"absent", nullptr, false, ""},
  };
  // Every card stays in the list: one missing from it would take its avatar away.
  json res = json::object();
  int k = 0;
  for (const Case& c : cases) {
    const std::string id = "c" + std::to_string(k++);
    // Lives for one round of the loop, so a message found in it was logged while this round's list
    // was read.
    log::Capture cap;
    res[id] = Card("Cy", 1, c.cape);
    Info(res);
    GameObject* cape = Child(id, "Body/Cape");
    ASSERT_NE(cape, nullptr) << c.label;
    EXPECT_EQ(cape->activeSelf(), c.shown) << c.label;
    if (c.shown) {
      EXPECT_EQ(cape->GetComponent<MeshRenderer>()->material().name, c.material) << c.label;
    }
    if (std::string(c.label) == "not a number") {
      EXPECT_TRUE(cap.Contains("cape_str numerik degil goCape kapa"));
    }
    if (c.cape.is_null()) {
      EXPECT_TRUE(cap.Contains("Cy icin cape_str null", log::Level::Warning));
    }
  }
  // A later card does not change the cape of an avatar.
  res["c0"] = Card("Cy", 1, "cape-3");
  Info(res);
  // Cape 3 would be "blue", as the bare number row shows; "green" is still the 2 that was left of
  // this avatar's first cape, 7.
  EXPECT_EQ(Child("c0", "Body/Cape")->GetComponent<MeshRenderer>()->material().name, "green");
}

TEST_F(RemotePlayersTest, PlayerEffectShowsItsOneChild) {
  // The effect number counts from one, so 2 switches on "Effect2" and leaves its neighbours off.
  // There are three effects to choose from, and 9 matches none of them.
  Info({{"e2", Card("Ed", 1, "cape-0", "playereffect-2")}, {"e9", Card("Ed", 1, "cape-0", "playereffect-9")}});
  EXPECT_FALSE(Child("e2", "Effects/Effect1")->activeSelf());
  EXPECT_TRUE(Child("e2", "Effects/Effect2")->activeSelf());
  EXPECT_FALSE(Child("e2", "Effects/Effect3")->activeSelf());
  for (const char* e : {"Effects/Effect1", "Effects/Effect2", "Effects/Effect3"}) EXPECT_FALSE(Child("e9", e)->activeSelf());
}

TEST_F(RemotePlayersTest, NameTagShowsTheNickAsWrittenAndTheRankPicture) {
  const std::string hostile = "<color=#ff0000>Evil</color><b><size=300>";
  // Rank 2 has the picture "silver2". Ranks 0 and 9 fall on either side of the table and must
  // switch the image off.
  Info({{"aa", Card(hostile, 2)}, {"bb", Card("Bob", 0)}, {"cc", Card("Cid", 9)}});
  Text* nick = Np("aa").txtNick.get();
  ASSERT_NE(nick, nullptr);
  EXPECT_TRUE(nick->enabled());
  // The label is parsed with the rich text parser, because its raw text need not equal the nick. A
  // tag that took effect would vanish from the text or change the size; a single run of size 14
  // with the tags still in it is the nick as typed.
  const auto runs = ParseRichText(nick->text, Color{}, 14);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, hostile);
  EXPECT_EQ(runs[0].size, 14);
  EXPECT_TRUE(Child("aa", "NameTag/NickBg")->activeSelf());
  EXPECT_TRUE(Np("aa").imgRank->enabled());
  EXPECT_EQ(Np("aa").imgRank->sprite, "silver2");
  EXPECT_FALSE(Np("bb").imgRank->enabled()) << "rank 0 shows no picture";
  EXPECT_FALSE(Np("cc").imgRank->enabled()) << "a rank beyond the picture table";
}

TEST_F(RemotePlayersTest, ParentDashDetachesAnUnknownPlatformKeepsThePreviousOne) {
  Pos({{"k", {{"id", "pp"}, {"x", 50}, {"y", 1}, {"z", 0}, {"pr", "Lift"}}}});
  // Held through the whole case, which works because the later events update this avatar and do
  // not make a new one.
  Transform& t = Avatar("pp")->transform();
  ASSERT_NE(t.parent(), nullptr);
  EXPECT_EQ(t.parent()->gameObject().name, "Lift");
  // Sent without coordinates, so just the parent is in question. No object is called "Nowhere",
  // and both the transform's parent and the remembered name have to stay at "Lift".
  Pos({{"k", {{"id", "pp"}, {"pr", "Nowhere"}}}});
  ASSERT_NE(t.parent(), nullptr);
  EXPECT_EQ(t.parent()->gameObject().name, "Lift");
  EXPECT_EQ(Np("pp").str_parent, "Lift");
  Pos({{"k", {{"id", "pp"}, {"pr", "Ferry"}}}});
  EXPECT_EQ(t.parent()->gameObject().name, "Ferry");
  Pos({{"k", {{"id", "pp"}, {"pr", "-"}}}});
  EXPECT_EQ(t.parent(), nullptr);
  EXPECT_FALSE(Np("pp").IsOnMovingPlatform());
}

// Counts the error entries by adding each comparison as 0 or 1. Contains tells that a line was
// logged, but not that it was logged once, which is what the cases below need.
size_t Errors(const log::Capture& cap) {
  size_t n = 0;
  for (const auto& e : cap.Entries()) n += e.level == log::Level::Error;
  return n;
}

TEST_F(RemotePlayersTest, AFaultyPositionEndsTheEventTheOnesBeforeItMove) {
  Info({{"aa", Card("Ann")}, {"bb", Card("Bob")}, {"cc", Card("Cid")}});
  // Puts all three at x = 1 first, so that a 2 afterwards means the member was applied and a 1
  // means it was not.
  Pos({{"k1", {{"id", "aa"}, {"x", 1}}}, {"k2", {{"id", "bb"}, {"x", 1}}}, {"k3", {{"id", "cc"}, {"x", 1}}}});
  log::Capture cap;
  Pos({{"k1", {{"id", "aa"}, {"x", 2}}}, {"k2", {{"id", "bb"}, {"x", "two"}}}, {"k3", {{"id", "cc"}, {"x", 2}}}});
  EXPECT_EQ(Np("aa").targetPos.x, 2.f);
  EXPECT_EQ(Np("bb").targetPos.x, 1.f);
  EXPECT_EQ(Np("cc").targetPos.x, 1.f) << "after the faulty member: not read";
  EXPECT_EQ(Errors(cap), 1u);
  // The message names the member by its key, "k2", and quotes the value that failed, so the entry
  // can be found in the event.
  EXPECT_TRUE(cap.Contains("Network OnPlayersPos: k2: \"x\" is not a number (\"two\")", log::Level::Error));
}

// Frames as they come off the wire: the session reads the text itself, so a frame that is not JSON
// reaches it and is refused there, with one logged line.
TEST_F(RemotePlayersTest, AFrameThatIsNotJsonIsLoggedOnceAndTheRoomGoesOn) {
  Info({{"bb", Card("Bob")}});
  // Goes in as raw text, because Server takes a json value and could not express the broken frames
  // below.
  sock().ServerSendsFrame(R"(42["playersPos",{"res":{"k":{"id":"bb","x":4,"y":0,"z":0}}}])");
  Frames(1);
  ASSERT_EQ(Np("bb").targetPos, Vec3(4, 0, 0));
  log::Capture cap;
  // One frame is cut off in the middle, one holds a byte that is not valid UTF-8, and one has a
  // closing bracket too many. The second is an ordinary literal because a raw string would keep
  // \xff as four characters. Read by mistake, the first or third would move Bob to 9.
  const char* broken[] = {R"(42["playersPos",{"res":{"k":{"id":"bb","x":9)",
                          "42[\"playersPos\",{\"res\":{\"k\":{\"id\":\"b\xff\",\"x\":9}}}]",
                          R"(42["playersPos",{"res":{"k":{"id":"bb","x":9}}}]])"};
  for (const char* frame : broken) {
    sock().ServerSendsFrame(frame);
    Frames(1);
  }
  EXPECT_EQ(Np("bb").targetPos, Vec3(4, 0, 0));
  EXPECT_EQ(Errors(cap), 3u);
  EXPECT_EQ(cap.Count("Network OnPlayersPos: event data is not JSON"), 3u);
  // With a namespace and an ack id, as a server may write it.
  sock().ServerSendsFrame(R"(42/,7["playersPos",{"res":{"k":{"id":"bb","x":5}}}])");
  Frames(1);
  EXPECT_EQ(Np("bb").targetPos, Vec3(5, 0, 0));
}

TEST_F(RemotePlayersTest, LeaveRoomRemovesTheAvatar) {
  Info({{"aa", Card("Ann")}, {"bb", Card("Bob")}});
  Server("leaveroom", {{"id", "aa"}});
  EXPECT_EQ(Avatar("aa"), nullptr);
  // The id must leave the player map too, not just stop resolving to an avatar.
  EXPECT_EQ(net->players.count("aa"), 0u);
  EXPECT_NE(Avatar("bb"), nullptr);
  Server("leaveroom", {{"id", "zz"}});  // nobody: nothing happens
  EXPECT_EQ(net->players.size(), 1u);
}

TEST_F(OnlineTest, NumberedRoomJoinerJoinsOnRegister) {
  // Uses the base fixture, without the room joined by the other cases. The room number is set
  // before MPManager exists and comes back as the "/2" at the end of the room name.
  GameState::ServerRoom = 2;
  Load();
  GameObject* go = engine->CreateObject("Rooms");
  go->AddComponent<SocketIoComponent>();
  auto* mp = go->AddComponent<MPManager>();
  EXPECT_EQ(GameState::MPManager.get(), mp);
  MemorySocketIo& s = *sockets.back();
  // Adding the components is enough to start the connection; no frame has been run since.
  EXPECT_EQ(s.connects(), 1);
  s.ServerOpens();
  s.ServerSends("register", {{"id", "x1"}});
  Frames(1);
  const auto sent = s.TakeSent();
  // Exactly one message: joining waits for "register" and is not repeated.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].event, "joinroom");
  EXPECT_EQ(sent[0].payload, nlohmann::ordered_json({{"room", GameState::ServerMapIsim() + "/2"}}).dump());
  EXPECT_EQ(mp->thisPlayerId, "x1");
  GameState::ServerRoom = 1;
}

}  // namespace
}  // namespace vn::testing
