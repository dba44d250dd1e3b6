// Scene documents: loading by name, single and additive, in the background, objects that survive
// loads, and refusal of bad documents as a whole.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/registry.h"

using namespace vn;
namespace fs = std::filesystem;

namespace {

// The order matters: Sour is 1, the value that the wrapping index 4294967297 in the refusal cases
// would be cut to.
enum class Flavour { Plain, Sour, Sweet };

}  // namespace

// Stands outside the unnamed namespace because a template of vn can be specialized only from a
// scope that encloses it. It also has to come before the registration of the flavour field, which
// uses it.
template <>
struct vn::EnumNames<Flavour> {
  // Listed in the order of the enumerators, so that a name's position is its value. A new
  // enumerator needs its name at the same place.
  static constexpr std::array names{"Plain", "Sour", "Sweet"};
};

namespace {

// Not a component: its member is reached through the dotted key "settings.power", which is
// registered with an accessor instead of a member pointer.
struct Settings {
  float power = 1;
};

// A component with a field for each kind of value these tests load: numbers, a flag, text, a
// vector, an enum, a list, a nested value and references to an object and to a component.
class Gadget : public Component {
 public:
  float speed = 1;
  int count = 0;
  bool on = false;
  std::string label;
  Vec3 offset{0.f};
  Flavour flavour = Flavour::Plain;
  std::vector<float> steps;
  Settings settings;
  Ref<GameObject> target;
  Ref<Gadget> peer;
  // This and the next member are not registered as fields; they record what happened during Awake.
  int awakes = 0;
  bool peerSeenInAwake = false;
  // Notes whether peer was already bound at this moment. A check after the load could not tell,
  // since the reference would be bound by then either way.
  void Awake() override {
    ++awakes;
    peerSeenInAwake = static_cast<bool>(peer);
  }
};

class SceneTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, as the registry is global. The strings are the
  // keys a document may use; one that is missing here, such as "sped", makes the load fail.
  static void SetUpTestSuite() {
    ComponentRegistry::Global()
        .Register<Gadget>("Gadget")
        .Field("speed", &Gadget::speed)
        .Field("count", &Gadget::count)
        .Field("on", &Gadget::on)
        .Field("label", &Gadget::label)
        .Field("offset", &Gadget::offset)
        .Field("flavour", &Gadget::flavour)
        .Field("steps", &Gadget::steps)
        .Field("settings.power", [](Gadget& g) -> float& { return g.settings.power; })
        .Field("target", &Gadget::target)
        .Field("peer", &Gadget::peer);
  }
  void SetUp() override {
    // The process id keeps test processes running at the same time apart, and the test name keeps
    // the tests of one process apart.
    dir = fs::temp_directory_path() / ("vn_scenes_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    engine = std::make_unique<Engine>(EngineConfig{.scenesDir = dir.string()});
  }
  void TearDown() override {
    // The engine goes first, so that nothing of it can still be reading the directory when it is
    // removed.
    engine.reset();
    fs::remove_all(dir);
  }
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // next load. Writing a name again replaces the old file, which the loops over bad documents rely
  // on.
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir / (name + ".json")) << text; }

  fs::path dir;
  std::unique_ptr<Engine> engine;
};

// Both references point forward: "Camera" is a child listed after the component that names it, and
// "Other" comes after the whole Player. They can be bound only once all objects of the document
// exist.
const char* kLevel = R"({
  "objects": [
    { "name": "Player", "tag": "Player", "position": [1, 2, 3], "euler": [0, 90, 0],
      "components": [ { "type": "Gadget", "speed": 2.5, "count": 3, "on": true, "label": "hi",
                        "offset": [0, 1, 0], "flavour": "Sour", "steps": [1, 2],
                        "settings.power": 9, "target": "Camera", "peer": "Other" } ],
      "children": [ { "name": "Camera", "position": [0, 1, 0] } ] },
    { "name": "Other", "active": false, "components": [ { "type": "Gadget" } ] }
  ]
})";

