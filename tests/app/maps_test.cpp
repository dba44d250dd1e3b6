// The shipped map scenes: every scene the game can select loads cleanly, comes in under the level
// shell for its selection with its mode manager registered and the player on that map's start, and
// has a finish where its mode has one. One case per map (each Casual and Surf map of the shared
// scenes is its own case), so a broken map names itself.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../session/session_fixture.h"
#include "app/common/sim.h"
#include "movement/jump_force.h"
#include "movement/level_fizik.h"
#include "movement/traps.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/render.h"
#include "session/i_game_manager.h"
#include "session/level_sonu.h"
#include "session/score_collision.h"
#include "state/game_state.h"

namespace vn::testing {
namespace {

struct MapCase {
  std::string label;  // test name
  std::string scene;
  std::string root;   // the map's root object in the scene
  OyunMode mode;
  std::function<void()> select;  // writes the selection into GameState
  bool finish;
  bool traps = false;  // a death run: its traps go through a TrapManager
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.label; }

std::vector<MapCase> Cases() {
  std::vector<MapCase> out;
  for (auto& [m, scene] : GameState::ParkourSceneNames) {
    const ParkourMap map = m;
    out.push_back({scene, scene, scene, OyunMode::Parkour, [map] { GameState::ParkourMap = map; }, true,
                   GameState::IsDeathrunMap(map)});
  }
  for (auto& [m, scene] : GameState::InfiniteSceneNames) {
    const InfiniteMap map = m;
    out.push_back({scene, scene, scene, OyunMode::Infinite, [map] { GameState::InfiniteMap = map; }, false});
  }
  for (auto& [m, scene] : GameState::SpeedrunSceneNames) {
    const SpeedrunMap map = m;
    out.push_back({scene, scene, scene, OyunMode::Speedrun, [map] { GameState::SpeedrunMap = map; }, true});
  }
  out.push_back({"Showcase", std::string(GameState::ShowcaseSceneName), "Showcase", OyunMode::Showcase, [] {}, false});
  out.push_back({"Competitive", std::string(GameState::CasualCompetitiveSceneName), "Competitive",
                 OyunMode::Competitive, [] {}, true});
  std::ifstream in(std::string(VELONAUT_SOURCE_DATA_DIR) + "/harita_bilgi.json");
  const auto catalogue = nlohmann::json::parse(in, nullptr, false);
  if (catalogue.is_discarded()) return out;
  int idx = 0;
  for (auto& n : catalogue["Isimler"]) {
    const int i = idx++;
    out.push_back({"Casual" + n.get<std::string>(), std::string(GameState::CasualCompetitiveSceneName),
                   n.get<std::string>(), OyunMode::Casual, [i] { GameState::mapIdx = i; }, true});
  }
  idx = 0;
  for (auto& n : catalogue["IsimlerSurf"]) {
    const int i = idx++;
    out.push_back({"Surf" + n.get<std::string>(), std::string(GameState::SurfSceneName), n.get<std::string>(),
                   OyunMode::Surf, [i] { GameState::mapIdx = i; }, true});
  }
  return out;
}

// The run controller reports its retired per-map Surf sky step at error level on every Surf start;
// that line is the controller's, not a fault of the map.
std::string Errors(const log::Capture& cap) {
  std::string out;
  for (auto& e : cap.Entries())
    if (e.level >= log::Level::Error && e.text != "SurfSkyboxAyarla iptal edildi") out += e.text + "\n";
  return out;
}

class MapsTest : public SessionTest, public ::testing::WithParamInterface<MapCase> {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    sim::RegisterGameComponents();
    saved = {GameState::OyunMode, GameState::ParkourMap, GameState::InfiniteMap, GameState::SpeedrunMap,
             GameState::mapIdx, GameState::randomMap};
    GameState::randomMap = false;
    GameState::b_levelTamamlandi = false;
    GameState::gameStarted = false;
    LevelFizik::MaxHizYDisabled = false;
  }
  void TearDown() override {
    engine.reset();
    GameState::GameManager = nullptr;
    GameState::OyunMode = saved.mode;
    GameState::ParkourMap = saved.parkour;
    GameState::InfiniteMap = saved.infinite;
    GameState::SpeedrunMap = saved.speedrun;
    GameState::mapIdx = saved.idx;
    GameState::randomMap = saved.random;
    GameState::b_levelTamamlandi = false;
    GameState::gameStarted = false;
    LevelFizik::MaxHizYDisabled = false;
    SessionTest::TearDown();
  }
  void NewEngine() {
    engine.reset();
    engine = std::make_unique<Engine>(EngineConfig{.scenesDir = std::string(VELONAUT_SOURCE_DATA_DIR) + "/scenes"});
  }
  // Loads the level shell for the selection in GameState and lets it bring the map's scene in on
  // top; that scene, or null (the log says why).
  Scene* UnderShell(const MapCase& c) {
    if (!engine->scenes().LoadScene(GameState::GameSceneName)) return nullptr;
    engine->Run(4, 0.02f);
    return engine->scenes().GetSceneByName(c.scene);
  }
  GameObject* Root(Scene* sc, const std::string& name) {
    for (GameObject* go : sc->GetRootGameObjects())
      if (go->name == name) return go;
    return nullptr;
  }

