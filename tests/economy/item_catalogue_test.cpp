// The item catalogue: the shipped document and what the code relies on in it, refusal of documents
// the game could not use (and the game going on without items, losing none), the model lookup, and
// the scene components taking the document or checking their own data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "economy/inventory_helpers.h"
#include "economy/item_bilgi.h"
#include "economy/registration.h"
#include "economy_fixture.h"
#include "persistence/prefs_fixture.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/registry.h"

using namespace vn;
using vn::testing::EconomyTest;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Checks the item catalogue from its JSON text to the code that prices and stores items. The
// document tests start from the shipped file, make edits to it and load the result, so a refusal
// can be traced to the edit. The economy tests point the shared document at a file with SetFile
// and then go through InventoryHelpers, whose catalogue is a handed one while that lives and the
// shared document otherwise. The scene tests build a one-object scene around the component JSON,
// so the same data rules are seen through ItemBilgi. SetFile has to come before the Document call
// that is to read that file.
const fs::path kShipped = fs::path(VELONAUT_SOURCE_DATA_DIR) / "items.json";

// Parses without the catalogue's own checks, so a test can edit the raw values freely. With the
// file absent the stream is empty and json::parse throws, which fails the calling test.
json ShippedJson() {
  std::ifstream in(kShipped);
  return json::parse(in);
}

TEST(ItemCatalogueDocument, ShippedCatalogueHoldsWhatTheGameNames) {
  ItemCatalogue c;
  std::string error;
  ASSERT_TRUE(ItemCatalogue::Load(kShipped, c, error)) << error;
  const ItemBilgiData& d = c.bilgi;
  // An ASSERT and not an EXPECT, because the lines below index entry 48 directly and would read
  // past the end of a shorter list.
  ASSERT_GT(d.Isimler.size(), 48u);
  // The starting knife is owned by everybody; the gift knife is not, or the gift would be moot.
  EXPECT_EQ(d.Fiyatlar[48], 0);
  EXPECT_GT(d.Fiyatlar[40], 0);
  EXPECT_EQ(d.FiyatlarCape.at(0), 0);
  EXPECT_EQ(d.FiyatlarPlayerEffect.at(0), 0);
  EXPECT_EQ(c.MaterialsCape.size(), d.IsimlerCape.size());
  // ModelIdGetir gives -1 for a name it cannot find, so zero or more proves that the starting
  // knife has a model.
  EXPECT_GE(d.ModelIdGetir(d.IsimlerBase[48]), 0);
  // The spinner case has something to drop, and every spinner carries the name the market skips.
  int spinnerWeight = 0;
  // One index serves the parallel lists: entry i has its base name, price and case weight at the
  // same position. That holds only because a document with lists of differing length is refused on
  // load.
  for (size_t i = 0; i < d.Isimler.size(); ++i) {
    const bool spinner = d.IsimlerBase[i].find("Hand Spinner") != std::string::npos;
    if (!spinner) continue;
    spinnerWeight += d.KutuSpinnerOlasiliklar[i];
    // A free spinner would be owned by everybody.
    EXPECT_GT(d.Fiyatlar[i], 0) << i;
  }
  EXPECT_GT(spinnerWeight, 0);
}