TEST_F(SceneTest, LoadsObjectsFieldsAndReferences) {
  Write("level", kLevel);
  Scene* s = engine->scenes().LoadScene("level");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(engine->scenes().ActiveSceneName(), "level");
  GameObject* player = engine->Find("Player");
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->tag, "Player");
  auto* g = player->GetComponent<Gadget>();
  ASSERT_NE(g, nullptr);
  EXPECT_FLOAT_EQ(g->speed, 2.5f);
  EXPECT_EQ(g->count, 3);
  EXPECT_TRUE(g->on);
  EXPECT_EQ(g->label, "hi");
  EXPECT_EQ(g->flavour, Flavour::Sour);
  EXPECT_EQ(g->steps, (std::vector<float>{1, 2}));
  EXPECT_FLOAT_EQ(g->settings.power, 9.f);
  EXPECT_EQ(g->awakes, 1);
  EXPECT_TRUE(g->peerSeenInAwake);  // references are bound before any Awake
  ASSERT_TRUE(g->target);
  EXPECT_EQ(g->target->name, "Camera");
  // Camera's position is relative to its parent: (1, 2, 3) plus (0, 1, 0) gives (1, 3, 3). The
  // parent's turn of 90 degrees is about the y axis, so it leaves this offset as it is.
  EXPECT_NEAR(glm::distance(g->target->transform().position(), Vec3(1, 3, 3)), 0.f, 1e-5);
  ASSERT_TRUE(g->peer);
  EXPECT_EQ(g->peer->awakes, 0);  // its object starts inactive
  // The object exists, since peer reaches it, but Find passes over inactive objects.
  EXPECT_EQ(engine->Find("Other"), nullptr);
  EXPECT_NEAR(player->transform().yaw(), 90.f, 1e-3);
}

TEST_F(SceneTest, BadDocumentsAreRefusedWholeNamingDocumentAndField) {
  // The number cases sit just past a limit. A float ends near 3.4e38, so 1e39 does not fit;
  // 4294967296 is 2^32 and would be cut to 0 in a 32-bit integer. Column 30 is where 1e400 starts
  // on the second line of its text.
  const struct {
    const char* what;
    std::string text;
    std::string mentions;
  } cases[] = {
      {"broken JSON", R"({"objects": [ { "name": "A", )", "broken JSON"},
      {"unknown component", R"({"objects": [ {"name": "A"}, {"name": "B", "components": [{"type": "Nope"}]} ]})",
       "unknown component type \"Nope\""},
      {"unknown field", R"({"objects": [ {"name": "A", "components": [{"type": "Gadget", "sped": 1}]} ]})",
       "unknown field \"sped\""},
      {"wrong field type", R"({"objects": [ {"name": "A", "components": [{"type": "Gadget", "speed": "fast"}]} ]})",
       "Gadget.speed: expected a number"},
      {"bad enum", R"({"objects": [ {"name": "A", "components": [{"type": "Gadget", "flavour": "Salty"}]} ]})",
       "flavour: 'Salty' is not a member"},
      {"missing reference", R"({"objects": [ {"name": "A", "components": [{"type": "Gadget", "target": "Ghost"}]} ]})",
       "no object named \"Ghost\""},
      {"bad child", R"({"objects": [ {"name": "A", "children": [{"name": "C", "position": [1, 2]}]} ]})",
       "children[0] \"C\".position"},
      {"unknown object key", R"({"objects": [ {"name": "A", "colour": 1} ]})", "unknown key \"colour\""},
      // The JSON library throws out_of_range for a number beyond a double; the loader caught only
      // syntax errors, so this aborted the game.
      {"number beyond a double", "{\"objects\": [\n  {\"name\": \"A\", \"position\": [1e400, 0, 0]} ]}",
       "broken JSON: line 2, column 30: number overflow parsing '1e400'"},
      // Numbers the fields cannot hold were taken as infinity or cut to other values.
      {"position beyond a float", R"({"objects": [ {"name": "A", "position": [1e39, 0, 0]} ]})",
       "objects[0] \"A\".position: expected [x, y, z]"},
      {"rotation beyond a float", R"({"objects": [ {"name": "A", "rotation": [0, -1e39, 0, 1]} ]})",
       "\"A\".rotation: expected [x, y, z, w]"},
      {"float field beyond a float", R"({"objects": [ {"name": "A", "components": [{"type": "Gadget", "speed": 1e39}]} ]})",
       "Gadget.speed: 1e+39 is beyond the range of a float"},
      {"integer field beyond an int",
       R"({"objects": [ {"name": "A", "components": [{"type": "Gadget", "count": 4294967296}]} ]})",
       "Gadget.count: 4294967296 is beyond the range of an integer"},
      {"list entry beyond a float",
       R"({"objects": [ {"name": "A", "components": [{"type": "Gadget", "steps": [1, -1e39]}]} ]})",
       "Gadget.steps: [1]: -1e+39 is beyond the range of a float"},
      {"enum index that wraps to a member",
       R"({"objects": [ {"name": "A", "components": [{"type": "Gadget", "flavour": 4294967297}]} ]})",
       "Gadget.flavour: value out of range"},
      {"layer beyond an int", R"({"objects": [ {"name": "A", "layer": 4294967296} ]})", "\"A\".layer: expected an integer"},
  };
  // Gives every refused load something to damage: Keeper has to outlive all the cases.
  Write("good", R"({"objects": [ {"name": "Keeper"} ]})");
  ASSERT_NE(engine->scenes().LoadScene("good"), nullptr);
  for (auto& c : cases) {
    Write("bad", c.text);
    log::Capture cap;
    // The default mode replaces the current scene on success. A loader that cleared the old scene
    // before it had checked the whole new document would lose Keeper here.
    EXPECT_EQ(engine->scenes().LoadScene("bad"), nullptr) << c.what;
    EXPECT_TRUE(cap.Contains("scene \"bad\"", log::Level::Error)) << c.what;
    EXPECT_TRUE(cap.Contains(c.mentions, log::Level::Error)) << c.what << ": wanted " << c.mentions;
    EXPECT_TRUE(cap.Contains("bad.json", log::Level::Error)) << c.what;
    // Nothing of it exists, and the scene that was loaded is untouched.
    EXPECT_EQ(engine->Find("A"), nullptr) << c.what;
    EXPECT_NE(engine->Find("Keeper"), nullptr) << c.what;
    EXPECT_EQ(engine->scenes().ActiveSceneName(), "good") << c.what;
  }
  log::Capture cap;
  EXPECT_EQ(engine->scenes().LoadScene("missing"), nullptr);
  // A file that does not exist takes the same path as a bad one: null, with the file named in an
  // error.
  EXPECT_TRUE(cap.Contains("missing.json", log::Level::Error));
}

