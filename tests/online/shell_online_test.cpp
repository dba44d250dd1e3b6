// The session in the level shell "game2" as it ships, with a trap map brought in by the selection:
// it joins the map's room, traps spring only through the server's echo, and with a death-run
// teleporter passed another player's finish ends the local run.
#include <gtest/gtest.h>

#include <string>

#include "movement/traps.h"
#include "online_fixture.h"
#include "persistence/prefs.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "movement/ground_checks.h"
#include "session/game_manager.h"
#include "session/game_manager_helpers.h"
#include "session/i_game_manager.h"

namespace vn::testing {
namespace {

using json = nlohmann::ordered_json;

// Each case starts with Shell, which loads the scenes and finds the manager, the session and its
// socket, and then usually Open, which lets the server accept the connection. Server and Sent are
// the two ends of the talk from there on.
class ShellOnlineTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    saved_ = {GameState::OyunMode, GameState::ParkourMap, GameState::randomMap};
    // The mode and map must be chosen before Shell runs, since they decide which scene is brought
    // into the level shell and which room is joined.
    GameState::OyunMode = OyunMode::Parkour;
    GameState::ParkourMap = ParkourMap::Eztrap;
    GameState::randomMap = false;
    GameState::b_levelTamamlandi = false;
    GameState::gameStarted = false;
    GameManagerHelpers::editorFixTried = false;
    // A fixed seed makes whatever the level draws at random the same on each run.
    Random::InitState(99);
  }
  void TearDown() override {
    OnlineTest::TearDown();
    GameState::GameManager = nullptr;
    // The selection is static and outlives the test, so it goes back to what SetUp found; the
    // flags of the run are cleared for the same reason.
    GameState::OyunMode = saved_.mode;
    GameState::ParkourMap = saved_.parkour;
    GameState::randomMap = saved_.random;
    GameState::b_levelTamamlandi = false;
    GameState::gameStarted = false;
    GameManagerHelpers::editorFixTried = false;
  }
  // The shipped shell and the selected map, until the map's manager started the first run.
  void Shell() {
    ASSERT_NE(engine->scenes().LoadScene(GameState::GameSceneName), nullptr);
    // The selected map is not there right after the load; the checks below need these frames for
    // its scene and its manager.
    Frames(6);
    ASSERT_NE(engine->scenes().GetSceneByName(GameState::SelectionSceneName()), nullptr);
    gm = GameState::gameManagerSingle.get();
    ASSERT_NE(gm, nullptr);
    net = Network::i.get();
    ASSERT_NE(net, nullptr);
    ASSERT_FALSE(sockets.empty());
  }
  void Open() {
    Seconds(0.25f);
    sock().ServerOpens();
    Frames(1);
  }
  // Runs one frame after sending, so that the event has been handled when this returns. It hides
  // the function of the same name in the base fixture.
  void Server(std::string ev, json payload) {
    sock().ServerSends(std::move(ev), std::move(payload));
    Frames(1);
  }

  GameManager* gm = nullptr;

 private:
  struct {
    OyunMode mode;
    ParkourMap parkour;
    bool random;
  } saved_{};
};

TEST_F(ShellOnlineTest, JoinsTheMapsRoomAndSendsThePlayerAsItMoves) {
  Shell();
  Open();
  auto s = Sent();
  // Other messages may follow, but joining must come first, with a room name made of the mode and
  // the map.
  ASSERT_GE(s.size(), 1u);
  EXPECT_EQ(s[0].event, "joinroom");
  EXPECT_EQ(json::parse(s[0].payload)["room"], "Parkour-Eztrap");
  EXPECT_TRUE(Any("ChatInput")->activeSelf() && Any("BtnChatSend")->activeSelf()) << "the room's chat shows";
  gm->m_player->transform().SetPosition(gm->m_player->transform().position() + Vec3(3, 0, 0));
  Seconds(0.25f);
  s = Sent();
  int moves = 0;
  for (auto& e : s)
    if (e.event == "move") {
      ++moves;
      // The player is moved before any further frame runs, so each "move" in this batch has to
      // carry the new x. The comparison can be exact because a float survives the trip through
      // JSON.
      EXPECT_EQ(json::parse(e.payload)["x"].get<float>(), gm->m_player->transform().position().x);
    }
  EXPECT_GE(moves, 1);
}