TEST(ItemCatalogueDocument, RefusesDocumentsTheGameCannotUse) {
  // Each case pairs an edit with a piece of the error it must cause, so a refusal for some other
  // reason still fails. The counts follow from the 56 knife entries shipped: one price erased
  // reports 55, one weight added reports 57.
  const struct {
    const char* what;
    std::function<void(json&)> change;
    const char* mentions;
  } cases[] = {
      {"short knife prices", [](json& j) { j["Fiyatlar"].erase(j["Fiyatlar"].size() - 1); }, "\"Fiyatlar\" has 55"},
      {"long spinner weights", [](json& j) { j["KutuSpinnerOlasiliklar"].push_back(0); },
       "\"KutuSpinnerOlasiliklar\" has 57"},
      {"short glove paths", [](json& j) { j["MaterialPathEldivenler"].erase(0); }, "\"MaterialPathEldivenler\" has"},
      {"short glove icons", [](json& j) { j["ResimlerGlove"].erase(0); }, "\"ResimlerGlove\" has"},
      {"short cape prices", [](json& j) { j["FiyatlarCape"].erase(1); }, "\"FiyatlarCape\" has"},
      {"short cape materials", [](json& j) { j["MaterialsCape"].erase(1); }, "\"MaterialsCape\" has"},
      {"long effect icons", [](json& j) { j["ResimlerPlayerEffect"].push_back("x"); }, "\"ResimlerPlayerEffect\" has"},
      {"short coin prize icons", [](json& j) { j["KutuZpResimler"].erase(0); }, "\"KutuZpResimler\" has"},
      {"no starting knife",
       [](json& j) {
         // The nine knife lists are cut together to entries 0 to 47. Cutting just one would trip
         // the length check first, and the missing entry 48 would never be reported.
         for (const char* k : {"IsimlerBase", "Isimler", "Fiyatlar", "Materials", "MaterialsSap", "MaterialsSpinnerEk",
                               "Resimler", "Kuru1Olasilik", "KutuSpinnerOlasiliklar"})
           j[k] = json(std::vector<json>(j[k].begin(), j[k].begin() + 48));
       },
       "entry 48 (the starting knife) is missing"},
      {"no cape 0",
       [](json& j) {
         // Emptied together for the same reason: the lengths agree at zero, which leaves the
         // missing entry 0 as the fault to report.
         for (const char* k : {"IsimlerCape", "FiyatlarCape", "ResimlerCape", "MaterialsCape"}) j[k] = json::array();
       },
       "\"IsimlerCape\" has 0 entries; entry 0 (no cape) is missing"},
      {"no effect 0",
       [](json& j) {
         for (const char* k : {"IsimlerPlayerEffect", "FiyatlarPlayerEffect", "ResimlerPlayerEffect"}) j[k] = json::array();
       },
       "entry 0 (no effect) is missing"},
      {"priced cape 0", [](json& j) { j["FiyatlarCape"][0] = 10; }, "\"FiyatlarCape\"[0] must be 0"},
      {"priced effect 0", [](json& j) { j["FiyatlarPlayerEffect"][0] = 10; }, "\"FiyatlarPlayerEffect\"[0] must be 0"},
      {"unknown model", [](json& j) { j["IsimlerBase"][3] = "Mystery Knife"; }, "\"IsimlerBase\"[3] \"Mystery Knife\""},
      {"model twice", [](json& j) { j["IsimlerBaseTekil"].push_back(j["IsimlerBaseTekil"][0]); }, "appears twice"},
      {"spinner case knife", [](json& j) { j["KutuSpinnerOlasiliklar"][2] = 5; }, "\"KutuSpinnerOlasiliklar\"[2]"},
      {"negative price", [](json& j) { j["FiyatlarEldiven"][2] = -1; }, "\"FiyatlarEldiven\"[2] is negative"},
      {"negative weight", [](json& j) { j["KutuZpOlasilik"][0] = -3; }, "\"KutuZpOlasilik\"[0] is negative"},
      {"odds above 1", [](json& j) { j["KutuSpinnerOlasilik"] = 1.5; }, "\"KutuSpinnerOlasilik\" must lie"},
      {"list missing", [](json& j) { j.erase("ResimlerCape"); }, "\"ResimlerCape\" is missing"},
      {"case price missing", [](json& j) { j.erase("KutuFiyatBicak"); }, "\"KutuFiyatBicak\" is missing"},
      {"price as text", [](json& j) { j["Fiyatlar"][1] = "100"; }, "\"Fiyatlar\": [1]: expected an integer"},
      {"list as object", [](json& j) { j["Isimler"] = json::object(); }, "\"Isimler\": expected an array"},
      // Read as an int, 4294967296 came out as 0: a knife for free.
      {"price beyond an int", [](json& j) { j["Fiyatlar"][1] = 4294967296ull; },
       "\"Fiyatlar\": [1]: 4294967296 is beyond the range of an integer"},
      {"case price beyond an int", [](json& j) { j["KutuFiyatBicak"] = -4294967296ll; },
       "\"KutuFiyatBicak\": -4294967296 is beyond the range of an integer"},
  };
  const json shipped = ShippedJson();
  for (const auto& c : cases) {
    // A fresh copy for each case, so that one edit cannot leak into the next and cause its
    // refusal.
    json j = shipped;
    c.change(j);
    ItemCatalogue out;
    // A marker put in before the load: if it is still there afterwards, the refused document was
    // not partly written into the result.
    out.bilgi.Isimler = {"Kept"};
    std::string error;
    EXPECT_FALSE(ItemCatalogue::LoadFromText(j.dump(), out, error)) << c.what;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(out.bilgi.Isimler, std::vector<std::string>{"Kept"}) << c.what;  // a refused document changes nothing
  }
  // The first text breaks off inside a list; the second is valid JSON but has an array at the top
  // where an object is needed.
  for (const char* text : {"{\"Isimler\": [", "[1, 2]"}) {
    ItemCatalogue out;
    std::string error;
    EXPECT_FALSE(ItemCatalogue::LoadFromText(text, out, error)) << text;
  }
  // A broken document says where it breaks.
  ItemCatalogue out;
  std::string error;
  // The second line is a space, the 2, a comma and another comma, so the parser stops at the
  // second comma, in column 4.
  EXPECT_FALSE(ItemCatalogue::LoadFromText("{\"Fiyatlar\": [1,\n 2,, 3]}", out, error));
  EXPECT_NE(error.find("not valid JSON: line 2, column 4:"), std::string::npos) << error;
}

