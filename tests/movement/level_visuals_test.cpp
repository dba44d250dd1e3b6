// Level objects that work on time and looks: the count-down wall, the endless column generators,
// random skies and the small visual helpers.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "level_objects_fixture.h"
#include "movement/level_manager_columns.h"
#include "movement/random_skybox.h"
#include "movement/visual_items.h"
#include "movement/wall_count_down.h"
#include "platform/physics.h"
#include "platform/ui.h"

using namespace vn;
using namespace vn::testing;

namespace {

// Gives 0 for equal rotations and grows to 1 for half a turn; both arguments must be unit
// quaternions. The absolute value is needed because q and -q are the same rotation. The limit of
// 1e-6 used below corresponds to about 0.16 degrees.
float RotationGap(Quat a, Quat b) { return 1.f - std::abs(glm::dot(a, b)); }

// ---------------------------------------------------------------- count-down wall

TEST_F(LevelObjectsTest, CountDownWallCountsThreeTwoOneZeroASecondApartThenOpens) {
  Load("testWallCountDown");
  auto& label = Get<Text>("WallLabel");
  auto& anim = Get<Animator>("Wall");
  Frames(1);
  EXPECT_EQ(label.text, "3");
  // Times are measured from the frame in which the 3 is already showing, so the first change is
  // due one second later.
  const float startedAt = engine->time();
  std::vector<std::pair<std::string, float>> shown;
  bool openedBeforeZero = false;
  // The wall's clip lowers it into the ground: the way along z is shut until the count is over.
  auto wayShut = [&] {
    RaycastHit hit;
    // The name is checked as well as the hit, so some other object behind the lowered wall would
    // not count as the way being shut.
    return engine->physics().Raycast({0.f, 1.f, 0.f}, {0.f, 0.f, 1.f}, hit, 40.f) && hit.gameObject() &&
           hit.gameObject()->name == "Wall";
  };
  EXPECT_TRUE(wayShut());
  float startedMoving = -1.f;
  for (int i = 0; i < 300; ++i) {
    const std::string before = label.text;
    Frames(1);
    if (label.text != before) shown.push_back({label.text, engine->time() - startedAt});
    // The animator has to stay disabled while any number above 0 is shown, since enabling it is
    // what starts the wall moving.
    if (label.text != "0" && anim.enabled()) openedBeforeZero = true;
    // Only the first movement is recorded. The wall rests at height 2, and the small margin keeps
    // rounding from passing for movement.
    if (startedMoving < 0.f && Obj("Wall").transform().position().y < 2.f - 1e-4f)
      startedMoving = engine->time() - startedAt;
  }
  EXPECT_NEAR(startedMoving, 3.f, 2 * kDt + 1e-4f);
  EXPECT_NEAR(Obj("Wall").transform().position().y, -2.5f, 1e-4f);
  EXPECT_FALSE(wayShut());
  // Exactly three changes in the whole run means that no number was skipped and none came after 0.
  ASSERT_EQ(shown.size(), 3u);
  const char* expected[] = {"2", "1", "0"};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(shown[k].first, expected[k]);
    // The 2 is due after 1 s, the 1 after 2 s and the 0 after 3 s, each within about one frame.
    EXPECT_NEAR(shown[k].second, 1.f + k, kDt + 1e-4f) << k;
  }
  EXPECT_FALSE(openedBeforeZero);
  EXPECT_TRUE(anim.enabled());
  // The count stops at 0 (shown for the rest of the 6 s run, never negative).
  EXPECT_EQ(Get<WallCountDown>("Wall").CountDown, 0);
}

// ---------------------------------------------------------------- column generators

