// The map catalogue: the shipped document, refusal of documents whose names could not serve as
// server map names, and the menu's component taking over from the document while it lives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "state/game_state.h"
#include "state/harita_bilgi.h"

using namespace vn;
namespace fs = std::filesystem;

namespace {

// The path comes from a build-time macro for the source data directory, so the real catalogue is
// tested whatever the working directory is.
const fs::path kShipped = fs::path(VELONAUT_SOURCE_DATA_DIR) / "harita_bilgi.json";

TEST(HaritaBilgiDocument, ShippedCatalogueIsUsable) {
  HaritaBilgi h;
  std::string error;
  ASSERT_TRUE(HaritaBilgi::Load(kShipped, h, error)) << error;
  // The menu's random pick draws Casual indices 0 to 16; the surf list orders indices 10 and up first.
  EXPECT_GE(h.Isimler.size(), 17u);
  // Smaller lists would also stop the GameState cases, which read Casual index 16 and Surf index
  // 14.
  EXPECT_GE(h.IsimlerSurf.size(), 15u);
}

TEST(HaritaBilgiDocument, RefusesNamesThatCannotBeServerMapNames) {
  const struct {
    const char* what;
    const char* text;
    // A part of the expected error text. It names the list and the position of the bad entry, so
    // whoever edits the document can find it.
    const char* mentions;
  } cases[] = {
      {"broken JSON", R"({"Isimler": [)", "not valid JSON"},
      {"an array", R"(["A"])", "not a JSON object"},
      {"no casual list", R"({"IsimlerSurf": ["A"]})", "\"Isimler\" is missing"},
      {"no surf list", R"({"Isimler": ["A"]})", "\"IsimlerSurf\" is missing"},
      {"list of numbers", R"({"Isimler": [1], "IsimlerSurf": []})", "Isimler[0] is not a string"},
      {"not a list", R"({"Isimler": "A", "IsimlerSurf": []})", "\"Isimler\" is not an array"},
      {"empty name", R"({"Isimler": ["A", ""], "IsimlerSurf": []})", "Isimler[1] is empty"},
      {"dash", R"({"Isimler": ["A"], "IsimlerSurf": ["Big-Wave"]})", "IsimlerSurf[0] \"Big-Wave\" holds a '-'"},
      {"twice", R"({"Isimler": ["A", "B", "A"], "IsimlerSurf": []})", "Isimler[2] \"A\" appears twice"},
      {"reserved", R"({"Isimler": ["Random"], "IsimlerSurf": []})", "reserved"},
      {"bad pictures", R"({"Isimler": ["A"], "IsimlerSurf": [], "Resimler": {}})", "\"Resimler\" is not an array"},
  };
  for (const auto& c : cases) {
    HaritaBilgi h;
    // Filled beforehand, so that a loader which cleared or partly filled the object before
    // refusing would be noticed.
    h.Isimler = {"Kept"};
    std::string error;
    EXPECT_FALSE(HaritaBilgi::LoadFromText(c.text, h, error)) << c.what;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(h.Isimler, std::vector<std::string>{"Kept"}) << c.what;  // a refused document changes nothing
  }
  HaritaBilgi h;
  std::string error;
  ASSERT_TRUE(HaritaBilgi::LoadFromText(R"({"Isimler": ["A", "B"], "IsimlerSurf": ["C"], "Resimler": ["a.png", ""]})",
                                        h, error))
      << error;
  EXPECT_EQ(h.Isimler, (std::vector<std::string>{"A", "B"}));
  // An empty picture entry is accepted and keeps its place, while an empty map name is refused.
  EXPECT_EQ(h.Resimler, (std::vector<std::string>{"a.png", ""}));
  // The picture lists are optional: ResimlerSurf is absent from the document and simply stays
  // empty.
  EXPECT_TRUE(h.ResimlerSurf.empty());
}

// Points the process catalogue at a document of the test's own and back.
class CatalogueFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the name of the running test together give each case its own directory,
    // also when several test processes run at once.
    dir = fs::temp_directory_path() / ("vn_harita_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    // Remembered before a case calls SetCatalogueFile, so TearDown can point the process back at
    // the same document.
    saved = HaritaBilgi::CatalogueFile();
  }
  // Both the catalogue path and the component pointer belong to the whole process. Left as they
  // are, they would lead later cases to a deleted file or to a component of an engine that is
  // gone.
  void TearDown() override {
    HaritaBilgi::SetCatalogueFile(saved);
    GameState::haritaBilgi = nullptr;
    fs::remove_all(dir);
  }
  void Use(const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the catalogue is pointed at it.
    std::ofstream(dir / "harita.json") << text;
    HaritaBilgi::SetCatalogueFile(dir / "harita.json");
  }
  fs::path dir, saved;
};