TEST(ItemCatalogueDocument, MaterialsTakeANameOrAFullDescription) {
  json j = ShippedJson();
  // Only entry 0 becomes an object; entry 1 stays a plain string, so both forms are read from the
  // same list in one load.
  j["Materials"][0] = {{"name", "blade_test"}, {"color", {1, 0, 0}}, {"texture", "steel"}};
  ItemCatalogue out;
  std::string error;
  ASSERT_TRUE(ItemCatalogue::LoadFromText(j.dump(), out, error)) << error;
  EXPECT_EQ(out.bilgi.Materials[0].name, "blade_test");
  EXPECT_EQ(out.bilgi.Materials[0].texture, "steel");
  EXPECT_FLOAT_EQ(out.bilgi.Materials[0].color.g, 0.f);
  EXPECT_EQ(out.bilgi.Materials[1].name, j["Materials"][1].get<std::string>());
}

TEST(ItemCatalogueDocument, ModelIdIsTheFirstExactMatch) {
  ItemBilgiData d;
  // The repeated name is set on the struct directly, since a loaded document with a model listed
  // twice is refused. Entries 0 and 2 match "Vane Knife" and the answer must be 0.
  d.IsimlerBaseTekil = {"Vane Knife", "Hand Spinner Tri", "Vane Knife"};
  const struct {
    const char* name;
    int id;
  } cases[] = {{"Vane Knife", 0}, {"Hand Spinner Tri", 1}, {"vane knife", -1}, {"Vane Knife ", -1}, {"", -1}};
  for (const auto& c : cases) {
    // A new capture for each name, so an error logged for an earlier miss is not counted against a
    // later hit.
    log::Capture cap;
    EXPECT_EQ(d.ModelIdGetir(c.name), c.id) << c.name;
    EXPECT_EQ(cap.Contains("Model Id bulunamadi", log::Level::Error), c.id < 0) << c.name;
  }
}

