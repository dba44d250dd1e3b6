// The shipped map scenes: every scene the game can select loads cleanly, comes in under the level
// shell for its selection with its mode manager registered and the player on that map's start, and
// has a finish where its mode has one. One case per map (each Casual and Surf map of the shared
// scenes is its own case), so a broken map names itself.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>
#include <vector>

#include "../session/session_fixture.h"
#include "app/common/sim.h"
#include "movement/jump_force.h"
#include "movement/level_fizik.h"
#include "movement/level_manager_columns.h"
#include "movement/rigidbody_fps_controller.h"
#include "movement/traps.h"
#include "platform/animation.h"
#include "platform/audio.h"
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

AudioSource* CameraSource(Engine& engine) {
  for (GameObject* go : engine.FindGameObjectsWithTag("MainCamera"))
    if (auto* src = go->GetComponent<AudioSource>()) return src;
  return nullptr;
}

// Under the shell the camera plays the music the map's theme names (the ambience where it names
// none), from the first frame it plays at all. The shell comes in at once, as from the menu (its
// map then comes in a frame later, before the first frame's starts, and a shared scene's mode
// manager puts the player on the chosen map in its own start), or in the background, as when a map
// scene opened on its own or a room join sends the level through it (the map follows a frame after
// the shell). No other music may sound first.
TEST_P(MapsTest, PlaysItsOwnMusicUnderTheShell) {
  const MapCase& c = GetParam();
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "shell loaded in the background" : "shell loaded at once");
    GameState::OyunMode = c.mode;
    c.select();
    NewEngine();
    log::Capture cap;
    if (background)
      engine->scenes().LoadSceneAsync(GameState::GameSceneName);
    else
      ASSERT_TRUE(engine->scenes().LoadScene(GameState::GameSceneName));
    std::string first;  // the first clip heard
    AudioSource* cam = nullptr;
    for (int n = 0; n < 4; ++n) {
      engine->Frame(0.02f);
      if (!cam) cam = CameraSource(*engine);
      if (first.empty() && cam && cam->isPlaying()) first = cam->clip->name;
    }
    ASSERT_NE(cam, nullptr);
    Scene* sc = engine->scenes().GetSceneByName(c.scene);
    ASSERT_NE(sc, nullptr) << Errors(cap);
    GameObject* root = Root(sc, c.root);
    ASSERT_NE(root, nullptr) << c.root;
    const MapTheme* theme = root->GetComponent<MapTheme>();
    const std::string music = theme && !theme->music.empty() ? theme->music : "ambient";
    ASSERT_TRUE(cam->isPlaying());
    EXPECT_EQ(cam->clip->name, music);
    EXPECT_EQ(first, music);
    EXPECT_EQ(Errors(cap), "");
  }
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