  struct Saved {
    OyunMode mode;
    ParkourMap parkour;
    InfiniteMap infinite;
    SpeedrunMap speedrun;
    int idx;
    bool random;
  } saved{};
  std::unique_ptr<Engine> engine;
};

TEST_P(MapsTest, LoadsAloneWithoutErrorsAndHasItsParts) {
  const MapCase& c = GetParam();
  NewEngine();
  log::Capture cap;
  Scene* sc = engine->scenes().LoadScene(c.scene);
  ASSERT_NE(sc, nullptr) << Errors(cap);
  EXPECT_EQ(Errors(cap), "");
  GameObject* root = Root(sc, c.root);
  ASSERT_NE(root, nullptr) << c.root;
  EXPECT_NE(root->GetComponentInChildren<ScoreCollision>(true), nullptr) << "no scoring surface";
  bool deathFloor = false;
  for (Transform* t : root->transform().children())
    if (t->gameObject().tag == "zemin") deathFloor = true;
  EXPECT_TRUE(deathFloor) << "no death floor under " << c.root;
  EXPECT_EQ(root->GetComponentInChildren<LevelSonu>(true) != nullptr, c.finish) << "finish";
  if (c.mode == OyunMode::Surf) {
    bool slope = false;
    for (auto& go : sc->objects())
      if (go->tag == "surfslide" && go->GetComponent<ConvexCollider>() && go->transform().IsChildOf(root->transform()))
        slope = true;
    EXPECT_TRUE(slope) << "no surf ramp";
  }
  if (c.traps) {
    TrapManager* traps = nullptr;
    for (auto& go : sc->objects())
      if (auto* t = go->GetComponent<TrapManager>()) traps = t;
    ASSERT_NE(traps, nullptr) << "death run without a TrapManager";
    ASSERT_FALSE(traps->ListTraps.empty());
    for (auto& t : traps->ListTraps) EXPECT_TRUE(t) << "trap reference left unresolved";
  }
  bool fizik = false;
  for (auto& go : sc->objects())
    if (go->GetComponent<LevelFizik>()) fizik = true;
  EXPECT_TRUE(fizik);
}

// Every map is drawn in a theme of its own, and its platforms (and ramps) read against its sky and
// its death floor: the colours lie well apart.
TEST_P(MapsTest, HasAThemeWhoseSurfacesStandOutFromItsSkyAndDeathFloor) {
  const MapCase& c = GetParam();
  NewEngine();
  Scene* sc = engine->scenes().LoadScene(c.scene);
  ASSERT_NE(sc, nullptr);
  GameObject* root = Root(sc, c.root);
  ASSERT_NE(root, nullptr) << c.root;
  const MapTheme* theme = root->GetComponent<MapTheme>();
  ASSERT_NE(theme, nullptr) << c.root << " has no theme: data/map_themes.json lacks it";
  EXPECT_FALSE(theme->palette.empty());
  const Color* floor = &theme->deathFloor;
  ASSERT_TRUE(MapTheme::IsSet(theme->skyHorizon)) << theme->palette;
  ASSERT_TRUE(MapTheme::IsSet(*floor)) << theme->palette;
  ASSERT_TRUE(MapTheme::IsSet(theme->platform)) << theme->palette;
  auto apart = [](const Color& a, const Color& b) { return std::hypot(a.r - b.r, a.g - b.g, a.b - b.b); };
  const struct {
    const char* what;
    const Color* colour;
  } surfaces[] = {
      {"platform", &theme->platform},
      {"scoring platform", MapTheme::IsSet(theme->scoring) ? &theme->scoring : &theme->platform},
      {"surf ramp", c.mode == OyunMode::Surf || c.scene.rfind("gameSurf", 0) == 0 ? &theme->surfRamp : nullptr},
  };
  for (const auto& s : surfaces) {
    if (!s.colour) continue;
    ASSERT_TRUE(MapTheme::IsSet(*s.colour)) << theme->palette << ": no " << s.what << " colour";
    EXPECT_GE(apart(*s.colour, theme->skyHorizon), 0.25f) << theme->palette << ": " << s.what << " against the horizon";
    EXPECT_GE(apart(*s.colour, *floor), 0.35f) << theme->palette << ": " << s.what << " against the death floor";
  }
}

TEST_P(MapsTest, ComesInUnderTheShellWithItsModeManager) {
  const MapCase& c = GetParam();
  GameState::OyunMode = c.mode;
  c.select();
  ASSERT_EQ(GameState::SelectionSceneName(), c.scene);
  NewEngine();
  log::Capture cap;
  Scene* sc = UnderShell(c);
  ASSERT_NE(sc, nullptr) << Errors(cap);
  ASSERT_TRUE(GameState::GameManager) << Errors(cap);
  EXPECT_EQ(GameState::GameManager->gameObject().scene(), sc);
  EXPECT_EQ(Errors(cap), "");
}

INSTANTIATE_TEST_SUITE_P(All, MapsTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<MapCase>& i) { return i.param.label; });