TEST_F(CatalogueFile, ABrokenDocumentIsLoggedAndGivesNoMaps) {
  // Harbor alone would be fine, but the dash in the second name refuses the whole document, so the
  // list ends up empty and not with one map.
  Use(R"({"Isimler": ["Harbor", "Har-bor"], "IsimlerSurf": []})");
  log::Capture cap;
  const HaritaBilgi& h = HaritaBilgi::Catalogue();
  EXPECT_TRUE(h.Isimler.empty());
  EXPECT_TRUE(cap.Contains("map catalogue refused", log::Level::Error));
  EXPECT_TRUE(cap.Contains("Har-bor", log::Level::Error));
  // Asking again does not read (or log) again.
  HaritaBilgi::Catalogue();
  // The count covers both calls: the refusal is remembered and the second call adds no message.
  EXPECT_EQ(cap.Count("map catalogue refused"), 1u);
}

TEST_F(CatalogueFile, AMissingDocumentIsLogged) {
  // The directory exists but this file is never written, which gives a read error and not a
  // refused document.
  HaritaBilgi::SetCatalogueFile(dir / "absent.json");
  log::Capture cap;
  EXPECT_TRUE(HaritaBilgi::Catalogue().IsimlerSurf.empty());
  EXPECT_TRUE(cap.Contains("cannot read", log::Level::Error));
}

TEST_F(CatalogueFile, TheMenusComponentIsUsedWhileItLives) {
  Use(R"({"Isimler": ["FromFile0", "FromFile1"], "IsimlerSurf": ["SurfFile0"]})");
  // The component type has to be registered before the scene is loaded, since the scene refers to
  // it by the name "HaritaBilgi".
  RegisterStateComponents(ComponentRegistry::Global());
  Engine engine(EngineConfig{.scenesDir = dir.string()});
  // The scene sets the surf list itself; the casual list comes from the document.
  ASSERT_NE(engine.scenes().LoadSceneFromJson(
                "mainmenu",
                R"({"objects": [ {"name": "Harita", "components": [
                     {"type": "HaritaBilgi", "IsimlerSurf": ["SceneSurf0", "SceneSurf1"]} ]} ]})",
                LoadSceneMode::Single),
            nullptr);
  GameObject* go = engine.Find("Harita");
  ASSERT_NE(go, nullptr);
  auto* menu = go->GetComponent<HaritaBilgi>();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->Isimler, (std::vector<std::string>{"FromFile0", "FromFile1"}));
  EXPECT_EQ(menu->IsimlerSurf, (std::vector<std::string>{"SceneSurf0", "SceneSurf1"}));

  // From here on the names come from the component: Surf index 1 is SceneSurf1, although the
  // document has only one surf map. Building and parsing must both use that list.
  GameState::haritaBilgi = menu;
  EXPECT_EQ(GameState::GetServerMapIsim("Surf", "", 1, OyunSeviye::Unset), "Surf-SceneSurf1");
  const auto r = GameState::MapIsimInfo("Surf-SceneSurf1");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->idx, 1);

  // GameState::haritaBilgi is not reset by the test, so the lookups below also show that a
  // destroyed component is no longer used.
  engine.Destroy(go);
  // Gone with its scene: the document serves again.
  EXPECT_EQ(GameState::GetServerMapIsim("Surf", "", 0, OyunSeviye::Unset), "Surf-SurfFile0");
  // Index 1 was valid in the scene's list of two, but the document's list holds only SurfFile0.
  EXPECT_THROW(GameState::GetServerMapIsim("Surf", "", 1, OyunSeviye::Unset), std::out_of_range);
}

}  // namespace