namespace vn::testing {
namespace {

// ------------------------------------------------------------------------------- endless maps
//
// An Infinite map runs on for as long as the player keeps hopping: its generator lays copies of the
// map's segment ahead. These cases drive the player along the real course at the map's bunny cap for
// ten minutes of game time and check what a hopper would meet: the generated front never closer than
// the generator's 40 m, and no gap (course end to first copy, copy to copy) wider than 90 % of what a
// hop at the cap reaches.

constexpr float kEndlessSeconds = 600.f;
constexpr float kLeadWanted = LevelManagerColumns::kOndeMesafe;
// Scene positions are written to the centimetre, so a front laid exactly 40 m ahead may read a hair less.
constexpr float kLeadSlack = 0.05f;
// A fault that repeats with every copy is reported this many times at most.
constexpr size_t kFaultsShown = 6;

// A platform as a hopper meets it: its world bounds (its top is max.y).
struct Plate {
  Vec3 min, max;
  Vec3 Top() const { return {(min.x + max.x) / 2.f, max.y, (min.z + max.z) / 2.f}; }
};

Plate PlateOf(const BoxCollider& box) {
  Plate p;
  box.GetBounds(p.min, p.max);
  return p;
}

// What the drive showed.
struct EndlessRun {
  std::vector<std::string> faults;
  float leastLead = 1e9f;   // the nearest the generated front came to the player, metres
  float endZ = 0.f;         // where the authored course ends
  float reachedZ = 0.f;     // where the player was after the drive
  int copies = 0;           // segments the generator laid
  float cap = 0.f;          // the map's bunny cap, the drive's speed
};

// How far a hop at `speed` carries onto a landing `drop` metres lower (0 when it cannot get up there).
float HopReach(float speed, float rise, float g, float drop) {
  const float disc = rise * rise + 2.f * g * drop;
  return disc < 0.f ? 0.f : speed * (rise + std::sqrt(disc)) / g;
}

class EndlessMapsTest : public MapsTest {
 protected:
  // Loads the case's map under the level shell; `spoil` may break the loaded scene before the drive.
  // Stops at the first fault when `firstFault`.
  EndlessRun Drive(const std::function<void(Scene&, float hop)>& spoil = {}, bool firstFault = false) {
    const MapCase& c = GetParam();
    EndlessRun run;
    GameState::OyunMode = c.mode;
    c.select();
    NewEngine();
    log::Capture cap;
    if (!engine->scenes().LoadScene(GameState::GameSceneName)) {
      run.faults.push_back("the shell did not load: " + Errors(cap));
      return run;
    }
    engine->Run(4, 0.02f);
    Scene* sc = engine->scenes().GetSceneByName(c.scene);
    RigidbodyFirstPersonController* player = GameState::playerRigidBody.get();
    GameObject* root = sc ? Root(sc, c.root) : nullptr;
    LevelFizikConfig* cfg = nullptr;
    LevelManagerColumns* generator = nullptr;
    if (sc)
      for (auto& go : sc->objects()) {
        if (auto* f = go->GetComponent<LevelFizikConfig>()) cfg = f;
        if (auto* g = go->GetComponent<LevelManagerColumns>()) generator = g;
      }
    if (!sc || !player || !root || !cfg || !generator || !generator->segmentTemplate) {
      run.faults.push_back("the map lacks its scene, player, root, physics or generator: " + Errors(cap));
      return run;
    }
    const float bunny = cfg->BunnyMaxHiz, g = cfg->Gravity;
    run.cap = bunny;
    const float rise = cfg->JumpForce / player->m_RigidBody->mass;
    if (spoil) spoil(*sc, HopReach(bunny, rise, g, 0.f));
    const GameObject* segment = generator->segmentTemplate.get();

    // The authored course in play order: the platforms of the root's group tagged "kutular".
    std::vector<Plate> path;
    for (Transform* t : root->transform().children())
      if (t->gameObject().tag == "kutular")
        for (Transform* p : t->children())
          if (auto* box = p->gameObject().GetComponent<BoxCollider>(); box && !box->isTrigger) path.push_back(PlateOf(*box));
    if (path.empty()) {
      run.faults.push_back("no platforms in the course");
      return run;
    }
    run.endZ = path.back().max.z;
    float front = run.endZ;
    Plate last = path.back();

    // Copies of the segment as the generator lays them, each one's platforms in the order met.
    std::unordered_set<const GameObject*> seen;
    size_t objectCount = 0;
    auto collect = [&] {
      if (sc->objects().size() == objectCount) return;
      objectCount = sc->objects().size();
      for (GameObject* go : sc->GetRootGameObjects()) {
        if (go == segment || go->name != segment->name || !go->activeInHierarchy() || !seen.insert(go).second) continue;
        ++run.copies;
        std::vector<Plate> plates;
        for (Transform* t : go->transform().children())
          if (auto* box = t->gameObject().GetComponent<BoxCollider>()) plates.push_back(PlateOf(*box));
        std::sort(plates.begin(), plates.end(), [](const Plate& a, const Plate& b) { return a.min.z < b.min.z; });
        for (const Plate& p : plates) {
          const float along = std::max(0.f, p.min.z - last.max.z);
          const float side = std::max(0.f, std::max(last.min.x, p.min.x) - std::min(last.max.x, p.max.x));
          const float gap = std::hypot(along, side), drop = last.max.y - p.max.y;
          const float reach = HopReach(bunny, rise, g, drop);
          if (gap > 0.9f * reach && run.faults.size() < kFaultsShown)
            run.faults.push_back(fmt::format("a gap of {:.2f} m at z {:.1f} (copy {}) is beyond 90 % of the hop reach at "
                                             "the cap ({:.2f} m)", gap, p.min.z, run.copies, reach));
          front = std::max(front, p.max.z);
          path.push_back(p);
          last = p;
        }
      }
    };

    // The drive: along the line through the platforms' tops, at the cap, held just over them.
    Transform& body = player->transform();
    const float step = engine->fixedDeltaTime();
    const int frames = static_cast<int>(kEndlessSeconds / step);
    size_t leg = 0;   // heading from path[leg] to path[leg + 1]
    float into = 0.f;  // metres along that leg
    Vec3 at = path.front().Top();
    for (int f = 0; f < frames && !(firstFault && !run.faults.empty()); ++f) {
      collect();
      float left = bunny * step;
      while (leg + 1 < path.size()) {
        const Vec3 a = path[leg].Top(), b = path[leg + 1].Top();
        const float len = std::hypot(b.x - a.x, b.z - a.z);
        if (into + left < len) {
          into += left;
          const float t = into / len;
          at = Vec3(a.x + (b.x - a.x) * t, std::max(a.y, b.y), a.z + (b.z - a.z) * t);
          break;
        }
        left -= len - into;
        into = 0.f;
        ++leg;
        at = b;
      }
      if (leg + 1 >= path.size()) {
        run.faults.push_back(fmt::format("the course ran out at z {:.1f} after {:.0f} s", at.z, f * step));
        break;
      }
      body.SetPosition(Vec3(at.x, at.y + 1.2f, at.z));
      player->m_RigidBody->SetVelocity(Vec3(0.f));
      engine->Run(1, step);
      const Vec3 now = body.position();
      if (std::hypot(now.x - at.x, now.z - at.z) > 2.f) {
        run.faults.push_back(fmt::format("the player was taken off the course at z {:.1f} (to {:.1f}, {:.1f}, {:.1f})", at.z,
                                         now.x, now.y, now.z));
        break;
      }
      collect();
      if (front - now.z < run.leastLead) run.leastLead = front - now.z;
      if (front - now.z < kLeadWanted - kLeadSlack && std::find_if(run.faults.begin(), run.faults.end(), [](const std::string& s) {
                                            return s.rfind("the front", 0) == 0;
                                          }) == run.faults.end())
        run.faults.push_back(fmt::format("the front is only {:.1f} m ahead of the player at z {:.1f}", front - now.z, now.z));
    }
    run.reachedZ = body.position().z;
    // Whoever misses a hop that far on still falls onto the map's death floor.
    bool floor = false;
    for (Transform* t : root->transform().children())
      if (t->gameObject().tag == "zemin")
        if (auto* box = t->gameObject().GetComponent<BoxCollider>()) {
          const Plate p = PlateOf(*box);
          floor |= run.reachedZ >= p.min.z && run.reachedZ <= p.max.z;
        }
    if (!floor) run.faults.push_back(fmt::format("no death floor under the player at z {:.0f}", run.reachedZ));
    const std::string errors = Errors(cap);
    if (!errors.empty()) run.faults.push_back("errors logged: " + errors);
    return run;
  }