// `depth` objects, each the only child of the one before: {"name": "n1", "children": [ ... ]}.
std::string Nested(int depth) {
  // Openings are added at the end and closings at the front, so they pair up from the inside out.
  // Nested(2) gives n1 with "children": [ n2 ], closed by "}" and then "]}". A loop is used, so
  // 5000 levels cost no recursion here.
  std::string open, close;
  for (int i = 1; i <= depth; ++i) {
    open += "{\"name\": \"n" + std::to_string(i) + "\"" + (i < depth ? ", \"children\": [" : "");
    close = (i < depth ? "]}" : "}") + close;
  }
  return "{\"objects\": [" + open + close + "]}";
}

TEST_F(SceneTest, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  Write("good", R"({"objects": [ {"name": "Keeper"} ]})");
  ASSERT_NE(engine->scenes().LoadScene("good"), nullptr);

  // 64 levels load (the shipped scenes go 5 deep); one more is refused, naming the place.
  Write("deep", Nested(64));
  // Additive, so that Keeper stays loaded beside it and the nested scene can be unloaded by name.
  ASSERT_NE(engine->scenes().LoadScene("deep", LoadSceneMode::Additive), nullptr);
  EXPECT_NE(engine->Find("n64"), nullptr);
  // Removes n1 to n64 again; otherwise the check below that n1 is absent would fail for every
  // case.
  ASSERT_TRUE(engine->scenes().UnloadScene("deep"));

  // Two limits are met in turn. With 65 objects the text opens 131 braces and brackets, which is
  // under 256, so it parses and the object limit of 64 refuses it. With 5000 the parser gives up
  // first. Each depth appears twice to look for two parts of its message.
  const struct {
    int depth;
    std::string mentions;
  } cases[] = {
      {65, "objects[0] \"n1\".children[0] \"n2\""},
      {65, "\"n64\".children: objects nested deeper than 64 levels"},
      // Thousands of levels overflowed the stack, and each level spelt out its whole path.
      {5000, "broken JSON: line 1, column "},
      {5000, "nested deeper than 256 levels"},
  };
  for (auto& c : cases) {
    Write("deeper", Nested(c.depth));
    log::Capture cap;
    EXPECT_EQ(engine->scenes().LoadScene("deeper", LoadSceneMode::Additive), nullptr) << c.depth;
    EXPECT_TRUE(cap.Contains("deeper.json", log::Level::Error)) << c.depth;
    EXPECT_TRUE(cap.Contains(c.mentions, log::Level::Error)) << c.depth << ": wanted " << c.mentions;
    EXPECT_EQ(engine->Find("n1"), nullptr) << c.depth;
    EXPECT_NE(engine->Find("Keeper"), nullptr) << c.depth;
  }
}