class ColumnsTest : public LevelObjectsTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // Loads one scene file for both generators by swapping the component name in the text, so the
  // file on disk stays untouched and both face the same layout.
  void SetUp() override {
    LevelObjectsTest::SetUp();
    std::ifstream in(std::string(VELONAUT_SOURCE_DATA_DIR) + "/scenes/testColumns.json");
    std::stringstream doc;
    doc << in.rdbuf();
    std::string text = doc.str();
    // The quotes are part of the search text so that only the complete name matches. If the scene
    // lacks it, find returns npos and replace throws, which fails the test instead of running the
    // wrong generator.
    const std::string from = "\"LevelManagerColumns\"";
    text.replace(text.find(from), from.size(), std::string("\"") + GetParam() + "\"");
    ASSERT_NE(engine->scenes().LoadSceneFromJson("testColumns", text, LoadSceneMode::Single), nullptr);
    SpawnPlayer({0.f, 1.f, 0.f});
    player->GetComponent<Rigidbody>()->SetKinematic(true);  // no floor here; only z matters
  }
  // Returns positions in the order the engine lists the tagged objects; the tests below compare
  // that order directly with the order of laying.
  std::vector<float> SegmentZ() const {
    std::vector<float> z;
    for (GameObject* go : engine->FindGameObjectsWithTag("column")) z.push_back(go->transform().position().z);
    return z;
  }
};

TEST_P(ColumnsTest, LaysSegmentsEighteenApartFromSixtyEightOneAFrameKeepingFortyAhead) {
  Frames(3);
  // At z = 0 the map's own 50 units are still more than 40 ahead, so nothing is due.
  EXPECT_TRUE(SegmentZ().empty());  // the first 50 units are the map's own

  PutPlayer({0.f, 1.f, 11.f});
  Frames(3);
  // From z = 11 only 39 units are left, which calls for one segment at 50 + 18 = 68. That is 57
  // ahead, so the following frames add none.
  EXPECT_EQ(SegmentZ(), std::vector<float>{68.f});

  // Far ahead of the track: one segment per frame until the front is 40 ahead again.
  PutPlayer({0.f, 1.f, 200.f});
  size_t count = SegmentZ().size();
  // Ten more segments are needed at one per frame; the other twenty frames show that the generator
  // stops when it has caught up.
  for (int i = 0; i < 30; ++i) {
    Frames(1);
    const size_t now = SegmentZ().size();
    EXPECT_LE(now, count + 1) << "frame " << i;
    count = now;
  }
  const std::vector<float> z = SegmentZ();
  ASSERT_EQ(z.size(), 11u);  // 68 ... 248
  for (size_t k = 0; k < z.size(); ++k) EXPECT_EQ(z[k], 68.f + 18.f * k);
  // The front at 248 is 48 ahead of the player. Without the last segment it would be 230, only 30
  // ahead, so that segment was needed and no further one is.
  EXPECT_GE(z.back() - 200.f, 40.f);
  EXPECT_LT(z.back() - 18.f - 200.f, 40.f);
  auto* gen = Obj("Columns").GetComponent<LevelManagerColumns>();
  EXPECT_EQ(gen->lastAdded, Vec3(0.f, 0.f, z.back()));
  EXPECT_EQ(gen->player.get(), &player->gameObject());
}

TEST_P(ColumnsTest, SegmentsAreFullCopiesOfTheTemplate) {
  PutPlayer({0.f, 1.f, 30.f});
  Frames(3);
  // From z = 30 the segment at 68 is only 38 ahead, so a second one follows at 86, which is 56
  // ahead.
  ASSERT_EQ(SegmentZ().size(), 2u);
  for (GameObject* seg : engine->FindGameObjectsWithTag("column")) {
    auto* box = seg->GetComponent<BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->size, Vec3(3.f, 1.f, 3.f));
    Transform* top = seg->transform().Find("Top");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->position(), seg->transform().position() + Vec3(0.f, 0.6f, 0.f));
    auto* mesh = top->gameObject().GetComponent<MeshRenderer>();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->size, Vec3(3.f, 0.2f, 3.f));
    EXPECT_NE(top->gameObject().GetComponent<RotateItems>(), nullptr);
  }
  // Solid: the physics world knows them.
  RaycastHit hit;
  // Aimed down at the second segment, at z = 86. Its box is 1 unit high around height 0, so the
  // ray has to stop at 0.5.
  ASSERT_TRUE(engine->physics().Raycast({0.f, 10.f, 86.f}, {0.f, -1.f, 0.f}, hit, 20.f));
  EXPECT_EQ(hit.gameObject()->name, "Segment");
  EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);
  // The template itself stays hidden where it is.
  for (const auto& go : engine->scenes().GetActiveScene()->objects())
    if (go->name == "Segment" && go->transform().position().z == 0.f) {
      // The template is told from its copies by position: it stays at z = 0, while the copies
      // start at 68.
      EXPECT_FALSE(go->activeSelf());
    }
}

