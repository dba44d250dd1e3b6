// The render model kept headless: which camera is the main one, render and environment refresh
// requests, animator parameters and states, and render components read from scene documents.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/render.h"

using namespace vn;

namespace {

// Google Test builds a new fixture for each test, so each test starts with its own engine and no
// objects. The component registry and RenderSettings are global and outlive that engine, which is
// why SetUp and TearDown deal with them by hand.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs before every test on the one global registry, so registering the same components again
    // has to be harmless. It comes before any document load, because documents name components by
    // their registered type.
    RegisterPlatformComponents(ComponentRegistry::Global());
    // Clears what other tests in the same process may have left in the static settings; the reset
    // in TearDown does the same for the tests that follow.
    RenderSettings::Reset();
  }
  void TearDown() override { RenderSettings::Reset(); }

  // The tag goes on the object, not on the camera. The returned pointer is good only until the
  // object is destroyed.
  Camera* AddCamera(const char* name, const char* tag) {
    GameObject* go = engine.CreateObject(name);
    go->tag = tag;
    return go->AddComponent<Camera>();
  }

  Engine engine;
};

TEST_F(RenderTest, MainCameraIsTheFirstActiveEnabledOneTaggedMainCamera) {
  EXPECT_EQ(Camera::main(), nullptr);
  Camera* untagged = AddCamera("Minimap", "Untagged");
  EXPECT_EQ(Camera::main(), nullptr) << "an untagged camera is never the main one";
  Camera* fps = AddCamera("FpsCamera", "MainCamera");
  Camera* tps = AddCamera("TpsCamera", "MainCamera");
  // Both tagged cameras qualify here, so this checks the order: the one created first wins.
  EXPECT_EQ(Camera::main(), fps);

  fps->SetEnabled(false);
  EXPECT_EQ(Camera::main(), tps);
  fps->SetEnabled(true);
  // fps is enabled again at this point, so the inactive object alone rules it out and tps takes
  // over.
  fps->gameObject().SetActive(false);
  EXPECT_EQ(Camera::main(), tps) << "a camera on an inactive object does not count";
  tps->SetEnabled(false);
  EXPECT_EQ(Camera::main(), nullptr);
  // tps stays disabled from here on, so fps is the one camera that can qualify once its object is
  // active again.
  fps->gameObject().SetActive(true);
  EXPECT_EQ(Camera::main(), fps);

  // No frame runs before the next check, so a destroyed camera has to stop counting at once. What
  // remains is tps, disabled, and Minimap, untagged, hence null. fps must not be used after this
  // line.
  engine.Destroy(&fps->gameObject());
  EXPECT_EQ(Camera::main(), nullptr);
  (void)untagged;
}

TEST_F(RenderTest, RenderAndEnvironmentRequestsAreCounted) {
  Camera* cam = AddCamera("Shot", "Untagged");
  // No frame is run in this test, so the count of 2 comes from the calls themselves, and two
  // requests in a row are not merged.
  cam->Render();
  cam->Render();
  EXPECT_EQ(cam->renderRequests(), 2);

  RenderSettings::skybox = "Dusk";
  RenderSettings::ambientIntensity = 0.4f;
  // Writing the two settings above does not count as an update; only this call moves the counter,
  // from 0 to 1.
  RenderSettings::UpdateEnvironment();
  EXPECT_EQ(RenderSettings::environmentUpdates(), 1);
  // Reset has to put back the values and the counter together: ambientIntensity goes from 0.4 to 1
  // and the updates from 1 to 0.
  RenderSettings::Reset();
  EXPECT_EQ(RenderSettings::skybox, "");
  EXPECT_EQ(RenderSettings::ambientIntensity, 1.f);
  EXPECT_EQ(RenderSettings::environmentUpdates(), 0);
}

TEST_F(RenderTest, AnimatorParametersKeepTheirKind) {
  GameObject* go = engine.CreateObject("Wall");
  auto* a = go->AddComponent<Animator>();
  // An animator counts as initialized once it has a controller name; no frame or load is needed in
  // between.
  EXPECT_FALSE(a->isInitialized());
  a->controller = "Wall";
  EXPECT_TRUE(a->isInitialized());

  // The read comes before HasParameter on purpose: asking for an unknown parameter gives false and
  // must not create it.
  EXPECT_FALSE(a->GetBool("isRunning"));
  EXPECT_FALSE(a->HasParameter("isRunning"));
  a->SetBool("isRunning", true);
  a->SetInteger("lap", 3);
  a->SetFloat("speed", -2.5f);
  EXPECT_TRUE(a->GetBool("isRunning"));
  EXPECT_EQ(a->GetInteger("lap"), 3);
  EXPECT_EQ(a->GetFloat("speed"), -2.5f);
  // Reading a parameter as another kind gives the neutral value, not a reinterpretation.
  EXPECT_EQ(a->GetFloat("lap"), 0.f);
  EXPECT_FALSE(a->GetBool("speed"));

  a->SetTrigger("oynat");
  // A trigger is a kind of its own, so a set one still reads false through GetBool. Resetting it
  // clears the set state but keeps the parameter, as the last check shows.
  EXPECT_TRUE(a->IsTriggerSet("oynat"));
  EXPECT_FALSE(a->GetBool("oynat"));
  a->ResetTrigger("oynat");
  EXPECT_FALSE(a->IsTriggerSet("oynat"));
  EXPECT_TRUE(a->HasParameter("oynat"));
}