// The game with a refused catalogue document: logged, no items on offer, and the player's stored
// items untouched by the tidy and the sale that would otherwise drop or misprice them.
TEST_F(EconomyTest, RefusedDocumentGivesAnEmptyCatalogueAndLosesNoItem) {
  vn::testing::TempDir dir;
  json j = ShippedJson();
  // One glove icon fewer than the other glove lists is enough to have the whole document refused,
  // knives and capes included.
  j["ResimlerGlove"].erase(0);
  const fs::path file = dir.path() / "items.json";
  std::ofstream(file) << j.dump();
  ItemCatalogue::SetFile(file);

  log::Capture cap;
  const ItemCatalogue& doc = ItemCatalogue::Document();
  EXPECT_TRUE(doc.bilgi.Blank());
  EXPECT_TRUE(doc.MaterialsCape.empty());
  EXPECT_TRUE(cap.Contains("item catalogue refused", log::Level::Error));
  EXPECT_TRUE(cap.Contains(file.string(), log::Level::Error));
  EXPECT_TRUE(cap.Contains("\"ResimlerGlove\"", log::Level::Error));
  ItemCatalogue::Document();
  EXPECT_EQ(cap.Count("item catalogue refused"), 1u);  // read once per run

  // A glove (1001), a cape (2005), the starting knife and a knife held twice: the text must come
  // back unchanged, with its order and the duplicate kept.
  StoreText("1001,2005,48,12,12,3002");
  InventoryHelpers::SetCoin(70);
  InventoryHelpers::InventoryDuzenle();
  EXPECT_TRUE(cap.Contains("inventory not tidied", log::Level::Error));
  EXPECT_EQ(StoredText(), "1001,2005,48,12,12,3002");
  // With no price to pay out, the sale gives no value, and the coins stay at the 70 set above.
  EXPECT_FALSE(InventoryHelpers::ItemSat(2).has_value());
  EXPECT_EQ(InventoryHelpers::Coin(), 70);
  InventoryHelpers::InventoryEkle(7);  // a prize is still kept
  EXPECT_EQ(StoredText(), "1001,2005,48,12,12,3002,7");

  // Naming another file makes the next Document call read again, so the missing file is reported
  // although a document was already read.
  ItemCatalogue::SetFile(dir.path() / "absent.json");
  cap.Clear();
  EXPECT_TRUE(ItemCatalogue::Document().bilgi.Blank());
  EXPECT_TRUE(cap.Contains("cannot read", log::Level::Error));
}

TEST_F(EconomyTest, WithoutAHandedCatalogueTheDocumentPrices) {
  ItemCatalogue::SetFile(kShipped);
  const ItemBilgiData& d = ItemCatalogue::Document().bilgi;
  ASSERT_FALSE(d.Blank());
  // Compares addresses, so a copy with equal contents would not pass.
  EXPECT_EQ(&InventoryHelpers::Katalog(), &d);
  // Gloves are numbered from 1000 and capes from 2000: 1003 is glove 3 and 2002 is cape 2 in their
  // own price lists.
  EXPECT_EQ(InventoryHelpers::Fiyat(1003), d.FiyatlarEldiven[3]);
  EXPECT_EQ(InventoryHelpers::Fiyat(2002), d.FiyatlarCape[2]);

  // A handed catalogue serves while it lives.
  UseCatalogue({0, 7}, {0});
  EXPECT_EQ(InventoryHelpers::Fiyat(1), 7);
  // Destroying the handed catalogue is enough for the helpers to return to the document; nothing
  // has to clear their reference first.
  catalogue.reset();
  EXPECT_EQ(&InventoryHelpers::Katalog(), &d);
}

// The engine is a member, so it exists before SetUp runs. The component types are registered there
// because a scene names them by text and Load depends on that lookup.
class ItemBilgiScene : public EconomyTest {
 protected:
  void SetUp() override {
    EconomyTest::SetUp();
    ItemCatalogue::SetFile(kShipped);
    RegisterEconomyComponents(ComponentRegistry::Global());
  }
  // Wraps the component JSON, one or several joined by commas, in a scene with a single object.
  // Gives null when the scene is refused, the object is not found or it has no T, so callers
  // assert before use. The component belongs to its object and must not be deleted by the test.
  template <class T>
  T* Load(const std::string& components, const std::string& object = "Katalog") {
    const std::string text = R"({"objects": [ {"name": ")" + object + R"(", "components": [ )" + components + " ]} ]}";
    if (!engine.scenes().LoadSceneFromJson("kutu", text, LoadSceneMode::Single)) return nullptr;
    GameObject* go = engine.Find(object);
    return go ? go->GetComponent<T>() : nullptr;
  }
  Engine engine{EngineConfig{}};
};

