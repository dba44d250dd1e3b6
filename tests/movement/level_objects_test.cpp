// Level objects that report to the game server or move the player: traps, teleporters and the surf
// portals, through the real engine, physics and scene documents.
#include <gtest/gtest.h>

#include <set>

#include "level_objects_fixture.h"
#include "movement/level_manager_columns.h"
#include "movement/portals.h"
#include "movement/random_skybox.h"
#include "movement/teleporter.h"
#include "movement/traps.h"
#include "movement/visual_items.h"
#include "movement/wall_count_down.h"
#include "platform/ui.h"
#include "state/harita_bilgi.h"

using namespace vn;
using namespace vn::testing;

namespace {

// Must match the logged text exactly. The tests count this line to tell a trap sprung locally from
// one reported to the server.
constexpr const char* kOfflineWarning = "TrapTrigger Network yok, Trap yerel aktifleştiriliyor";

// ---------------------------------------------------------------- traps

class TrapTest : public LevelObjectsTest {
 protected:
  // The base SetUp has to come first because Load needs its engine. The two frames let scene and
  // player run before a test touches anything.
  void SetUp() override {
    LevelObjectsTest::SetUp();
    Load("testTraps");
    SpawnPlayer({0.f, 1.f, 0.f});
    Frames(2);
  }
  // Drops the player onto a plate through its trigger volume (a player standing still sleeps, and
  // a sleeping body enters nothing), then takes it back off.
  void Enter(Vec3 plate) {
    // The fall starts 1.5 m above the plate, and 30 frames give it 0.6 s to reach the trigger
    // volume.
    PutPlayer(plate + Vec3(0.f, 1.5f, 0.f));
    Frames(30);
  }
  // Takes 32 frames, 0.64 s of game time, which counts toward the guard times in the tests below.
  void Touch(Vec3 plate) {
    Enter(plate);
    PutPlayer({0.f, 1.f, 0.f});
    Frames(2);
  }
  // Runs frames until `seconds` of game time have passed since `from`.
  void RunUntil(float from, float seconds) {
    while (engine->time() < from + seconds - 1e-4f) Frames(1);
  }
  // Both positions have to agree with where the testTraps document places the plates.
  static constexpr Vec3 kSawPlate{0.f, 1.f, 10.f};
  static constexpr Vec3 kCrusherPlate{20.f, 1.f, 10.f};
};

TEST_F(TrapTest, TrapsAndTriggersStartStillAndTriggersFindTheirTrapIndex) {
  for (const char* name : {"Saw", "SawPlate", "Crusher", "CrusherPlate"}) {
    EXPECT_FALSE(Get<Animator>(name).enabled()) << name;
    EXPECT_EQ(Get<Animator>(name).playCount(), 0) << name;
  }
  EXPECT_EQ(Get<TrapTrigger>("SawPlate").TrapIdx, 0);
  // The document says 7; the position in the manager's list is what the server must hear.
  EXPECT_EQ(Get<TrapTrigger>("CrusherPlate").TrapIdx, 1);
  // The manager publishes itself through the static `i`; later tests deliver server announcements
  // through it.
  EXPECT_EQ(TrapManager::i.get(), &Get<TrapManager>("TrapManager"));
}

// Being offline has two forms, no link at all or a link whose IsConnected is false, and both must
// lead to the same local activation.
struct OfflineCase {
  const char* name;
  bool session;  // a session object exists, but its socket is closed
  // GoogleTest finds this by argument lookup and prints the case name in failure messages instead
  // of raw bytes.
  friend void PrintTo(const OfflineCase& c, std::ostream* os) { *os << c.name; }
};

class TrapOffline : public TrapTest, public ::testing::WithParamInterface<OfflineCase> {};

// Follows one trigger along a timeline measured from its activation: touched at 0 s, touched again
// after 5 s, guard checked on both sides of 10 s, then touched a third time.
TEST_P(TrapOffline, TouchSpringsTheTrapAtOnceAndGuardsTheTriggerTenSeconds) {
  FakeNetwork* net = GetParam().session ? InstallNetwork(false) : nullptr;
  auto& trigger = Get<TrapTrigger>("SawPlate");
  auto& saw = Get<Animator>("Saw");
  log::Capture cap;
  PutPlayer(kSawPlate + Vec3(0.f, 1.5f, 0.f));
  // Stepping one frame at a time and stopping at the log line keeps `activatedAt` within a frame
  // of the real contact. The limit of 60 frames ends the loop if the player never arrives.
  for (int i = 0; i < 60 && !cap.Contains("TrapTrigger OnTriggerEnter"); ++i) Frames(1);
  const float activatedAt = engine->time();
  EXPECT_EQ(cap.Count("TrapTrigger OnTriggerEnter"), 1u);
  EXPECT_EQ(cap.Count("TrapTrigger ActivateTrapTrigger"), 1u);
  EXPECT_TRUE(cap.Contains(kOfflineWarning, log::Level::Warning));
  EXPECT_TRUE(trigger.aktiflesetirmeKoruma);
  // No server to echo it: the trap and its plate play here at once.
  EXPECT_TRUE(saw.enabled());
  EXPECT_EQ(saw.playCount(), 1);
  EXPECT_EQ(saw.currentState(), "Swing");
  EXPECT_TRUE(Get<Animator>("SawPlate").enabled());
  EXPECT_FALSE(Get<Animator>("Crusher").enabled());
  PutPlayer({0.f, 1.f, 0.f});

  // Touched again 5 s later: heard, but the guard holds and the trap is not restarted.
  RunUntil(activatedAt, 5.f);
  // This touch is over by about 5.7 s, well inside the guard time. The enter line is logged again,
  // while the activation count stays at one.
  Touch(kSawPlate);
  EXPECT_EQ(cap.Count("TrapTrigger OnTriggerEnter"), 2u);
  EXPECT_EQ(cap.Count("TrapTrigger ActivateTrapTrigger"), 1u);
  EXPECT_EQ(cap.Count(kOfflineWarning), 1u);
  EXPECT_EQ(saw.playCount(), 1);

  // RunUntil overshoots by at most about one 0.02 s frame, so this check falls near 9.92 s at the
  // latest, still before the guard ends. The next one falls just after 10 s.
  RunUntil(activatedAt, 9.9f);
  EXPECT_TRUE(trigger.aktiflesetirmeKoruma);
  RunUntil(activatedAt, 10.05f);
  EXPECT_FALSE(trigger.aktiflesetirmeKoruma);
  Touch(kSawPlate);
  EXPECT_EQ(cap.Count("TrapTrigger ActivateTrapTrigger"), 2u);
  EXPECT_EQ(cap.Count(kOfflineWarning), 2u);
  EXPECT_EQ(saw.playCount(), 2);
  // With a closed socket nothing may reach the link, not even the activations that played locally.
  // Without a session there is no link to look at.
  if (net) {
    EXPECT_TRUE(net->traps.empty());
  }
}

// The last argument builds the test name from the case name, which must be unique and made of
// letters and digits for GoogleTest to accept it.
INSTANTIATE_TEST_SUITE_P(Paths, TrapOffline,
                         ::testing::Values(OfflineCase{"NoSession", false}, OfflineCase{"SocketClosed", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrapTest, TwoTouchesWithinTenSecondsSendOnceAndEveryAnnouncementRestartsTheTrap) {
  FakeNetwork* net = InstallNetwork(true);
  log::Capture cap;
  Touch(kSawPlate);
  Frames(150);  // 3 s later the same player (or this client's next touch) meets the guard
  Touch(kSawPlate);
  // The second entry comes 182 frames after the first (32 for Touch, 150 waiting), about 3.6 s, so
  // the guard swallows it and one send with list index 0 remains.
  ASSERT_EQ(net->traps, (std::vector<FakeNetwork::TrapSent>{{"Tester", 0}}));
  EXPECT_FALSE(cap.Contains(kOfflineWarning));
  // Sending never moves the trap here: only the server's announcement does.
  auto& saw = Get<Animator>("Saw");
  auto& plate = Get<Animator>("SawPlate");
  EXPECT_FALSE(saw.enabled());

  // The server announces this client's activation, then another player's from their own client.
  TrapManager::i->OnNetworkTrap(0);
  EXPECT_TRUE(saw.enabled());
  EXPECT_TRUE(plate.enabled());
  EXPECT_EQ(saw.currentState(), "Swing");
  EXPECT_EQ(plate.currentState(), "Press");
  EXPECT_EQ(saw.playCount(), 1);
  saw.Play("Swing", 0, 0.6f);  // the trap is mid-swing when the second announcement comes
  // Taken after the manual Play above, which raises the count as well, so the difference shows the
  // announcement alone.
  const int before = saw.playCount();
  TrapManager::i->OnNetworkTrap(0);
  EXPECT_EQ(saw.playCount(), before + 1);
  EXPECT_EQ(saw.currentState(), "Swing");
  EXPECT_EQ(saw.currentLayer(), 0);
  // Exact comparison works because no frame runs between the announcement and this check; one
  // frame would already advance the animation.
  EXPECT_EQ(saw.normalizedTime(), 0.f);
  // Two announcements make two plays. The manual Play in between went to the saw only.
  EXPECT_EQ(plate.playCount(), 2);
  // The other pair is untouched.
  EXPECT_FALSE(Get<Animator>("Crusher").enabled());
  EXPECT_EQ(Get<Animator>("Crusher").playCount(), 0);

  // Another trigger is guarded on its own and sends its own index.
  Touch(kCrusherPlate);
  // The saw plate is still guarded here, some 4 s after its first touch, so a guard shared between
  // triggers would have blocked this send.
  ASSERT_EQ(net->traps.size(), 2u);
  EXPECT_EQ(net->traps[1], (FakeNetwork::TrapSent{"Tester", 1}));

  // Once the first trigger's guard is over it sends again.
  Frames(400);
  // Over 12 s have passed since the first touch, but only about 9.3 s lie between the refused
  // touch and this one. The send therefore also shows that a refused touch does not start the ten
  // seconds again.
  Touch(kSawPlate);
  ASSERT_EQ(net->traps.size(), 3u);
  EXPECT_EQ(net->traps[2], (FakeNetwork::TrapSent{"Tester", 0}));
}

TEST_F(TrapTest, AnAnnouncementOutsideTheListsIsLoggedAndPlaysNothing) {
  // The scene lists two traps, so 0 and 1 are the valid indices: -1 lies below them, 2 is the
  // first past the end and 100 is far outside.
  for (int idx : {-1, 2, 100}) {
    // A new capture for each index keeps an error logged for one from satisfying the check for the
    // next.
    log::Capture cap;
    TrapManager::i->OnNetworkTrap(idx);
    EXPECT_TRUE(cap.Contains("TrapManager OnNetworkTrap", log::Level::Error)) << idx;
  }
  for (const char* name : {"Saw", "SawPlate", "Crusher", "CrusherPlate"}) EXPECT_FALSE(Get<Animator>(name).enabled());
  // A trigger list shorter than the trap list (a designer slip) cannot reach past its end.
  TrapManager::i->ListTrapsTriggers.pop_back();
  log::Capture cap;
  // Index 1 is still valid in the trap list but no longer in the trigger list. The crusher must
  // stay still as well, so both lists have to be checked before either animator plays.
  TrapManager::i->OnNetworkTrap(1);
  EXPECT_TRUE(cap.Contains("TrapManager OnNetworkTrap", log::Level::Error));
  EXPECT_FALSE(Get<Animator>("Crusher").enabled());
}

// ---------------------------------------------------------------- teleporter

struct TeleportCase {
  const char* name;
  bool sendKing;
  bool dieOnLevelComplete;
  // None installs no link, Closed installs one that reports itself disconnected, and Open installs
  // a connected one.
  enum Session { None, Closed, Open } session;
  bool expectSend;
  friend void PrintTo(const TeleportCase& c, std::ostream* os) { *os << c.name; }
};

class TeleporterTest : public LevelObjectsTest, public ::testing::WithParamInterface<TeleportCase> {};

// Every case must move the player and copy the pad's DieOnLevelComplete into GameState. Only the
// report to the server depends on SendKing and the connection.
TEST_P(TeleporterTest, MovesThePlayerAndReportsTheKingOnlyWhenAskedAndOnline) {
  const TeleportCase& tc = GetParam();
  Load("testTeleporter");
  auto& tp = Get<Teleporter>("Pad");
  tp.SendKing = tc.sendKing;
  tp.DieOnLevelComplete = tc.dieOnLevelComplete;
  FakeNetwork* net = tc.session == TeleportCase::None ? nullptr : InstallNetwork(tc.session == TeleportCase::Open);
  auto* run = Install<FakeRun>();
  // Not zero on purpose: the reported time must be measured from the timer start, and the 0.1 s
  // offset is larger than the tolerance used below, so plain engine time would fail.
  run->timerStart = 0.1f;
  RunLink::i = run;
  GameState::ServerScore = 420;
  // Dropped from 2 m, the player lands on the pad about 0.6 s in.
  SpawnPlayer({0.f, 3.f, 0.f});
  const Vec3 target = Obj("Target").transform().position();
  log::Capture cap;
  float landedAt = -1.f;
  // -1 marks "not landed yet". The loop ends in the frame of the contact, or after 100 frames (2
  // s) without one.
  for (int i = 0; i < 100 && landedAt < 0.f; ++i) {
    Frames(1);
    if (cap.Contains("Teleporter OnCollisionEnter")) landedAt = engine->time();
  }
  // Rejects both the -1 of a player who never landed and a contact that came too early to be the
  // end of the fall.
  ASSERT_GT(landedAt, 0.4f);
  EXPECT_TRUE(cap.Contains("Teleporter OnCollisionEnter", log::Level::Warning));
  EXPECT_LT(glm::distance(player->transform().position(), target), 1e-3f);
  EXPECT_NEAR(player->transform().yaw(), 90.f, 1e-3f);
  // The fall speed must be gone on arrival; otherwise the player would carry it on at the target.
  EXPECT_EQ(player->GetComponent<Rigidbody>()->velocity(), Vec3(0.f));
  EXPECT_EQ(GameState::DieOnLevelComplete, tc.dieOnLevelComplete);
  EXPECT_EQ(cap.Contains("Teleporter SendKing", log::Level::Warning), tc.expectSend);
  if (tc.expectSend) {
    ASSERT_EQ(net->completes.size(), 1u);
    EXPECT_EQ(net->completes[0].nick, "Tester");
    EXPECT_EQ(net->completes[0].score, 420);
    // A landing seen at 0.64 s should be reported as about 0.54 s. `landedAt` is read after the
    // frame has finished, so the two may differ by one frame.
    EXPECT_NEAR(net->completes[0].time, landedAt - 0.1f, kDt + 1e-4f);
  } else if (net) {
    EXPECT_TRUE(net->completes.empty());
  }
  // The player stays at the target (on the landing block) and is not sent again.
  Frames(20);
  // Looser than the check at the moment of arrival, as the player has had 20 frames to settle on
  // the block.
  EXPECT_LT(glm::distance(player->transform().position(), target), 0.1f);
  if (net) {
    EXPECT_LE(net->completes.size(), 1u);
  }
}

// PlainOnline has the connection without the flag, and KingSocketClosed and KingNoSession have the
// flag without a connection. KingOnline alone has both and expects a report.
INSTANTIATE_TEST_SUITE_P(
    Flags, TeleporterTest,
    ::testing::Values(TeleportCase{"PlainOnline", false, false, TeleportCase::Open, false},
                      TeleportCase{"KingOnline", true, false, TeleportCase::Open, true},
                      TeleportCase{"KingSocketClosed", true, false, TeleportCase::Closed, false},
                      TeleportCase{"KingNoSession", true, false, TeleportCase::None, false},
                      TeleportCase{"DieOnLevelCompleteOffline", false, true, TeleportCase::None, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LevelObjectsTest, TeleporterLogsEveryContactButMovesOnlyThePlayer) {
  Load("testTeleporter");
  GameObject* crate = engine->CreateObject("Crate");
  crate->transform().SetPosition({0.f, 1.f, 0.f});
  crate->AddComponent<BoxCollider>()->size = Vec3(0.5f);
  crate->AddComponent<Rigidbody>();
  log::Capture cap;
  Frames(40);
  EXPECT_TRUE(cap.Contains("Teleporter OnCollisionEnter", log::Level::Warning));
  // A cube of edge 0.5 resting on the pad has its centre at y 0.25. Finding it there, still at x
  // and z 0, shows that the contact was logged but the crate was not moved.
  EXPECT_LT(glm::distance(crate->transform().position(), Vec3(0.f, 0.25f, 0.f)), 0.05f);
}

// ---------------------------------------------------------------- portals

class PortalTest : public LevelObjectsTest {
 protected:
  void SetUp() override {
    LevelObjectsTest::SetUp();
    Load("testPortals");
    SpawnPlayer({0.f, 1.f, 0.f});
    run = Install<FakeRun>();
    RunLink::i = run;
    remote = Install<FakeRemotePlayers>();
    RemotePlayersLink::i = remote;
    // Any value other than -1 would do; it makes the change to -1 on passing the portal visible.
    GameState::mapIdx = 3;
    Frames(2);
    pm = &Get<PortalManager>("PortalManager");
  }
  // Lets a test call the portal handler directly, without waiting for the player to fall into the
  // trigger.
  Collider* PlayerCollider() { return player->GetComponent<CapsuleCollider>(); }
  FakeRun* run = nullptr;
  FakeRemotePlayers* remote = nullptr;
  PortalManager* pm = nullptr;
};

TEST_F(PortalTest, RegistersAsThePortalManager) { EXPECT_EQ(GameState::portalManager.get(), pm); }

// One exit with its map: going through `testPortal` must leave `shownMap` active and `hiddenMap`
// inactive.
struct PortalCase {
  int testPortal;
  const char* exit;
  const char* shownMap;
  const char* hiddenMap;
  friend void PrintTo(const PortalCase& c, std::ostream* os) { *os << c.exit; }
};

class PortalEnter : public PortalTest, public ::testing::WithParamInterface<PortalCase> {};

TEST_P(PortalEnter, ThrowsThePlayerOutOfTheExitAndShowsOnlyThatExitsMap) {
  const PortalCase& pc = GetParam();
  pm->TestPortal = pc.testPortal;
  log::Capture cap;
  PutPlayer({0.f, 2.5f, 10.f});  // dropping through the portal
  for (int i = 0; i < 60 && !cap.Contains("Player portal girdi"); ++i) Frames(1);
  EXPECT_EQ(cap.Count("Player portal girdi"), 1u);
  EXPECT_TRUE(cap.Contains("slow mo basla"));
  const Transform& exit = Obj(pc.exit).transform();
  EXPECT_LT(glm::distance(player->transform().position(), exit.position()), 1e-3f);
  EXPECT_NEAR(player->transform().yaw(), exit.yaw(), 1e-3f);
  // The exit speed is 15 along the exit's forward axis, whatever speed the player fell in with.
  EXPECT_LT(glm::distance(player->GetComponent<Rigidbody>()->velocity(), exit.forward() * 15.f), 1e-3f);
  EXPECT_EQ(pm->playerCollided.get(), &player->gameObject());
  EXPECT_TRUE(Shown(pc.shownMap));
  EXPECT_FALSE(Shown(pc.hiddenMap));
  EXPECT_EQ(GameState::mapIdx, -1);
  EXPECT_EQ(remote->mapChanges, 1);
  // Comparing the whole vector fixes the number and order of the calls: 0 first, then -1.
  EXPECT_EQ(run->surfSkies, (std::vector<int>{0, -1}));
  // Only "below 1" is checked, because the recovery may already have begun within the frame that
  // ran. The exact starting value is tested where the handler is called directly.
  EXPECT_LT(engine->timeScale(), 1.f);
}

INSTANTIATE_TEST_SUITE_P(Exits, PortalEnter,
                         ::testing::Values(PortalCase{0, "ExitA", "MapA", "MapB"},
                                           PortalCase{1, "ExitB", "MapB", "MapA"}),
                         [](const auto& info) { return std::string(info.param.exit); });

// `testPortal` pins the exit only when it lies from 0 to `exits` - 1; otherwise each exit must
// turn up sooner or later.
struct ExitChoiceCase {
  const char* name;
  int exits;
  int testPortal;
  std::set<int> expected;  // the exits seen over many portals
  friend void PrintTo(const ExitChoiceCase& c, std::ostream* os) { *os << c.name; }
};

class PortalExitChoice : public PortalTest, public ::testing::WithParamInterface<ExitChoiceCase> {};

TEST_P(PortalExitChoice, TestPortalPinsTheExitOnlyWhenItIsAValidIndex) {
  const ExitChoiceCase& c = GetParam();
  // Both lists are rebuilt together because they run in parallel: entry e of PortalHarita names
  // the map for exit e.
  pm->PortalCikis.clear();
  pm->PortalHarita.clear();
  for (int e = 0; e < c.exits; ++e) {
    GameObject* go = engine->CreateObject("Exit" + std::to_string(e));
    // Exits stand 10 m apart along x, so the player's position tells which one was used.
    go->transform().SetPosition({10.f * e, 3.f, 40.f});
    pm->PortalCikis.push_back(go);
    pm->PortalHarita.push_back(e % 2 ? "MapB" : "MapA");
  }
  pm->TestPortal = c.testPortal;
  std::set<int> seen;
  // With five equally likely exits, the chance that one stays unseen in 200 draws is about 5 *
  // 0.8^200, practically zero.
  for (int k = 0; k < 200; ++k) seen.insert(pm->CikisSec());
  // Comparing sets works both ways: an exit that never came up fails, and so does an index outside
  // the list.
  EXPECT_EQ(seen, c.expected);
  // The whole portal sequence uses the same choice.
  if (c.expected.size() == 1) {
    // Possible only where a single exit can result, as a random one could not be predicted. Pinned
    // to 2, the player must stand at (20, 3, 40).
    const int e = *c.expected.begin();
    pm->Olay_PortalGirildi(nullptr, PlayerCollider());
    EXPECT_EQ(player->transform().position(), Vec3(10.f * e, 3.f, 40.f));
  }
}

// The edges are covered: 2 with two exits and 5 with five are each one past the last index, 0 is
// valid for a single exit, and -1 means no pin.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortalExitChoice,
    ::testing::Values(ExitChoiceCase{"FiveExitsPinnedTo2", 5, 2, {2}},
                      ExitChoiceCase{"TwoExitsIgnore2", 2, 2, {0, 1}},
                      ExitChoiceCase{"FiveExitsIgnore5", 5, 5, {0, 1, 2, 3, 4}},
                      ExitChoiceCase{"FiveExitsUnpinned", 5, -1, {0, 1, 2, 3, 4}},
                      ExitChoiceCase{"OneExitPinnedTo0", 1, 0, {0}}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnknownMapCase {
  const char* name;
  std::vector<std::string> haritalar;
  friend void PrintTo(const UnknownMapCase& c, std::ostream* os) { *os << c.name; }
};

class PortalUnknownMap : public PortalTest, public ::testing::WithParamInterface<UnknownMapCase> {};

// The map lookup fails in three ways, yet the passage itself must finish: an error is logged, both
// maps stay visible, the player is moved and slow motion starts.
TEST_P(PortalUnknownMap, AnExitWithoutAKnownMapLogsAndHidesNothing) {
  pm->PortalHarita = GetParam().haritalar;
  pm->TestPortal = 1;
  log::Capture cap;
  pm->Olay_PortalGirildi(nullptr, PlayerCollider());
  EXPECT_TRUE(cap.Contains("not in SurfHaritalar", log::Level::Error));
  EXPECT_TRUE(Shown("MapA"));
  EXPECT_TRUE(Shown("MapB"));
  // The player still goes through.
  EXPECT_EQ(player->transform().position(), Obj("ExitB").transform().position());
  EXPECT_EQ(engine->timeScale(), PortalManager::kSlowMoBaslangic);
}

// TestPortal is 1, so the second name counts: it is unknown, absent because the list has one
// entry, or differs from "MapB" only in letter case.
INSTANTIATE_TEST_SUITE_P(Names, PortalUnknownMap,
                         ::testing::Values(UnknownMapCase{"NoSuchMap", {"MapA", "MapZ"}},
                                           UnknownMapCase{"NameListTooShort", {"MapA"}},
                                           UnknownMapCase{"CaseDiffers", {"MapA", "mapb"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortalTest, SwitchingBackShowsTheFirstMapAgain) {
  pm->TestPortal = 1;
  // This pass also stores the player in `playerCollided`, which the call without a collider below
  // depends on.
  pm->Olay_PortalGirildi(nullptr, PlayerCollider());
  EXPECT_FALSE(Shown("MapA"));
  EXPECT_TRUE(Shown("MapB"));
  pm->TestPortal = 0;
  pm->Olay_PortalGirildi(nullptr, nullptr);  // no collider: the last object that came through goes again
  // The first pass hid this map, so the second has to switch it on again and not merely hide the
  // other one.
  EXPECT_TRUE(Shown("MapA"));
  EXPECT_FALSE(Shown("MapB"));
  EXPECT_EQ(player->transform().position(), Obj("ExitA").transform().position());
  EXPECT_EQ(remote->mapChanges, 2);
}

TEST_F(PortalTest, OnlyThePlayerSetsThePortalOff) {
  GameObject* crate = engine->CreateObject("Crate");
  crate->transform().SetPosition({0.f, 1.f, 10.f});
  crate->AddComponent<BoxCollider>()->size = Vec3(0.5f);
  crate->AddComponent<Rigidbody>();
  log::Capture cap;
  Frames(5);
  EXPECT_FALSE(cap.Contains("Player portal girdi"));
  EXPECT_EQ(engine->timeScale(), 1.f);
  // Both maps are visible until someone first goes through, so a portal set off by the crate would
  // show up here as a hidden map.
  EXPECT_TRUE(Shown("MapA"));
  EXPECT_TRUE(Shown("MapB"));
}

TEST_F(PortalTest, SlowMotionStartsAtPointThreeWaitsWhilePausedAndRecoversToOne) {
  pm->TestPortal = 0;
  pm->Olay_PortalGirildi(nullptr, PlayerCollider());
  // The handler was called directly and no frame has run since, so the starting value can be
  // compared exactly.
  EXPECT_EQ(engine->timeScale(), 0.3f);
  log::Capture cap;
  GameState::Paused = true;
  // Without the pause, 100 frames would raise the scale clearly above 0.3.
  Frames(100);
  EXPECT_EQ(engine->timeScale(), 0.3f);
  GameState::Paused = false;
  Frames(1);
  // Toward 1 by twice the frame's (slowed) time: 0.3 + 0.7 * 2 * 0.02 * 0.3.
  EXPECT_NEAR(engine->timeScale(), 0.3084f, 1e-5f);
  float last = engine->timeScale();
  int frames = 1;
  // The frame limit ends the loop if the scale stops short of 1; the check after the loop then
  // fails.
  while (engine->timeScale() < 1.f && frames < 2000) {
    Frames(1);
    ++frames;
    const float now = engine->timeScale();
    EXPECT_GT(now, last);
    // Each step is (1 - s) * 0.04 * s, which shrinks near 1 and would only creep toward it. A
    // scale past 0.95 must therefore jump straight to 1: from 0.95 the step is 0.0019, and the
    // resulting 0.9519 may not be seen.
    if (now < 1.f) {
      EXPECT_LE(now, 0.95f);
    }
    last = now;
  }
  EXPECT_EQ(engine->timeScale(), 1.f);
  EXPECT_EQ(cap.Count("slow mo bitti"), 1u);
  // Further frames at full speed must not announce the end of slow motion again.
  Frames(10);
  EXPECT_EQ(cap.Count("slow mo bitti"), 1u);
}

}  // namespace

namespace {

// Every level object is reachable from a scene document by its type name, with its designer fields.
TEST_F(LevelObjectsTest, SceneDocumentsSetEveryDesignerField) {
  // References are written as object names, and the type of the field decides what they become:
  // the object itself for TeleportTarget, its Animator for `anim`, its Trap for `trap`.
  const char* doc = R"({ "objects": [
    { "name": "T", "components": [ { "type": "Teleporter", "TeleportTarget": "T", "DieOnLevelComplete": true, "SendKing": true } ] },
    { "name": "Trap", "components": [ { "type": "Animator" }, { "type": "Trap", "anim": "Trap" } ] },
    { "name": "Plate", "components": [ { "type": "Animator" },
        { "type": "TrapTrigger", "anim": "Plate", "trap": "Trap", "TrapIdx": 4, "aktiflesetirmeKoruma": true } ] },
    { "name": "TM", "components": [ { "type": "TrapManager", "ListTraps": ["Trap"], "ListTrapsTriggers": ["Plate"] } ] },
    { "name": "Maps", "components": [ { "type": "HaritaBilgi", "SurfHaritalar": ["T"] } ] },
    { "name": "PM", "components": [ { "type": "PortalManager", "TestPortal": 3, "gameManagerSurf": "Maps",
        "PortalHarita": ["a", "b"], "PortalCikis": ["T", "PM"], "playerCollided": "T" } ] },
    { "name": "P", "components": [ { "type": "Portal" } ] },
    { "name": "W", "components": [ { "type": "Text" },
        { "type": "WallCountDown", "CountDown": 9, "txtWallCountDown": "W", "anim": "Trap" } ] },
    { "name": "C1", "components": [ { "type": "LevelManagerColumns", "segmentTemplate": "T", "player": "T",
        "lastAdded": [1, 2, 3], "bosluk": [0, 0, 7], "fark": 5 } ] },
    { "name": "C2", "components": [ { "type": "LevelManagerColumnsAdvanced", "bosluk": [0, 0, 9] } ] },
    { "name": "S", "components": [ { "type": "RandomSkybox", "HaritaSkybox": ["s"], "HaritaSkyboxCubemap": ["c"],
        "SkyboxAmbientIntensity": [0.5] } ] },
    { "name": "V", "components": [ { "type": "RotateItems" }, { "type": "Billboard" },
        { "type": "HideThis", "thisTime": 4, "controlStart": false }, { "type": "MeshRenderer" }, { "type": "HideMeshRenderer" } ] }
  ] })";
  ASSERT_NE(engine->scenes().LoadSceneFromJson("fields", doc, LoadSceneMode::Single), nullptr);
  auto& t = Get<Teleporter>("T");
  EXPECT_EQ(t.TeleportTarget.get(), &Obj("T"));
  EXPECT_TRUE(t.DieOnLevelComplete && t.SendKing);
  EXPECT_EQ(Get<Trap>("Trap").anim.get(), &Get<Animator>("Trap"));
  auto& tt = Get<TrapTrigger>("Plate");
  EXPECT_EQ(tt.trap.get(), &Get<Trap>("Trap"));
  EXPECT_EQ(tt.anim.get(), &Get<Animator>("Plate"));
  // No frame runs in this test, so the document's value is still there. In a running scene it
  // gives way to the position in the manager's list, here 0.
  EXPECT_EQ(tt.TrapIdx, 4);
  EXPECT_TRUE(tt.aktiflesetirmeKoruma);
  auto& tm = Get<TrapManager>("TM");
  // ASSERT stops the test on a wrong size, before the indexing below could reach past the end of
  // the list.
  ASSERT_EQ(tm.ListTraps.size(), 1u);
  ASSERT_EQ(tm.ListTrapsTriggers.size(), 1u);
  EXPECT_EQ(tm.ListTrapsTriggers[0].get(), &tt);
  auto& pm = Get<PortalManager>("PM");
  EXPECT_EQ(pm.TestPortal, 3);
  EXPECT_EQ(pm.gameManagerSurf.get(), &Get<HaritaBilgi>("Maps"));
  EXPECT_EQ(pm.PortalHarita, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(pm.PortalCikis.size(), 2u);
  EXPECT_EQ(pm.PortalCikis[1].get(), &Obj("PM"));
  EXPECT_EQ(pm.playerCollided.get(), &Obj("T"));
  EXPECT_NE(Obj("P").GetComponent<Portal>(), nullptr);
  auto& w = Get<WallCountDown>("W");
  EXPECT_EQ(w.CountDown, 9);
  EXPECT_EQ(w.txtWallCountDown.get(), &Get<Text>("W"));
  EXPECT_EQ(w.anim.get(), &Get<Animator>("Trap"));
  auto& c1 = Get<LevelManagerColumns>("C1");
  EXPECT_EQ(c1.segmentTemplate.get(), &Obj("T"));
  EXPECT_EQ(c1.lastAdded, Vec3(1, 2, 3));
  EXPECT_EQ(c1.bosluk, Vec3(0, 0, 7));
  EXPECT_EQ(c1.fark, 5.f);
  EXPECT_EQ(Get<LevelManagerColumnsAdvanced>("C2").bosluk, Vec3(0, 0, 9));
  // Asking for the base type also finds the Advanced component, and both lookups see the same
  // `bosluk`.
  EXPECT_EQ(Get<LevelManagerColumns>("C2").bosluk, Vec3(0, 0, 9));
  auto& s = Get<RandomSkybox>("S");
  EXPECT_EQ(s.HaritaSkybox, std::vector<std::string>{"s"});
  EXPECT_EQ(s.HaritaSkyboxCubemap, std::vector<std::string>{"c"});
  // 0.5 has an exact binary form, so comparing the floats for equality is sound here.
  EXPECT_EQ(s.SkyboxAmbientIntensity, std::vector<float>{0.5f});
  auto& h = Get<HideThis>("V");
  EXPECT_EQ(h.thisTime, 4);
  EXPECT_FALSE(h.controlStart);
  // The document gives these three no fields, so the test checks only that their type names create
  // them.
  EXPECT_NE(Obj("V").GetComponent<RotateItems>(), nullptr);
  EXPECT_NE(Obj("V").GetComponent<Billboard>(), nullptr);
  EXPECT_NE(Obj("V").GetComponent<HideMeshRenderer>(), nullptr);
}

}  // namespace
