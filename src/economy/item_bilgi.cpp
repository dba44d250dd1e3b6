/*
 * Reads the item catalogue from its JSON document, checks it as a whole and supplies it to the
 * scene components. A request to Document() runs through Load, LoadFromText, one ReadKey per field
 * and then ValidateItemBilgi, and the result stays in one slot that both Awake methods copy from.
 * Errors travel as strings where empty means success, so the first problem found is the one
 * reported.
 */
#include "economy/item_bilgi.h"

#include "platform/files.h"

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "economy/item_types.h"
#include "platform/log.h"
#include "platform/registry.h"

#ifndef VELONAUT_SOURCE_DATA_DIR
// Fallback when the build defines no folder: the path is relative, so it resolves against the
// working directory of the process.
#define VELONAUT_SOURCE_DATA_DIR "data"
#endif

namespace vn {
namespace {

// Document() refills `data` in place and never swaps the pointer, so a reference it returned
// earlier stays valid across a reload but then shows the new contents.
struct DocumentSlot {
  std::shared_ptr<ItemCatalogue> data = std::make_shared<ItemCatalogue>();
  std::filesystem::path file = std::filesystem::path(VELONAUT_SOURCE_DATA_DIR) / "items.json";
  bool loaded = false;
};

// The local static is built on the first call, so the slot does not depend on the initialization
// order of globals in other source files.
DocumentSlot& Slot() {
  static DocumentSlot s;
  return s;
}

// One list of a kind, for the length check.
struct Column {
  const char* name;
  size_t size;
};

// "" when every list of the group is as long as the first one.
std::string SameLengths(const char* group, std::initializer_list<Column> cols) {
  // `cols` must hold at least one column. The first one sets the expected length, so it is named
  // as the reference: with 50 "Isimler" and 49 "Fiyatlar" the message says that "Fiyatlar" has 49
  // entries but "Isimler" has 50.
  const Column& first = *cols.begin();
  for (const Column& c : cols) {
    if (c.size != first.size)
      return std::string("\"") + c.name + "\" has " + std::to_string(c.size) + " entries but \"" + first.name +
             "\" has " + std::to_string(first.size) + "; the " + group + " lists must be parallel";
  }
  return {};
}

// Reports the first negative entry with its index; zero passes, and so does an empty list.
std::string NoNegative(const char* name, const std::vector<int>& v) {
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] < 0) return std::string("\"") + name + "\"[" + std::to_string(i) + "] is negative";
  return {};
}

// A missing key is an error, not a default. The presence test must come first, because operator[]
// on a const json object requires the key to exist. FieldCodec<T>::Set does the conversion, and
// its non-empty result becomes the error, prefixed with the key.
template <class T>
std::string ReadKey(const nlohmann::json& doc, const char* key, T& out) {
  if (!doc.contains(key)) return std::string("\"") + key + "\" is missing";
  std::string e = detail::FieldCodec<T>::Set(out, doc[key], nullptr, key);
  if (!e.empty()) return std::string("\"") + key + "\": " + e;
  return {};
}

}  // namespace

// Linear scan whose position is the result. Callers have to test for -1 before using it as an
// index.
int ItemBilgiData::ModelIdGetir(std::string_view baseName) const {
  for (size_t i = 0; i < IsimlerBaseTekil.size(); ++i)
    if (IsimlerBaseTekil[i] == baseName) return static_cast<int>(i);
  log::Error("Model Id bulunamadi: \"{}\"", baseName);
  return -1;
}

// Looks at the lists alone. A scene that sets just a case price, a probability or KutuRareResim
// still counts as blank, and Awake then overwrites those values with the document's.
bool ItemBilgiData::Blank() const {
  return IsimlerBaseTekil.empty() && IsimlerBase.empty() && Isimler.empty() && IsimlerEldiven.empty() &&
         IsimlerCape.empty() && IsimlerPlayerEffect.empty() && Fiyatlar.empty() && FiyatlarEldiven.empty() &&
         FiyatlarCape.empty() && FiyatlarPlayerEffect.empty() && Materials.empty() && MaterialsSap.empty() &&
         MaterialsSpinnerEk.empty() && MaterialPathEldivenler.empty() && Resimler.empty() && ResimlerGlove.empty() &&
         ResimlerCape.empty() && ResimlerPlayerEffect.empty() && Kuru1Olasilik.empty() &&
         KutuEldivenOlasiliklar.empty() && KutuSpinnerOlasiliklar.empty() && KutuZpler.empty() &&
         KutuZpOlasilik.empty() && KutuZpResimler.empty();
}

