// Things that move in maps and what they do to the player: the death runs' traps in the shipped
// scenes (they strike their landing, but only after a player at pace has gone; they kill, throw or
// drop the player who stays), platforms the player rides, and rams that push.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "level_objects_fixture.h"
#include "movement/platform_catcher.h"
#include "movement/traps.h"
#include "platform/animation.h"

using namespace vn;
using namespace vn::testing;

namespace {

// Every death-run scene the map tool writes.
const char* const kDeathRuns[] = {"gameEztrap", "gameArena",    "gameSkyscraper", "gameDanger", "gameSquare",
                                  "gameDontFall", "gameMagma", "gamePool",       "gameSurvival"};

// Counts the player's contacts with death floors, and with which object.
class ZeminWatch : public Component {
 public:
  std::vector<std::string> hits;
  void OnCollisionEnter(const Collision& c) override {
    if (c.gameObject && c.gameObject->CompareTag("zemin")) hits.push_back(c.gameObject->name);
  }
};

class MapTraps : public LevelObjectsTest {
 protected:
  TrapManager& Manager() {
    EXPECT_TRUE(TrapManager::i);
    return *TrapManager::i;
  }
  Trap& TrapAt(int k) { return *Manager().ListTraps[static_cast<size_t>(k)]; }
  // The plate covers its platform's top and sits half a metre over it.
  Transform& Plate(int k) { return Manager().ListTrapsTriggers[static_cast<size_t>(k)]->transform(); }
  float PlateSize(int k) { return Plate(k).gameObject().GetComponent<BoxCollider>()->size.x; }
  Vec3 Top(int k) { return Plate(k).position() - Vec3(0.f, 0.5f, 0.f); }
  // The first trap of the scene whose parts do `effect` and are moved by a clip named `clip`.
  int Find(TrapEffect effect, const char* clip) {
    for (size_t k = 0; k < Manager().ListTraps.size(); ++k) {
      Trap& t = *Manager().ListTraps[k];
      if (t.effect == effect && t.anim && t.anim->FindClip(clip)) return static_cast<int>(k);
    }
    ADD_FAILURE() << "no trap with clip " << clip;
    return 0;
  }
  // Whether some part of a trap is in the space a player on the platform of trap k takes up (from
  // its top to 2.5 m over it), or the platform itself has dropped away.
  bool Struck(int k, float restY) {
    Trap& t = TrapAt(k);
    if (t.anim->transform().position().y < restY - 0.5f) return true;
    const float half = PlateSize(k) / 2.f * 0.9f;
    for (float u : {-1.f, -0.5f, 0.f, 0.5f, 1.f})
      for (float v : {-1.f, -0.5f, 0.f, 0.5f, 1.f}) {
        const Vec3 from = Plate(k).TransformPoint({u * half, 2.7f, v * half});
        RaycastHit hit;
        if (!engine->physics().Raycast(from, {0.f, -1.f, 0.f}, hit, 3.f)) continue;
        GameObject* go = hit.gameObject();
        if (go && go->GetComponent<TrapPart>() && hit.distance < 2.9f) return true;
      }
    return false;
  }
  void StandOn(int k) {
    PutPlayer(Top(k) + Vec3(0.f, 1.05f, 0.f));
    Frames(15);
  }
  // Loads a death run and puts a player standing on its first trap of `effect` played by `clip`.
  int StandOnTrap(const char* scene, TrapEffect effect, const char* clip) {
    Load(scene);
    Frames(2);  // the traps start
    SpawnPlayer({0.f, 5.f, 0.f});
    const int k = Find(effect, clip);
    StandOn(k);
    return k;
  }
};

// ---------------------------------------------------------------- the shipped death runs

class DeathRun : public MapTraps, public ::testing::WithParamInterface<const char*> {};

TEST_P(DeathRun, EveryTrapStrikesItsLandingOnlyAfterAPlayerAtPaceHasGoneAndThenClears) {
  Load(GetParam());
  Frames(2);
  const size_t n = Manager().ListTraps.size();
  ASSERT_GE(n, 2u);
  ASSERT_EQ(Manager().ListTrapsTriggers.size(), n);
  for (size_t k = 0; k < n; ++k) {
    const int idx = static_cast<int>(k);
    Trap& t = TrapAt(idx);
    ASSERT_TRUE(t.anim) << k;
    // Red parts kill, the others do not.
    bool anyPart = false;
    std::vector<Transform*> stack{&t.anim->transform()};
    while (!stack.empty()) {
      Transform* tr = stack.back();
      stack.pop_back();
      for (Transform* ch : tr->children()) stack.push_back(ch);
      if (!tr->gameObject().GetComponent<TrapPart>()) continue;
      anyPart = true;
      EXPECT_EQ(tr->gameObject().CompareTag("zemin"), t.effect == TrapEffect::Kill) << tr->gameObject().name;
    }
    EXPECT_TRUE(anyPart) << GetParam() << " trap " << k << " has no solid part";

    const float restY = t.anim->transform().position().y;
    const Vec3 restPos = t.anim->transform().position();
    EXPECT_FALSE(Struck(idx, restY)) << GetParam() << " trap " << k << " stands in its landing at rest";
    Manager().OnNetworkTrap(idx);
    float first = -1.f;
    int steps = 0;
    for (; steps < 400 && !t.anim->IsFinished(0); ++steps) {
      Frames(1);
      if (first < 0.f && Struck(idx, restY)) first = static_cast<float>(steps + 1) * kDt;
    }
    EXPECT_LT(steps, 400) << "the clip never ends (started over?)";
    // A player who lands on the plate and hops on within 0.6 s is never met.
    EXPECT_GT(first, 0.6f) << GetParam() << " trap " << k << " (" << t.anim->controller << ")";
    Frames(2);
    EXPECT_FALSE(Struck(idx, restY)) << GetParam() << " trap " << k << " does not clear its landing";
    EXPECT_NEAR(glm::distance(t.anim->transform().position(), restPos), 0.f, 1e-3f) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Maps, DeathRun, ::testing::ValuesIn(kDeathRuns),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(MapTraps, ASweepingBladeKillsThePlayerWhoStaysOnItsLanding) {
  const int k = StandOnTrap("gameDanger", TrapEffect::Kill, "Swing");
  auto* watch = player->gameObject().AddComponent<ZeminWatch>();
  ASSERT_TRUE(watch->hits.empty());
  Manager().OnNetworkTrap(k);
  for (int i = 0; i < 100 && watch->hits.empty(); ++i) Frames(1);
  ASSERT_FALSE(watch->hits.empty()) << "the blade passed through the player";
  EXPECT_NE(watch->hits.front().find("Blade"), std::string::npos) << watch->hits.front();
}

TEST_F(MapTraps, APistonThrowsThePlayerOffItsPlatformTheWayItPunches) {
  const int k = StandOnTrap("gamePool", TrapEffect::Push, "Punch");
  const Vec3 top = Top(k);
  log::Capture cap;
  Manager().OnNetworkTrap(k);
  int frames = 0;
  for (; frames < 75 && !cap.Contains("throws"); ++frames) Frames(1);
  EXPECT_GT(frames * kDt, 0.6f) << "struck before a player at pace has gone";
  ASSERT_TRUE(cap.Contains("throws")) << "the ram never met the player";
  Frames(1);
  // Thrown: fast across the lane and upward, not merely shoved along the floor.
  const Vec3 v = player->GetComponent<Rigidbody>()->velocity();
  EXPECT_GT(std::hypot(v.x, v.z), 10.f);
  EXPECT_GT(v.y, 1.f);
  Frames(25);
  Vec3 flat = player->transform().position() - top;
  flat.y = 0.f;
  EXPECT_GT(glm::length(flat), PlateSize(k) / 2.f + 0.5f) << "still on the platform";
  // The ram rests on the platform's right and punches toward its left.
  EXPECT_LT(glm::dot(flat, Plate(k).right()), 0.f);
}

TEST_F(MapTraps, AFloorThatDropsTakesThePlayerWhoStaysDownWithIt) {
  const int k = StandOnTrap("gameDontFall", TrapEffect::Solid, "Drop");
  const Vec3 top = Top(k);
  ASSERT_NEAR(player->transform().position().y, top.y + 1.f, 0.1f);
  // No session: landing on the plate sprang the trap here already.
  EXPECT_TRUE(TrapAt(k).anim->enabled());
  EXPECT_EQ(TrapAt(k).anim->playCount(), 1);
  Manager().OnNetworkTrap(k);
  Frames(55);  // still shaking: the player is still up there
  EXPECT_NEAR(player->transform().position().y, top.y + 1.f, 0.2f);
  Frames(100);  // it falls away from under the player, who falls after it
  EXPECT_LT(player->transform().position().y, top.y - 10.f);
}

TEST_F(MapTraps, OnlineATouchedPlateAsksTheServerAndTheTrapMovesOnlyOnTheEcho) {
  Load("gameArena");
  Frames(2);  // the traps start
  SpawnPlayer({0.f, 5.f, 0.f});
  FakeNetwork* net = InstallNetwork(true);
  const int k = Find(TrapEffect::Kill, "Swing");
  Transform* arm = TrapAt(k).transform().Find("Arm");
  ASSERT_NE(arm, nullptr);
  const Quat rest = arm->localRotation();
  PutPlayer(Top(k) + Vec3(0.f, 1.5f, 0.f));
  Frames(20);
  ASSERT_EQ(net->traps, (std::vector<FakeNetwork::TrapSent>{{"Tester", k}}));
  PutPlayer(Top(0) + Vec3(0.f, 40.f, 0.f));  // out of the blade's way
  Frames(60);
  EXPECT_EQ(arm->localRotation(), rest) << "sending alone moves nothing";
  Manager().OnNetworkTrap(k);
  Frames(60);
  EXPECT_NE(arm->localRotation(), rest);
}

// ---------------------------------------------------------------- riding and pushing

TEST_F(LevelObjectsTest, APlayerStandingOnAnAnimatedPlatformRidesIt) {
  Load("testAnimatedPlatform");
  SpawnPlayer({0.f, 4.6f, 0.f});
  Frames(20);
  Transform& lift = Obj("Lift").transform();
  ASSERT_EQ(player->transform().parent(), &Obj("LiftCatcher").transform()) << "the catcher took the player";
  const Vec3 offset = player->transform().position() - lift.position();
  const float startX = lift.position().x;
  Frames(100);  // 2 s: the lift glides 4 m
  EXPECT_GT(lift.position().x, startX + 3.5f);
  const Vec3 now = player->transform().position() - lift.position();
  EXPECT_NEAR(now.x, offset.x, 0.1f);
  EXPECT_NEAR(now.z, offset.z, 0.1f);
  EXPECT_NEAR(now.y, offset.y, 0.1f) << "still standing on it";
  Frames(100);  // and back again, ping-pong
  EXPECT_NEAR(player->transform().position().x - lift.position().x, offset.x, 0.1f);
}

TEST_F(LevelObjectsTest, ARamSweepingIntoThePlayerPushesItAheadInsteadOfPassingThrough) {
  Load("testAnimatedPlatform");
  SpawnPlayer({24.f, 1.f, 0.f});
  Frames(20);
  ASSERT_NEAR(player->transform().position().x, 24.f, 0.05f);
  Animator& ram = Get<Animator>("Ram");
  ram.SetEnabled(true);
  // The ram is 1 x 2 x 3 m, the player's capsule 1 m across: their centres closer than that overlap.
  int inside = 0;
  for (int i = 0; i < 60; ++i) {
    Frames(1);
    const Vec3 d = player->transform().position() - Obj("Ram").transform().position();
    if (std::fabs(d.x) < 0.5f + 0.45f && std::fabs(d.z) < 1.5f + 0.45f) ++inside;
  }
  EXPECT_NEAR(Obj("Ram").transform().position().x, 28.f, 1e-3f);
  EXPECT_EQ(inside, 0) << "the ram went into the player";
  // Knocked out of the way it stood in.
  const Vec3 p = player->transform().position();
  EXPECT_GT(std::hypot(p.x - 24.f, p.z), 1.f);
}

}  // namespace