TEST_F(RenderTest, ComponentsComeFromSceneDocumentsWithTheirFields) {
  const char* doc = R"({ "objects": [
    { "name": "Cam", "tag": "MainCamera",
      "components": [ { "type": "Camera", "fieldOfView": 75, "farClipPlane": 3000, "depthTexture": true } ] },
    { "name": "Cape",
      "components": [ { "type": "MeshRenderer", "shape": "capsule", "size": [0.5, 2, 0.5], "color": [1, 0, 0],
                        "materials": ["Blade", { "name": "Cape7", "color": [0.2, 0.4, 0.6, 0.5], "texture": "cape7" }] } ] },
    { "name": "Gate",
      "components": [ { "type": "Animator", "controller": "Gate", "defaultState": "Closed",
                        "clips": [ { "name": "Open", "frameRate": 24, "length": 2.5 } ] } ] },
    { "name": "Sun", "components": [ { "type": "Light", "intensity": 1.3, "color": [1, 0.9, 0.8], "shadows": false } ] }
  ] })";
  // ASSERT stops the test here if the load fails, since the lines below use the results of Find
  // without checking them.
  ASSERT_NE(engine.scenes().LoadSceneFromJson("renderScene", doc, LoadSceneMode::Single), nullptr);

  Camera* cam = engine.Find("Cam")->GetComponent<Camera>();
  EXPECT_EQ(cam->fieldOfView, 75.f);
  EXPECT_EQ(cam->farClipPlane, 3000.f);
  EXPECT_TRUE(cam->depthTexture);
  // A camera made from a document competes for the main one just as one made in code does, through
  // the tag of its object.
  EXPECT_EQ(Camera::main(), cam);

  MeshRenderer* r = engine.Find("Cape")->GetComponent<MeshRenderer>();
  EXPECT_EQ(r->shape, "capsule");
  EXPECT_EQ(r->size, Vec3(0.5f, 2.f, 0.5f));
  EXPECT_EQ(r->color.g, 0.f);
  EXPECT_EQ(r->color.a, 1.f) << "three numbers are an opaque colour";
  // The size is asserted before indexing. A material entry may be a bare string, which gives just
  // the name, or an object with name, colour and texture; the list here mixes both and keeps their
  // order.
  ASSERT_EQ(r->materials.size(), 2u);
  EXPECT_EQ(r->materials[0].name, "Blade");
  EXPECT_EQ(r->materials[1].name, "Cape7");
  EXPECT_EQ(r->materials[1].texture, "cape7");
  // A fourth number is the alpha, so [0.2, 0.4, 0.6, 0.5] gives 0.5 where a colour of three
  // numbers gives 1.
  EXPECT_EQ(r->materials[1].color.a, 0.5f);

  Animator* a = engine.Find("Gate")->GetComponent<Animator>();
  EXPECT_TRUE(a->isInitialized());
  // The default state is current straight after the load, before any frame.
  EXPECT_EQ(a->currentState(), "Closed");
  ASSERT_EQ(a->clips.size(), 1u);
  EXPECT_EQ(a->clips[0].frameRate, 24.f);
  EXPECT_EQ(a->clips[0].length, 2.5f);
  // Playing the state that is already current still restarts it at the given time, 0.25, and is
  // counted. The count of 1 also shows that entering the default state at load is not a play.
  a->Play(a->currentState(), 0, 0.25f);
  EXPECT_EQ(a->currentState(), "Closed");
  EXPECT_EQ(a->normalizedTime(), 0.25f);
  EXPECT_EQ(a->playCount(), 1);

  Light* sun = engine.Find("Sun")->GetComponent<Light>();
  EXPECT_FLOAT_EQ(sun->intensity, 1.3f);
  EXPECT_FALSE(sun->shadows);
}