  static std::string Faults(const EndlessRun& r) {
    std::string out;
    for (const std::string& f : r.faults) out += f + "\n";
    return out;
  }
};

// The hidden segment the map's generator copies.
GameObject* SegmentOf(Scene& sc) {
  for (auto& go : sc.objects())
    if (auto* g = go->GetComponent<LevelManagerColumns>()) return g->segmentTemplate.get();
  return nullptr;
}

std::vector<MapCase> EndlessCases() {
  std::vector<MapCase> out;
  for (MapCase& c : Cases())
    if (c.mode == OyunMode::Infinite) out.push_back(c);
  return out;
}

TEST_P(EndlessMapsTest, KeepsTheCourseGoingForTenMinutesAtTheCap) {
  const EndlessRun run = Drive();
  EXPECT_EQ(Faults(run), "");
  EXPECT_GE(run.leastLead, kLeadWanted - kLeadSlack);
  EXPECT_GT(run.copies, 0);
  // Ten minutes at the cap, less the authored course: the drive went the whole way.
  EXPECT_GT(run.reachedZ - run.endZ, 0.9f * kEndlessSeconds * run.cap - 400.f);
}

// The drive finds a map that breaks: a segment whose gaps a hop at the cap cannot clear, a first copy
// too far past the course's end, and no generator at all.
TEST_P(EndlessMapsTest, FindsAGapTheCapCannotClearAndAFrontThatStalls) {
  const struct {
    const char* what;
    const char* fault;  // the start of the fault it must report
    std::function<void(Scene&, float)> spoil;
  } cases[] = {
      {"the segment's last platform a hop further on", "a gap of",
       [](Scene& sc, float hop) {
         Transform* lastPlate = SegmentOf(sc)->transform().children().back();
         lastPlate->SetLocalPosition(lastPlate->localPosition() + Vec3(0.f, 0.f, hop));
       }},
      {"every copy a hop further from the course", "a gap of",
       [](Scene& sc, float hop) {
         for (Transform* t : SegmentOf(sc)->transform().children()) t->SetLocalPosition(t->localPosition() + Vec3(0.f, 0.f, hop));
       }},
      {"no generator", "the front is only",
       [](Scene& sc, float) {
         for (auto& go : sc.objects())
           if (auto* g = go->GetComponent<LevelManagerColumns>()) g->SetEnabled(false);
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const EndlessRun run = Drive(k.spoil, true);
    ASSERT_FALSE(run.faults.empty());
    EXPECT_EQ(run.faults.front().rfind(k.fault, 0), 0u) << run.faults.front();
  }
}

INSTANTIATE_TEST_SUITE_P(Infinite, EndlessMapsTest, ::testing::ValuesIn(EndlessCases()),
                         [](const ::testing::TestParamInfo<MapCase>& i) { return i.param.label; });

}  // namespace
}  // namespace vn::testing