TEST_F(ItemBilgiScene, ABlankComponentTakesTheDocument) {
  auto* bilgi = Load<ItemBilgi>(R"({"type": "ItemBilgi"}, {"type": "ItemBilgiCapeMaterials"})");
  ASSERT_NE(bilgi, nullptr);
  const ItemCatalogue& doc = ItemCatalogue::Document();
  EXPECT_EQ(bilgi->Isimler, doc.bilgi.Isimler);
  EXPECT_EQ(bilgi->FiyatlarEldiven, doc.bilgi.FiyatlarEldiven);
  EXPECT_EQ(bilgi->KutuFiyatSpinner, doc.bilgi.KutuFiyatSpinner);
  auto* capes = bilgi->gameObject().GetComponent<ItemBilgiCapeMaterials>();
  ASSERT_NE(capes, nullptr);
  ASSERT_EQ(capes->MaterialsCape.size(), doc.MaterialsCape.size());
  EXPECT_EQ(capes->MaterialsCape[1].name, doc.MaterialsCape[1].name);

  // Handed to the helpers, it prices the inventory; gone with its scene, the document does.
  InventoryHelpers::ItemBilgi = bilgi;
  // Cast to the base because Katalog returns the ItemBilgiData part, whose address may differ from
  // that of the component.
  EXPECT_EQ(&InventoryHelpers::Katalog(), static_cast<const ItemBilgiData*>(bilgi));
  // After this the pointer must not be used again; the next line compares only against the
  // document.
  engine.Destroy(&bilgi->gameObject());
  EXPECT_EQ(&InventoryHelpers::Katalog(), &doc.bilgi);
}

TEST_F(ItemBilgiScene, ASceneOfItsOwnIsCheckedLikeTheDocument) {
  // One knife short of the starting knife: refused, logged with the object's name.
  json j = ShippedJson();
  for (const char* k : {"IsimlerBase", "Isimler", "Fiyatlar", "Materials", "MaterialsSap", "MaterialsSpinnerEk",
                        "Resimler", "Kuru1Olasilik", "KutuSpinnerOlasiliklar"})
    j[k] = json(std::vector<json>(j[k].begin(), j[k].begin() + 48));
  // Cape materials belong to a component of their own, ItemBilgiCapeMaterials, so the key is taken
  // out before the document becomes an ItemBilgi.
  j.erase("MaterialsCape");
  j["type"] = "ItemBilgi";
  log::Capture cap;
  auto* bilgi = Load<ItemBilgi>(j.dump());
  ASSERT_NE(bilgi, nullptr);
  // The refused component still exists but stays blank; it does not fall back to the shipped
  // document.
  EXPECT_TRUE(bilgi->Blank());
  EXPECT_TRUE(cap.Contains("object \"Katalog\" refused", log::Level::Error));
  EXPECT_TRUE(cap.Contains("starting knife", log::Level::Error));

  // With the knife back, the scene's own values stand.
  j = ShippedJson();
  j.erase("MaterialsCape");
  j["type"] = "ItemBilgi";
  j["KutuFiyatBicak"] = 999;
  j["Isimler"][5] = "Scene Skin";
  // A new object name, so the lookup by name cannot return the refused component's object.
  bilgi = Load<ItemBilgi>(j.dump(), "Katalog2");
  ASSERT_NE(bilgi, nullptr);
  EXPECT_EQ(bilgi->KutuFiyatBicak, 999);
  EXPECT_EQ(bilgi->Isimler[5], "Scene Skin");
}

}  // namespace