// Easy Casual widens every platform of a map's group by KolayModeScale along x and z (the parts of
// a platform built of parts, the platform itself otherwise). The course must stay what it was, only
// more forgiving: every solid of the group grows by exactly that factor, no two of them come to
// overlap, wherever a moving one stands on its way, and no widened landing comes to hang over the
// column a jump pad throws the player up.
using CasualEasyTest = MapsTest;

std::vector<MapCase> CasualCases() {
  std::vector<MapCase> out;
  for (const MapCase& c : Cases())
    if (c.mode == OyunMode::Casual) out.push_back(c);
  return out;
}

GameObject* GroupOf(GameObject* root) {
  for (Transform* t : root->transform().children())
    if (t->gameObject().tag == "kutular") return &t->gameObject();
  return nullptr;
}

// A solid box of the group as the player meets it, named by its path below the group.
struct Slab {
  std::string path;
  Vec3 centre{0.f};
  float yaw = 0.f;
  Vec3 half{0.f};            // half sizes along its own axes, scale applied
  std::vector<Vec3> shifts;  // where its animation carries it, from where it stands now
  float launch = 0.f;        // a jump pad: the upward speed it gives
};

void Slabs(const Transform& group, const Transform& t, const std::string& path, std::vector<Slab>& out) {
  for (const Transform* ch : t.children()) {
    const std::string p = path.empty() ? ch->gameObject().name : path + "/" + ch->gameObject().name;
    for (const BoxCollider* box : ch->gameObject().GetComponents<BoxCollider>()) {
      if (box->isTrigger) continue;
      Slab s{p, ch->TransformPoint(box->center), ch->yaw(), glm::abs(ch->lossyScale() * box->size) * 0.5f, {Vec3(0.f)}};
      if (const JumpForce* pad = ch->gameObject().GetComponent<JumpForce>()) s.launch = pad->JumpForcePower;
      // A platform that shuttles (its holder animates its own position) is met at every key.
      for (const Transform* a = ch; a && a != &group; a = a->parent())
        if (const Animator* anim = a->gameObject().GetComponent<Animator>())
          for (const AnimationClip& clip : anim->clips)
            for (const AnimTrack& track : clip.tracks)
              if (track.path.empty() && track.property == AnimProperty::Position && a->parent())
                for (const AnimKey& k : track.keys)
                  s.shifts.push_back(a->parent()->TransformPoint(k.value) - a->position());
      out.push_back(s);
    }
    Slabs(group, *ch, p, out);
  }
}

// Whether two turned boxes share more than a sliver of space (faces that only touch do not).
bool Overlap(const Slab& a, Vec3 sa, const Slab& b, Vec3 sb) {
  constexpr float kSliver = 0.02f;
  const Vec3 ca = a.centre + sa, cb = b.centre + sb;
  if (std::fabs(ca.y - cb.y) >= a.half.y + b.half.y - kSliver) return false;
  auto axes = [](float yaw) {
    const float r = glm::radians(yaw);
    return std::array<Vec3, 2>{Vec3(std::cos(r), 0.f, -std::sin(r)), Vec3(std::sin(r), 0.f, std::cos(r))};
  };
  const auto ax = axes(a.yaw), bx = axes(b.yaw);
  for (const Vec3& n : {ax[0], ax[1], bx[0], bx[1]}) {
    const float ra = a.half.x * std::fabs(glm::dot(ax[0], n)) + a.half.z * std::fabs(glm::dot(ax[1], n));
    const float rb = b.half.x * std::fabs(glm::dot(bx[0], n)) + b.half.z * std::fabs(glm::dot(bx[1], n));
    if (std::fabs(glm::dot(cb - ca, n)) >= ra + rb - kSliver) return false;
  }
  return true;
}

