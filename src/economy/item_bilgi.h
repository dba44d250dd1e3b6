#pragma once
// The item catalogue: names, prices, materials, icons and case odds of every item, set by the
// designers in data/items.json. Item ids index it (see item_types.h): knife k is entry k of every
// knife list, glove 1000 + i entry i of every glove list, and so on.
//
// Document: one JSON object whose keys are the field names below, all required:
//   knife lists (one entry per knife, all the same length):
//     "IsimlerBase", "Isimler", "Fiyatlar", "Materials", "MaterialsSap", "MaterialsSpinnerEk",
//     "Resimler", "Kuru1Olasilik", "KutuSpinnerOlasiliklar"
//   glove lists: "IsimlerEldiven", "FiyatlarEldiven", "MaterialPathEldivenler", "ResimlerGlove",
//     "KutuEldivenOlasiliklar"
//   cape lists: "IsimlerCape", "FiyatlarCape", "ResimlerCape", "MaterialsCape"
//   player-effect lists: "IsimlerPlayerEffect", "FiyatlarPlayerEffect", "ResimlerPlayerEffect"
//   coin prizes (parallel): "KutuZpler", "KutuZpOlasilik", "KutuZpResimler"
//   "IsimlerBaseTekil" (one name per knife model), "KutuRareResim", "KutuBicakOlasilik",
//   "KutuEldivenOlasilik", "KutuSpinnerOlasilik", "KutuFiyatBicak", "KutuFiyatEldiven",
//   "KutuFiyatSpinner".
// Materials are a material name or { "name", "color", "texture" }; pictures are picture names.
//
// What the game relies on, checked when the document is read (a document that fails is refused
// whole, logged with the file and the list at fault, and the game runs with an empty catalogue):
//   - the lists of one kind have equal lengths, and so do the coin-prize lists;
//   - knives 48 (the starting knife) and 40 (the partner gift), glove 0 (the arms of a fresh
//     install), cape 0 and effect 0 exist; cape 0 and effect 0 ("none", held by everybody) are free;
//   - every knife's model name is one of IsimlerBaseTekil, which names each model once;
//   - a knife that can drop from the spinner case is a hand spinner ("Hand Spinner" in its model
//     name): the market leaves spinners out by that name;
//   - prices, weights and coin prizes are not negative, probabilities lie in [0, 1], and no kind
//     outgrows its thousand ids.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.h"
#include "platform/render.h"

namespace vn {

// The catalogue values as plain data, shared by the document and the scene component.
struct ItemBilgiData {
  // Knife model names, one per 3D model; the position is the model id.
  std::vector<std::string> IsimlerBaseTekil;
  // Per knife: its model name (shown above the item name).
  std::vector<std::string> IsimlerBase;
  // Per knife: the skin name.
  std::vector<std::string> Isimler;
  std::vector<std::string> IsimlerEldiven;
  std::vector<std::string> IsimlerCape;
  std::vector<std::string> IsimlerPlayerEffect;
  // Prices in coins. A free knife or glove (0) is owned by everybody; a cape or effect of price 0
  // is not sold.
  std::vector<int> Fiyatlar;
  std::vector<int> FiyatlarEldiven;
  std::vector<int> FiyatlarCape;
  std::vector<int> FiyatlarPlayerEffect;
  // Per knife: blade, handle and the third material of spinner models.
  std::vector<Material> Materials;
  std::vector<Material> MaterialsSap;
  std::vector<Material> MaterialsSpinnerEk;
  // Per glove: resource path of its material, loaded when shown.
  std::vector<std::string> MaterialPathEldivenler;
  // Icons.
  std::vector<std::string> Resimler;
  std::vector<std::string> ResimlerGlove;
  std::vector<std::string> ResimlerCape;
  std::vector<std::string> ResimlerPlayerEffect;
  // Case weights: per knife in the knife and booster cases, per glove in the glove case, per knife
  // in the spinner case.
  std::vector<int> Kuru1Olasilik;
  std::vector<int> KutuEldivenOlasiliklar;
  std::vector<int> KutuSpinnerOlasiliklar;
  // Coin prizes of the cases: amount, weight and icon of each.
  std::vector<int> KutuZpler;
  std::vector<int> KutuZpOlasilik;
  std::vector<std::string> KutuZpResimler;
  // Icon of an unrevealed rare item.
  std::string KutuRareResim;
  // Probability of a coin prize per case kind.
  float KutuBicakOlasilik = 0.f;
  float KutuEldivenOlasilik = 0.f;
  float KutuSpinnerOlasilik = 0.f;
  // Case prices in coins.
  int KutuFiyatBicak = 0;
  int KutuFiyatEldiven = 0;
  int KutuFiyatSpinner = 0;

  // Position of `baseName` in IsimlerBaseTekil (exact, case-sensitive, first match); -1 with the
  // error "Model Id bulunamadi" logged when no model has that name.
  int ModelIdGetir(std::string_view baseName) const;

  // No list holds anything: nothing was configured (or the document was refused).
  bool Blank() const;
};

// Checks what the game relies on (see the top of this file). `capeMaterials` is checked against
// the cape lists when given. "" when usable, else what is wrong, naming the list.
std::string ValidateItemBilgi(const ItemBilgiData& d, const std::vector<Material>* capeMaterials);

// Catalogue record: the scene object the item screens hand to InventoryHelpers. A scene that sets
// none of its lists gets the whole catalogue document when the object wakes; one that sets its own
// is checked like the document and emptied, with an error logged, when it fails.
class ItemBilgi : public Component, public ItemBilgiData {
 public:
  void Awake() override;
};

// The cape materials, one per cape, kept apart from the catalogue because only the player's body
// uses them. Left empty in the scene, they come from the catalogue document.
class ItemBilgiCapeMaterials : public Component {
 public:
  std::vector<Material> MaterialsCape;
  void Awake() override;
};

// The catalogue document.
struct ItemCatalogue {
  ItemBilgiData bilgi;
  std::vector<Material> MaterialsCape;

  // Reads and checks a document; on failure `out` is left as it was and `error` says why (Load
  // names the file first).
  static bool LoadFromText(std::string_view text, ItemCatalogue& out, std::string& error);
  static bool Load(const std::filesystem::path& file, ItemCatalogue& out, std::string& error);

  // The document, read once on first use. A document that is missing or refused is logged as an
  // error and gives an empty catalogue for the run.
  static const ItemCatalogue& Document();
  // Where Document() reads from (tests, tools with another data folder); re-read at the next use.
  static void SetFile(std::filesystem::path file);
  static std::filesystem::path File();
};

}  // namespace vn