TEST_F(ShellOnlineTest, TheShippedAvatarTemplateShowsAnotherPlayer) {
  Shell();
  Open();
  Server("register", {{"id", "me"}});
  Server("playersinfo", {{"res",
                          {{"bb", {{"nick", "<b>Bob"}, {"rank_str", "Silver II"}, {"rank_id", 2}, {"score", 5},
                                   {"cape_str", "cape-0"}, {"playereffect_str", "playereffect-2"}}},
                           {"me", {{"nick", "Me"}, {"rank_str", "Silver I"}, {"rank_id", 1}, {"score", 5}}}}}});
  // The list holds two players, but the one registered as "me" is this client.
  ASSERT_EQ(net->players.size(), 1u);
  GameObject* bob = net->players.at("bb").get();
  ASSERT_NE(bob, nullptr);
  auto* np = bob->GetComponent<NetworkPlayer>();
  ASSERT_NE(np, nullptr);
  ASSERT_TRUE(np->txtNick && np->imgRank && np->goNickbg && np->goCape && np->goPlayerEffect && np->playerModel);
  // The avatar is a copy of a template. Were its references still aimed at the template's parts,
  // each player's nick would be written to the same label.
  EXPECT_TRUE(np->txtNick->gameObject().transform().IsChildOf(bob->transform())) << "the copy's own parts";
  EXPECT_EQ(ParseRichText(np->txtNick->text, Color{}, 14).at(0).text, "<b>Bob");
  EXPECT_EQ(np->imgRank->sprite, "silver2");
  EXPECT_FALSE(np->goCape->activeSelf());
  const auto& effects = np->goPlayerEffect->transform().children();
  ASSERT_GE(effects.size(), 2u);
  // Children count from zero and effects from one, so "playereffect-2" is child 1.
  EXPECT_FALSE(effects[0]->gameObject().activeSelf());
  EXPECT_TRUE(effects[1]->gameObject().activeSelf());
  ASSERT_TRUE(np->mpgc);

  const Vec3 start = gm->m_player->transform().position();
  Server("playersPos", {{"res", {{"k", {{"id", "bb"}, {"x", start.x + 2}, {"y", start.y}, {"z", start.z}}}}}});
  Seconds(1.f);
  EXPECT_NEAR(glm::distance(bob->transform().position(), start + Vec3(2, 0, 0)), 0.f, 0.05f);
  EXPECT_TRUE(np->playerModel->activeSelf());
  EXPECT_NEAR(np->mpgc->position.x, bob->transform().position().x, 1e-5f);
}

TEST_F(ShellOnlineTest, TheChatFieldSendsWhatWasTypedAndEmptiesItself) {
  // The name is longer than the 15 characters a chat message carries: of its 18, "Annabelle-Longn"
  // would be sent.
  Prefs::SetServerNick("Annabelle-Longname");
  Shell();
  Open();
  InputField* field = Any("ChatInput")->GetComponent<InputField>();
  Button* send = Any("BtnChatSend")->GetComponent<Button>();
  ASSERT_TRUE(field && send);
  // Sent also empties the record, so this drops the messages of the join and the checks below see
  // the chat alone.
  Sent();
  ASSERT_TRUE(send->Click());  // an empty field sends nothing
  EXPECT_TRUE(Sent().empty());
  field->ActivateInputField();
  field->Type("hi <b>all");
  ASSERT_TRUE(send->Click());
  const auto s = Sent();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].event, "chatmessage");
  // Compared as text, so the order of the members counts as well: "msg", then "nick". The tag in
  // the message goes out unchanged.
  EXPECT_EQ(s[0].payload, json({{"msg", "hi <b>all"}, {"nick", Prefs::ServerNick().substr(0, 15)}}).dump());
  EXPECT_EQ(field->text, "");
  EXPECT_FALSE(field->isFocused());
}