// The order of the checks matters: equal lengths first, then the required entries, because later
// steps index one list with a position taken from another. Without `capeMaterials` the cape names'
// own length stands in for it, so that column cannot fail.
std::string ValidateItemBilgi(const ItemBilgiData& d, const std::vector<Material>* capeMaterials) {
  // Parallel lists: a short list would make some item's price, icon or odds an out-of-range read.
  const size_t capeMats = capeMaterials ? capeMaterials->size() : d.IsimlerCape.size();
  // The braces build all five results before the loop starts; the loop then returns the first
  // non-empty one, so knife errors win over glove errors and so on.
  for (const std::string& e :
       {SameLengths("knife", {{"Isimler", d.Isimler.size()},
                              {"IsimlerBase", d.IsimlerBase.size()},
                              {"Fiyatlar", d.Fiyatlar.size()},
                              {"Materials", d.Materials.size()},
                              {"MaterialsSap", d.MaterialsSap.size()},
                              {"MaterialsSpinnerEk", d.MaterialsSpinnerEk.size()},
                              {"Resimler", d.Resimler.size()},
                              {"Kuru1Olasilik", d.Kuru1Olasilik.size()},
                              {"KutuSpinnerOlasiliklar", d.KutuSpinnerOlasiliklar.size()}}),
        SameLengths("glove", {{"IsimlerEldiven", d.IsimlerEldiven.size()},
                              {"FiyatlarEldiven", d.FiyatlarEldiven.size()},
                              {"MaterialPathEldivenler", d.MaterialPathEldivenler.size()},
                              {"ResimlerGlove", d.ResimlerGlove.size()},
                              {"KutuEldivenOlasiliklar", d.KutuEldivenOlasiliklar.size()}}),
        SameLengths("cape", {{"IsimlerCape", d.IsimlerCape.size()},
                             {"FiyatlarCape", d.FiyatlarCape.size()},
                             {"ResimlerCape", d.ResimlerCape.size()},
                             {"MaterialsCape", capeMats}}),
        SameLengths("player effect", {{"IsimlerPlayerEffect", d.IsimlerPlayerEffect.size()},
                                      {"FiyatlarPlayerEffect", d.FiyatlarPlayerEffect.size()},
                                      {"ResimlerPlayerEffect", d.ResimlerPlayerEffect.size()}}),
        SameLengths("coin prize", {{"KutuZpler", d.KutuZpler.size()},
                                   {"KutuZpOlasilik", d.KutuZpOlasilik.size()},
                                   {"KutuZpResimler", d.KutuZpResimler.size()}})})
    if (!e.empty()) return e;

  // The items the code names.
  const auto need = [](size_t count, int index, const char* list, const char* why) -> std::string {
    // `index` must not be negative, or the cast would turn it into a huge number. With 48 knives
    // the valid indices are 0 to 47, so index 48 is reported as missing; 49 is the smallest count
    // that passes.
    if (static_cast<size_t>(index) < count) return {};
    return std::string("\"") + list + "\" has " + std::to_string(count) + " entries; entry " + std::to_string(index) +
           " (" + why + ") is missing";
  };
  // Knife 40, the partner gift, exists whenever the starting knife 48 does.
  static_assert(itemid::kGiftKnife < itemid::kStartKnife);
  for (const std::string& e : {need(d.Isimler.size(), itemid::kStartKnife, "Isimler", "the starting knife"),
                               need(d.IsimlerEldiven.size(), 0, "IsimlerEldiven", "the glove of a fresh install"),
                               need(d.IsimlerCape.size(), 0, "IsimlerCape", "no cape"),
                               need(d.IsimlerPlayerEffect.size(), 0, "IsimlerPlayerEffect", "no effect")})
    if (!e.empty()) return e;
  // Every tidy adds cape 0 and effect 0 and keeps priced entries: priced, they would pile up.
  if (d.FiyatlarCape[0] != 0) return "\"FiyatlarCape\"[0] must be 0: cape 0 is \"no cape\", held by everybody";
  // Entry 0 exists at this point: the checks above proved the effect names non-empty and the price
  // list equally long. The cape check before it relies on the same.
  if (d.FiyatlarPlayerEffect[0] != 0)
    return "\"FiyatlarPlayerEffect\"[0] must be 0: effect 0 is \"no effect\", held by everybody";

  // Ids are thousands per kind; a longer list would run into the next kind's ids.
  if (d.Isimler.size() > static_cast<size_t>(itemid::kGloveBase))
    return "\"Isimler\" has more than 1000 knives";
  // Exactly 1000 entries still fit: glove 999 gets id 1999, one below kCapeBase. Player effects
  // have no such limit here because theirs is the last range, and Tip() gives them every id from
  // 3000 up.
  if (d.IsimlerEldiven.size() > 1000u) return "\"IsimlerEldiven\" has more than 1000 gloves";
  if (d.IsimlerCape.size() > 1000u) return "\"IsimlerCape\" has more than 1000 capes";

  // The set holds views into the strings of `d`, which is const here and outlives the set, so no
  // name is copied.
  std::set<std::string_view> models;
  for (size_t i = 0; i < d.IsimlerBaseTekil.size(); ++i) {
    const std::string& m = d.IsimlerBaseTekil[i];
    const std::string at = "\"IsimlerBaseTekil\"[" + std::to_string(i) + "]";
    if (m.empty()) return at + " is empty";
    // The model lookup takes the first match: a second entry could never be shown.
    if (!models.insert(m).second) return at + " \"" + m + "\" appears twice";
  }
  // `i` also indexes KutuSpinnerOlasiliklar, which the knife length check made as long as
  // IsimlerBase.
  for (size_t i = 0; i < d.IsimlerBase.size(); ++i) {
    if (!models.count(d.IsimlerBase[i]))
      return "\"IsimlerBase\"[" + std::to_string(i) + "] \"" + d.IsimlerBase[i] +
             "\" is not a model of \"IsimlerBaseTekil\"";
    // Only a positive weight demands the name. A knife of another model passes with weight 0 and
    // is refused with weight 5.
    if (d.KutuSpinnerOlasiliklar[i] > 0 && d.IsimlerBase[i].find("Hand Spinner") == std::string::npos)
      return "\"KutuSpinnerOlasiliklar\"[" + std::to_string(i) + "] puts \"" + d.IsimlerBase[i] +
             "\" in the spinner case, but hand spinners carry \"Hand Spinner\" in their model name";
  }

  // The pairs carry pointers, so the lists are checked without being copied.
  for (const auto& [name, list] : {std::pair{"Fiyatlar", &d.Fiyatlar}, std::pair{"FiyatlarEldiven", &d.FiyatlarEldiven},
                                   std::pair{"FiyatlarCape", &d.FiyatlarCape},
                                   std::pair{"FiyatlarPlayerEffect", &d.FiyatlarPlayerEffect},
                                   std::pair{"Kuru1Olasilik", &d.Kuru1Olasilik},
                                   std::pair{"KutuEldivenOlasiliklar", &d.KutuEldivenOlasiliklar},
                                   std::pair{"KutuSpinnerOlasiliklar", &d.KutuSpinnerOlasiliklar},
                                   std::pair{"KutuZpler", &d.KutuZpler}, std::pair{"KutuZpOlasilik", &d.KutuZpOlasilik}})
    if (std::string e = NoNegative(name, *list); !e.empty()) return e;
  // Written as a negated range test so that NaN, for which both comparisons are false, is refused
  // too.
  for (const auto& [name, p] : {std::pair{"KutuBicakOlasilik", d.KutuBicakOlasilik},
                                std::pair{"KutuEldivenOlasilik", d.KutuEldivenOlasilik},
                                std::pair{"KutuSpinnerOlasilik", d.KutuSpinnerOlasilik}})
    if (!(p >= 0.f && p <= 1.f)) return std::string("\"") + name + "\" must lie between 0 and 1";
  // A price of 0 is accepted.
  for (const auto& [name, price] : {std::pair{"KutuFiyatBicak", d.KutuFiyatBicak},
                                    std::pair{"KutuFiyatEldiven", d.KutuFiyatEldiven},
                                    std::pair{"KutuFiyatSpinner", d.KutuFiyatSpinner}})
    if (price < 0) return std::string("\"") + name + "\" is negative";
  return {};
}