TEST_P(CasualEasyTest, WidensEveryPlatformWithoutOverlapsOrLandingsOverAPad) {
  const MapCase& c = GetParam();
  const OyunSeviye savedSeviye = GameState::OyunSeviye;
  struct Restore {
    OyunSeviye s;
    ~Restore() { GameState::OyunSeviye = s; }
  } restore{savedSeviye};

  // As built: the scene on its own, nothing widened.
  GameState::OyunSeviye = OyunSeviye::Normal;
  NewEngine();
  Scene* alone = engine->scenes().LoadScene(c.scene);
  ASSERT_NE(alone, nullptr);
  GameObject* builtRoot = Root(alone, c.root);
  ASSERT_NE(builtRoot, nullptr) << c.root;
  GameObject* builtGroup = GroupOf(builtRoot);
  ASSERT_NE(builtGroup, nullptr) << c.root << " has no platform group tagged kutular";
  std::vector<Slab> built;
  Slabs(builtGroup->transform(), builtGroup->transform(), "", built);
  std::map<std::string, Vec3> builtHalf;
  for (const Slab& s : built) builtHalf[s.path] = s.half;

  // Played at Easy under the level shell.
  GameState::OyunMode = OyunMode::Casual;
  GameState::OyunSeviye = OyunSeviye::Easy;
  c.select();
  NewEngine();
  log::Capture cap;
  Scene* sc = UnderShell(c);
  ASSERT_NE(sc, nullptr) << Errors(cap);
  ASSERT_TRUE(GameState::GameManager) << Errors(cap);
  GameObject* root = Root(sc, c.root);
  ASSERT_NE(root, nullptr) << c.root;
  GameObject* group = GroupOf(root);
  ASSERT_NE(group, nullptr);
  std::vector<Slab> easy;
  Slabs(group->transform(), group->transform(), "", easy);
  ASSERT_EQ(easy.size(), built.size());
  ASSERT_FALSE(easy.empty());

  const float k = 1.25f;  // the Casual manager's KolayModeScale
  for (const Slab& s : easy) {
    ASSERT_TRUE(builtHalf.count(s.path)) << s.path;
    const Vec3 b = builtHalf[s.path];
    EXPECT_NEAR(s.half.x, b.x * k, 1e-3f) << s.path << " not widened across";
    EXPECT_NEAR(s.half.z, b.z * k, 1e-3f) << s.path << " not widened along";
    EXPECT_NEAR(s.half.y, b.y, 1e-3f) << s.path << " changed in height";
  }
  for (size_t i = 0; i < easy.size(); ++i)
    for (size_t j = i + 1; j < easy.size(); ++j) {
      bool hit = false;
      for (const Vec3& si : easy[i].shifts)
        for (const Vec3& sj : easy[j].shifts) hit = hit || Overlap(easy[i], si, easy[j], sj);
      EXPECT_FALSE(hit) << easy[i].path << " and " << easy[j].path << " overlap once widened";
    }
  // A pad throws the player straight up as high as its launch carries: nothing may hang over that
  // column (the pad and a player's width about it), or the player's head meets its underside.
  constexpr float kReachAround = 1.f;
  const float g = std::fabs(engine->physics().gravity().y);
  ASSERT_GT(g, 0.f);
  for (const Slab& pad : easy) {
    if (pad.launch <= 0.f) continue;
    const float rise = pad.launch * pad.launch / (2.f * g);
    Slab column = pad;
    column.half = Vec3(pad.half.x + kReachAround, rise / 2.f, pad.half.z + kReachAround);
    column.centre.y = pad.centre.y + pad.half.y + rise / 2.f;
    for (const Slab& s : easy) {
      if (&s == &pad) continue;
      bool over = false;
      for (const Vec3& sh : s.shifts) over = over || Overlap(column, Vec3(0.f), s, sh);
      EXPECT_FALSE(over) << s.path << " hangs over the launch of " << pad.path << " once widened";
    }
  }
  EXPECT_EQ(Errors(cap), "");
}

INSTANTIATE_TEST_SUITE_P(Casual, CasualEasyTest, ::testing::ValuesIn(CasualCases()),
                         [](const ::testing::TestParamInfo<MapCase>& i) { return i.param.label; });

}  // namespace
}  // namespace vn::testing