TEST_F(SceneTest, SingleReplacesAdditiveAddsAndSurvivorsStay) {
  Write("shell", R"({"objects": [ {"name": "Shell"}, {"name": "Keep", "dontDestroyOnLoad": true} ]})");
  Write("map", R"({"objects": [ {"name": "Map"} ]})");
  Write("menu", R"({"objects": [ {"name": "Menu"} ]})");
  ASSERT_NE(engine->scenes().LoadScene("shell"), nullptr);
  // A Ref turns false once its object is destroyed, so it can be tested after the load where a
  // plain pointer could not.
  Ref<GameObject> shell = engine->Find("Shell");
  ASSERT_NE(engine->scenes().LoadScene("map", LoadSceneMode::Additive), nullptr);
  // An additive load leaves the active scene as it was.
  EXPECT_EQ(engine->scenes().ActiveSceneName(), "shell");
  EXPECT_NE(engine->Find("Map"), nullptr);
  EXPECT_TRUE(shell);
  // The default mode clears every loaded scene, not just the active one: Shell and the additively
  // loaded Map both go. Keep came from the same document as Shell and stays because of its flag.
  ASSERT_NE(engine->scenes().LoadScene("menu"), nullptr);
  EXPECT_EQ(engine->scenes().ActiveSceneName(), "menu");
  EXPECT_FALSE(shell);
  EXPECT_EQ(engine->Find("Map"), nullptr);
  EXPECT_NE(engine->Find("Keep"), nullptr);
  EXPECT_NE(engine->Find("Menu"), nullptr);
  EXPECT_TRUE(engine->scenes().UnloadScene("menu"));
  EXPECT_EQ(engine->Find("Menu"), nullptr);
  // Keep does not belong to the unloaded scene, so it is still there with no other scene loaded.
  EXPECT_NE(engine->Find("Keep"), nullptr);
}

TEST_F(SceneTest, BackgroundLoadLandsAtTheNextFrame) {
  Write("map", R"({"objects": [ {"name": "Map", "components": [{"type": "Gadget"}]} ]})");
  auto op = engine->scenes().LoadSceneAsync("map", LoadSceneMode::Additive);
  bool called = false;
  // Setting the callback after the request is in time, because the load is completed inside a
  // frame. It records the state seen during the call: isDone has to be true already when completed
  // runs.
  op->completed = [&](AsyncLoad& o) { called = o.isDone() && !o.failed(); };
  EXPECT_FALSE(op->isDone());
  EXPECT_EQ(engine->Find("Map"), nullptr);
  engine->Frame(0.02f);
  EXPECT_TRUE(op->isDone());
  EXPECT_TRUE(called);
  ASSERT_NE(engine->Find("Map"), nullptr);
  // Awake has run within that same frame, and once.
  EXPECT_EQ(engine->Find("Map")->GetComponent<Gadget>()->awakes, 1);

  Write("broken", "{");
  // Made before the request, so the error is caught whether it is logged there or in the frame.
  log::Capture cap;
  auto bad = engine->scenes().LoadSceneAsync("broken", LoadSceneMode::Additive);
  engine->Frame(0.02f);
  // A failed load is done as well. Code waiting on isDone does not hang, but it has to ask failed
  // before it uses the scene.
  EXPECT_TRUE(bad->isDone());
  EXPECT_TRUE(bad->failed());
  EXPECT_TRUE(cap.Contains("broken.json", log::Level::Error));
  // The map from the earlier load is untouched by the failure.
  EXPECT_NE(engine->Find("Map"), nullptr);
}

}  // namespace