// Everything is read into a local catalogue and moved to `out` only after the last check, so a
// refused document never leaves a half-filled result.
bool ItemCatalogue::LoadFromText(std::string_view text, ItemCatalogue& out, std::string& error) {
  nlohmann::json doc;
  if (!ParseJson(text, doc, error)) {
    error = "not valid JSON: " + error;
    return false;
  }
  if (!doc.is_object()) {
    error = "not a JSON object";
    return false;
  }
  ItemCatalogue tmp;
  ItemBilgiData& d = tmp.bilgi;
  std::string e;
// The member's name doubles as the JSON key, so renaming a field of ItemBilgiData also changes the
// document format. Once `e` is set, the remaining reads are skipped and the first error survives.
#define VN_READ(field) \
  if (e.empty()) e = ReadKey(doc, #field, d.field);
  VN_READ(IsimlerBaseTekil)
  VN_READ(IsimlerBase)
  VN_READ(Isimler)
  VN_READ(IsimlerEldiven)
  VN_READ(IsimlerCape)
  VN_READ(IsimlerPlayerEffect)
  VN_READ(Fiyatlar)
  VN_READ(FiyatlarEldiven)
  VN_READ(FiyatlarCape)
  VN_READ(FiyatlarPlayerEffect)
  VN_READ(Materials)
  VN_READ(MaterialsSap)
  VN_READ(MaterialsSpinnerEk)
  VN_READ(MaterialPathEldivenler)
  VN_READ(Resimler)
  VN_READ(ResimlerGlove)
  VN_READ(ResimlerCape)
  VN_READ(ResimlerPlayerEffect)
  VN_READ(Kuru1Olasilik)
  VN_READ(KutuEldivenOlasiliklar)
  VN_READ(KutuSpinnerOlasiliklar)
  VN_READ(KutuZpler)
  VN_READ(KutuZpOlasilik)
  VN_READ(KutuZpResimler)
  VN_READ(KutuRareResim)
  VN_READ(KutuBicakOlasilik)
  VN_READ(KutuEldivenOlasilik)
  VN_READ(KutuSpinnerOlasilik)
  VN_READ(KutuFiyatBicak)
  VN_READ(KutuFiyatEldiven)
  VN_READ(KutuFiyatSpinner)
#undef VN_READ
  if (e.empty()) e = ReadKey(doc, "MaterialsCape", tmp.MaterialsCape);
  // Runs only if every key was read, since a list left empty by a failed read would produce a
  // misleading length error. The cape materials are passed along because they live outside
  // ItemBilgiData.
  if (e.empty()) e = ValidateItemBilgi(d, &tmp.MaterialsCape);
  if (!e.empty()) {
    error = std::move(e);
    return false;
  }
  out = std::move(tmp);
  return true;
}

// Content errors get the file's path in front here; an error from ReadTextFile is passed on as it
// was written.
bool ItemCatalogue::Load(const std::filesystem::path& file, ItemCatalogue& out, std::string& error) {
  std::string text;
  if (!ReadTextFile(file, text, error)) return false;
  if (!LoadFromText(text, out, error)) {
    error = file.string() + ": " + error;
    return false;
  }
  return true;
}

const ItemCatalogue& ItemCatalogue::Document() {
  DocumentSlot& s = Slot();
  if (!s.loaded) {
    // Set before the attempt, so a failed load is not repeated, and not logged again, at every
    // call.
    s.loaded = true;
    std::string error;
    // A failed Load leaves its target untouched. After SetFile that would be the previous file's
    // catalogue, which is why the slot is explicitly emptied below.
    if (!Load(s.file, *s.data, error)) {
      // The inventory is not tidied against an empty catalogue, so no stored item is lost.
      log::Error("item catalogue refused, no items this run: {}", error);
      *s.data = ItemCatalogue{};
    }
  }
  return *s.data;
}

// Nothing is read here. The old contents stay in the slot until the next Document() call, and
// components that have already copied them keep their copies.
void ItemCatalogue::SetFile(std::filesystem::path file) {
  DocumentSlot& s = Slot();
  s.file = std::move(file);
  s.loaded = false;
}

std::filesystem::path ItemCatalogue::File() { return Slot().file; }

void ItemBilgi::Awake() {
  // Binding to the plain base makes the assignments below replace the catalogue values alone and
  // leave the Component part as it is.
  ItemBilgiData& mine = *this;
  if (mine.Blank()) {
    mine = ItemCatalogue::Document().bilgi;
    return;
  }
  // Passes null because a scene's cape materials sit in a separate component,
  // ItemBilgiCapeMaterials, so their count is not compared here.
  const std::string e = ValidateItemBilgi(mine, nullptr);
  if (e.empty()) return;
  log::Error("item catalogue of object \"{}\" refused, no items in this scene: {}", gameObject().name, e);
  mine = ItemBilgiData{};
}

// A list set in the scene is kept as it stands. If the document was refused, its list is empty and
// this one stays empty too.
void ItemBilgiCapeMaterials::Awake() {
  if (MaterialsCape.empty()) MaterialsCape = ItemCatalogue::Document().MaterialsCape;
}

}  // namespace vn