TEST_F(ShellOnlineTest, ATrapSpringsOnlyWhenTheServerAnnouncesIt) {
  Shell();
  Open();
  TrapManager* tm = TrapManager::i.get();
  ASSERT_NE(tm, nullptr);
  ASSERT_FALSE(tm->ListTrapsTriggers.empty());
  TrapTrigger* trigger = tm->ListTrapsTriggers[0].get();
  Trap* trap = tm->ListTraps[0].get();
  ASSERT_TRUE(trigger && trap && trap->anim);
  Sent();
  // Online, stepping on the trigger merely reports the index. The trap's animation stays off for
  // the sender too, until the "trap" event comes back with the same index.
  trigger->ActivateTrapTrigger();
  auto s = Sent();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].event, "trap");
  EXPECT_EQ(json::parse(s[0].payload)["trapIdx"], trigger->TrapIdx);
  Frames(2);
  EXPECT_FALSE(trap->anim->enabled()) << "the sender's own trap waits for the server too";
  Server("trap", {{"trapIdx", trigger->TrapIdx}, {"nick", "Ann"}});
  EXPECT_TRUE(trap->anim->enabled());
  // An index the map has not got is logged, nothing else.
  log::Capture cap;
  Server("trap", {{"trapIdx", 999}, {"nick", "Ann"}});
  EXPECT_TRUE(cap.Contains("OnNetworkTrap", log::Level::Error));
}

TEST_F(ShellOnlineTest, OfflineTheShellSendsNothingAndTrapsSpringHere) {
  GameState::ServerURL = "";
  log::Capture cap;
  Shell();
  Seconds(1.f);
  sock().ServerOpens();
  TrapManager* tm = TrapManager::i.get();
  ASSERT_NE(tm, nullptr);
  tm->ListTrapsTriggers[0]->ActivateTrapTrigger();
  // With a room this would be reported as a "move"; here the record must stay empty even though
  // the socket was opened.
  gm->m_player->transform().SetPosition(Vec3(4, 5, 6));
  Seconds(2.f);
  EXPECT_TRUE(Sent().empty());
  // With no one to tell, the level's own trap springs at once.
  EXPECT_TRUE(cap.Contains("Trap yerel", log::Level::Warning));
  EXPECT_TRUE(tm->ListTraps[0]->anim->enabled());
  // No room to talk to: no chat field, no send button.
  EXPECT_FALSE(Any("ChatInput")->activeSelf());
  EXPECT_FALSE(Any("BtnChatSend")->activeSelf());
}

TEST_F(ShellOnlineTest, PastADeathRunTeleporterAnotherPlayersFinishEndsTheRunTheOwnDoesNot) {
  Prefs::SetServerNick("Ann");
  Shell();
  Open();
  Server("servertime", {{"time", 5.0}});
  struct Case {
    const char* label;
    bool die;
    const char* finisher;
    bool ends;
  } const cases[] = {
      {"own finish comes back", true, "Ann [00:12]", false},
      {"another player", true, "Bob [00:10]", true},
      {"without the teleporter", false, "Bob [00:10]", false},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh run, because the case before may have ended its own.
    gm->StartGame();
    Frames(2);
    // Stands in for passing the teleporter, and is set once the run is under way.
    GameState::DieOnLevelComplete = c.die;
    const int falls = gm->say_dusme;
    Server("levelcomplete", {{"res", {{"nick", c.finisher}, {"time", 10.0}, {"score", 300}}}});
    // A run that is ended counts as a fall. The count from just before the event is subtracted, so
    // earlier falls do not matter. "Ann [00:12]" begins with the player's own nick and must add
    // none, while Bob's finish adds one, and that just with the flag set.
    EXPECT_EQ(gm->say_dusme - falls, c.ends ? 1 : 0) << c.label;
  }
}

}  // namespace
}  // namespace vn::testing