// Both generators must pass the same checks, so a change to how one lays its track has to be made
// in the other too.
INSTANTIATE_TEST_SUITE_P(Generators, ColumnsTest,
                         ::testing::Values("LevelManagerColumns", "LevelManagerColumnsAdvanced"));

// ---------------------------------------------------------------- random sky

class SkyTest : public LevelObjectsTest {
 protected:
  void SetUp() override {
    LevelObjectsTest::SetUp();
    Load("testLevelVisuals");
    Frames(1);
    sky = &Get<RandomSkybox>("Sky");
  }
  RandomSkybox* sky = nullptr;
};

TEST_F(SkyTest, ShowingASkySetsSkyAmbientAndCustomReflectionAndRefreshesLighting) {
  sky->SkyboxDegistir(1);
  EXPECT_EQ(RenderSettings::skybox, "SkyNoon");
  EXPECT_EQ(RenderSettings::ambientIntensity, 1.2f);
  EXPECT_EQ(RenderSettings::reflectionSource, ReflectionSource::Custom);
  EXPECT_EQ(RenderSettings::customReflection, "CubeNoon");
  // Exactly one refresh also shows that loading the scene and its first frame caused none.
  EXPECT_EQ(RenderSettings::environmentUpdates(), 1);
  EXPECT_EQ(GameState::downRandomSky, -1);  // a chosen sky is not a drawn one
}

TEST_F(SkyTest, ARandomSkyIsRememberedForTheNextRunAndEverySkyComesUp) {
  const char* skies[] = {"SkyDawn", "SkyNoon", "SkyNight"};
  const char* cubes[] = {"CubeDawn", "CubeNoon", "CubeNight"};
  const float ambient[] = {0.8f, 1.2f, 0.4f};
  std::set<int> seen;
  // With three skies drawn evenly, the chance that 60 draws miss one of them is below one in a
  // billion.
  for (int k = 0; k < 60; ++k) {
    sky->SkyboxDegistirRandom();
    const int idx = GameState::downRandomSky;
    ASSERT_GE(idx, 0);
    ASSERT_LT(idx, 3);
    seen.insert(idx);
    // The drawn index must pick the same position in all three lists, so a sky never appears with
    // another one's reflection or brightness.
    EXPECT_EQ(RenderSettings::skybox, skies[idx]);
    EXPECT_EQ(RenderSettings::customReflection, cubes[idx]);
    EXPECT_EQ(RenderSettings::ambientIntensity, ambient[idx]);
  }
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(RenderSettings::environmentUpdates(), 60);
  // Drawn through the game's one random source: the same seed draws the same skies.
  Random::InitState(7);
  std::vector<int> first, second;
  for (int k = 0; k < 10; ++k) {
    sky->SkyboxDegistirRandom();
    first.push_back(GameState::downRandomSky);
  }
  Random::InitState(7);
  for (int k = 0; k < 10; ++k) {
    sky->SkyboxDegistirRandom();
    second.push_back(GameState::downRandomSky);
  }
  EXPECT_EQ(first, second);
}

TEST_F(SkyTest, AnIndexOutsideAnyListIsLoggedAndChangesNothing) {
  // A valid sky is shown first, so that there is a known state to compare with after each refused
  // index.
  sky->SkyboxDegistir(0);
  sky->HaritaSkyboxCubemap.pop_back();  // lists out of step: the designer forgot a cubemap
  // With three skies and two cubemaps, 2 is valid for one list but not for the other, while -1 and
  // 3 lie outside both.
  for (int idx : {-1, 2, 3}) {
    // A new capture for each index, so the error logged for one cannot satisfy the check for the
    // next.
    log::Capture cap;
    sky->SkyboxDegistir(idx);
    EXPECT_TRUE(cap.Contains("RandomSkybox", log::Level::Error)) << idx;
    EXPECT_EQ(RenderSettings::skybox, "SkyDawn") << idx;
    EXPECT_EQ(RenderSettings::customReflection, "CubeDawn") << idx;
  }
  // Only the valid call at the top refreshed the lighting; the refused ones stopped before that.
  EXPECT_EQ(RenderSettings::environmentUpdates(), 1);
  sky->HaritaSkybox.clear();
  log::Capture cap;
  sky->SkyboxDegistirRandom();
  EXPECT_TRUE(cap.Contains("RandomSkybox", log::Level::Error));
  // With no sky to draw from, the remembered index keeps the value that stands for no draw.
  EXPECT_EQ(GameState::downRandomSky, -1);
}