// Maps that share a scene carry a theme each on their root; a platform deep under a root takes that
// root's theme, and what a theme leaves out stays unset.
TEST_F(RenderTest, MapThemesLoadOnTheirRootsAndReachEverySurfaceUnderThem) {
  const char* doc = R"({ "objects": [
    { "name": "Glacier", "components": [ { "type": "MapTheme", "palette": "ice", "sky": "Noon",
        "skyZenith": [0.3, 0.58, 0.92], "skyHorizon": [0.82, 0.93, 1], "sun": 0.8, "fogColor": [0.8, 0.9, 1],
        "fogDensity": 0.004, "platform": [0.8, 0.94, 1], "deathFloor": [0.04, 0.16, 0.38] } ],
      "children": [ { "name": "GlacierKutular", "children": [
        { "name": "GlacierKutu0", "components": [ { "type": "BoxCollider", "size": [3, 1, 3] } ] } ] } ] },
    { "name": "Ember", "components": [ { "type": "MapTheme", "palette": "magma", "scoring": [0.5, 0.44, 0.4],
        "deathFloor": [1, 0.38, 0.04], "finish": [1, 0.85, 0.2] } ],
      "children": [ { "name": "EmberKutu0", "components": [ { "type": "BoxCollider", "size": [3, 1, 3] } ] } ] },
    { "name": "Loose", "components": [ { "type": "BoxCollider" } ] }
  ] })";
  ASSERT_NE(engine.scenes().LoadSceneFromJson("themes", doc, LoadSceneMode::Single), nullptr);

  // GlacierKutu0 sits two levels below Glacier and no object between them has a theme, so the
  // search has to go past the direct parent.
  const MapTheme* ice = ThemeOf(*engine.Find("GlacierKutu0"));
  ASSERT_NE(ice, nullptr);
  // Compares pointers: the answer is the root's own component, not a copy of it.
  EXPECT_EQ(ice, engine.Find("Glacier")->GetComponent<MapTheme>());
  EXPECT_EQ(ice->palette, "ice");
  EXPECT_EQ(ice->sky, "Noon");
  // Exact comparison works because the numbers read from the text land on the same floats as these
  // literals. Three numbers again give an alpha of 1.
  EXPECT_EQ(ice->skyZenith, (Color{0.3f, 0.58f, 0.92f, 1.f}));
  EXPECT_EQ(ice->skyHorizon, (Color{0.82f, 0.93f, 1.f, 1.f}));
  EXPECT_FALSE(MapTheme::IsSet(ice->skyGround)) << "a sky colour left out is not set";
  EXPECT_FLOAT_EQ(ice->sun, 0.8f);
  EXPECT_EQ(ice->fogColor, (Color{0.8f, 0.9f, 1.f, 1.f}));
  EXPECT_FLOAT_EQ(ice->fogDensity, 0.004f);
  EXPECT_EQ(ice->platform, (Color{0.8f, 0.94f, 1.f, 1.f}));
  EXPECT_EQ(ice->deathFloor, (Color{0.04f, 0.16f, 0.38f, 1.f}));
  EXPECT_FALSE(MapTheme::IsSet(ice->surfRamp));
  EXPECT_FALSE(MapTheme::IsSet(ice->finish));

  const MapTheme* magma = ThemeOf(*engine.Find("EmberKutu0"));
  ASSERT_NE(magma, nullptr);
  EXPECT_EQ(magma->palette, "magma");
  EXPECT_EQ(magma->deathFloor, (Color{1.f, 0.38f, 0.04f, 1.f}));
  EXPECT_EQ(magma->scoring, (Color{0.5f, 0.44f, 0.4f, 1.f}));
  EXPECT_FALSE(MapTheme::IsSet(magma->platform));
  // What is left out is marked differently by kind: a negative sun, a fogDensity of 0, and a
  // colour for which IsSet is false. Code that reads a theme has to test for these before using
  // the values.
  EXPECT_LT(magma->sun, 0.f) << "no sun given: the preset's";
  EXPECT_EQ(magma->fogDensity, 0.f) << "no fog given: none of its own";

  // Loose shares the scene with two themed roots, so this also shows that the search does not fall
  // back on some other theme in the scene.
  EXPECT_EQ(ThemeOf(*engine.Find("Loose")), nullptr) << "an object under no themed root has no theme";
}

TEST_F(RenderTest, BadRenderFieldsRefuseTheDocumentAndNameTheField) {
  // Each case is one faulty component. The needle is the field or key that the logged error has to
  // mention, and what labels the case when a check fails.
  const struct {
    const char* what;
    const char* component;
    const char* needle;
  } cases[] = {
      {"colour of two numbers", R"({ "type": "Light", "color": [1, 0] })", "color"},
      {"material that is a number", R"({ "type": "MeshRenderer", "materials": [3] })", "materials"},
      {"unknown material key", R"({ "type": "MeshRenderer", "materials": [{ "name": "A", "shine": 1 }] })", "shine"},
      {"clip without length", R"({ "type": "Animator", "clips": [{ "name": "Idle", "length": 0 }] })", "clips"},
      {"theme colour that is a word", R"({ "type": "MapTheme", "platform": "blue" })", "platform"},
      {"theme fog that is a colour", R"({ "type": "MapTheme", "fogDensity": [1, 1, 1] })", "fogDensity"},
  };
  for (auto& c : cases) {
    // A new capture for each case, so an error logged for an earlier one cannot satisfy this one's
    // check.
    log::Capture cap;
    const std::string doc =
        std::string(R"({ "objects": [ { "name": "Thing", "components": [ )") + c.component + " ] } ] }";
    EXPECT_EQ(engine.scenes().LoadSceneFromJson("bad", doc, LoadSceneMode::Single), nullptr) << c.what;
    // The object itself is well formed and only its component is bad, so its absence shows that
    // the whole document was refused. It also leaves the shared engine empty for the next case.
    EXPECT_EQ(engine.Find("Thing"), nullptr) << c.what;
    EXPECT_TRUE(cap.Contains(c.needle, log::Level::Error)) << c.what;
  }
}

}  // namespace