// ---------------------------------------------------------------- small visuals

class VisualsTest : public LevelObjectsTest {
 protected:
  void SetUp() override {
    LevelObjectsTest::SetUp();
    Load("testLevelVisuals");
  }
};

TEST_F(VisualsTest, RotateItemsTurnsAHundredFiftyDegreesPerSecondAboutTheVertical) {
  Transform& coin = Obj("Coin").transform();
  const Quat start = coin.rotation();
  Frames(50);  // 50 physics steps: one second
  // Multiplying from the left turns about the world's vertical, whatever tilt the coin started
  // with. Fifty steps of 3 degrees make 150.
  EXPECT_LT(RotationGap(coin.rotation(), AngleAxis(150.f, {0, 1, 0}) * start), 1e-6f);
  // In slow motion it keeps pace with physics, not with frames.
  engine->SetTimeScale(0.5f);
  // At half speed 100 frames hold one second of game time, so another 150 degrees are due, 300 in
  // all. Turning by frames would give 450.
  Frames(100);
  EXPECT_LT(RotationGap(coin.rotation(), AngleAxis(300.f, {0, 1, 0}) * start), 1e-6f);
}

TEST_F(VisualsTest, BillboardLooksTheWayTheMainCameraLooks) {
  Transform& cam = Obj("MainCamera").transform();
  Transform& sign = Obj("Sign").transform();
  // The last camera pose includes a roll of 15 degrees, which the forward direction alone would
  // not reveal; that is why the up direction is compared too.
  for (Vec3 euler : {Vec3(20.f, 35.f, 0.f), Vec3(-10.f, 250.f, 0.f), Vec3(0.f, 90.f, 15.f)}) {
    cam.SetRotation(Euler(euler));
    Frames(1);
    EXPECT_LT(glm::distance(sign.forward(), cam.forward()), 1e-4f);
    EXPECT_LT(glm::distance(sign.up(), cam.up()), 1e-4f);
    EXPECT_EQ(sign.position(), Vec3(4.f, 2.f, 6.f));
  }
}

TEST_F(VisualsTest, HideThisHidesItsObjectThisTimeSecondsAfterEachShow) {
  GameObject& hint = Obj("Hint");
  auto* hide = hint.GetComponent<HideThis>();
  // Repeated shows prove that each one starts a full two seconds of its own, with nothing left
  // over from the previous show.
  for (int show = 0; show < 3; ++show) {
    if (show > 0) {
      Frames(37);  // hidden for a while: nothing counts down
      EXPECT_FALSE(hint.activeSelf());
      hint.SetActive(true);
    }
    const float shownAt = engine->time();
    while (hint.activeSelf() && engine->time() < shownAt + 5.f) Frames(1);
    EXPECT_FALSE(hint.activeSelf()) << show;
    EXPECT_NEAR(engine->time() - shownAt, 2.f, 2 * kDt + 1e-4f) << show;
    EXPECT_TRUE(hide->controlStart);
  }
}

TEST_F(VisualsTest, HideMeshRendererLeavesTheWallSolidButUnseen) {
  // The helper needs one frame to switch the renderer off, and the fixture runs none after
  // loading.
  Frames(1);
  EXPECT_FALSE(Get<MeshRenderer>("GlassWall").enabled());
  EXPECT_TRUE(Get<BoxCollider>("GlassWall").enabled());
  RaycastHit hit;
  // The ray checks the physics world itself, since an enabled collider flag alone would not prove
  // that the wall still stops things.
  ASSERT_TRUE(engine->physics().Raycast({0.f, 1.f, 10.f}, {0.f, 0.f, 1.f}, hit, 20.f));
  EXPECT_EQ(hit.gameObject()->name, "GlassWall");
}

}  // namespace
