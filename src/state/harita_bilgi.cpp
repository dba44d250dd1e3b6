/*
 * Reads the map catalogue from a JSON document, checks it and keeps one process-wide copy. The
 * first call of Catalogue() fills that copy through Load, LoadFromText and ReadNames, and
 * SetCatalogueFile makes the next call read again. Active() prefers a live component's lists over
 * the copy, while Awake fills a component's empty lists from it.
 */
#include "state/harita_bilgi.h"

#include "platform/files.h"

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>
#include <sstream>

#include "platform/log.h"
#include "platform/registry.h"
#include "state/game_state.h"

#ifndef VELONAUT_SOURCE_DATA_DIR
// Used when the build does not define the folder; being relative, it depends on the working
// directory.
#define VELONAUT_SOURCE_DATA_DIR "data"
#endif

namespace vn {
namespace {

// `data` is refilled in place on a re-read, so a reference handed out by Catalogue() stays valid
// while its lists change.
struct CatalogueSlot {
  std::shared_ptr<HaritaBilgi> data = std::make_shared<HaritaBilgi>();
  std::filesystem::path file = std::filesystem::path(VELONAUT_SOURCE_DATA_DIR) / "harita_bilgi.json";
  bool loaded = false;
};

CatalogueSlot& Slot() {
  static CatalogueSlot s;
  return s;
}

// Reads one list of names; "" when fine, else what is wrong.
std::string ReadNames(const nlohmann::json& doc, const char* key, bool required, std::vector<std::string>& out,
                      bool checkAsMapNames) {
  // Cleared before the key is looked up, so an absent optional list ends up empty.
  out.clear();
  if (!doc.contains(key)) return required ? std::string("\"") + key + "\" is missing" : "";
  const auto& arr = doc[key];
  if (!arr.is_array()) return std::string("\"") + key + "\" is not an array";
  std::set<std::string> seen;
  for (size_t i = 0; i < arr.size(); ++i) {
    const std::string at = std::string(key) + "[" + std::to_string(i) + "]";
    if (!arr[i].is_string()) return at + " is not a string";
    std::string name = arr[i].get<std::string>();
    // Picture lists skip these checks: pictures may repeat, and an empty entry keeps the later
    // ones at the index of their map.
    if (checkAsMapNames) {
      if (name.empty()) return at + " is empty";
      // Server map names are split at "-", so a name holding one could never be read back.
      if (name.find('-') != std::string::npos) return at + " \"" + name + "\" holds a '-'";
      if (name == kRandomMapIsim) return at + " \"" + name + "\" is reserved for maps drawn at random";
      // The comparison is exact, so names that differ only in case count as different.
      if (!seen.insert(name).second) return at + " \"" + name + "\" appears twice";
    }
    out.push_back(std::move(name));
  }
  return {};
}

}  // namespace

bool HaritaBilgi::LoadFromText(std::string_view text, HaritaBilgi& out, std::string& error) {
  nlohmann::json doc;
  if (!ParseJson(text, doc, error)) {
    error = "not valid JSON: " + error;
    return false;
  }
  if (!doc.is_object()) {
    error = "not a JSON object";
    return false;
  }
  // Lists are gathered here first, so a document refused at its last list leaves `out` as it was.
  HaritaBilgi tmp;
  for (const auto& [key, list, required, names] :
       {std::tuple{"Isimler", &tmp.Isimler, true, true}, std::tuple{"IsimlerSurf", &tmp.IsimlerSurf, true, true},
        std::tuple{"Resimler", &tmp.Resimler, false, false},
        std::tuple{"ResimlerSurf", &tmp.ResimlerSurf, false, false}}) {
    std::string e = ReadNames(doc, key, required, *list, names);
    if (!e.empty()) {
      error = e;
      return false;
    }
  }
  // Moved list by list rather than as a whole object, which leaves SurfHaritalar, the scene's own
  // references, untouched.
  out.Isimler = std::move(tmp.Isimler);
  out.IsimlerSurf = std::move(tmp.IsimlerSurf);
  out.Resimler = std::move(tmp.Resimler);
  out.ResimlerSurf = std::move(tmp.ResimlerSurf);
  return true;
}

bool HaritaBilgi::Load(const std::filesystem::path& file, HaritaBilgi& out, std::string& error) {
  std::string text;
  if (!ReadTextFile(file, text, error)) return false;
  if (!LoadFromText(text, out, error)) {
    error = file.string() + ": " + error;
    return false;
  }
  return true;
}

const HaritaBilgi& HaritaBilgi::Catalogue() {
  CatalogueSlot& s = Slot();
  if (!s.loaded) {
    // Set before reading, so a refused document is logged once and not tried again until
    // SetCatalogueFile is called.
    s.loaded = true;
    std::string error;
    HaritaBilgi& d = *s.data;
    if (!Load(s.file, d, error)) {
      log::Error("map catalogue refused, no Casual or Surf maps this run: {}", error);
      // A failed Load leaves the lists alone, so after a change of file the previous catalogue's
      // names would otherwise stay in use.
      d.Isimler.clear();
      d.IsimlerSurf.clear();
      d.Resimler.clear();
      d.ResimlerSurf.clear();
    }
  }
  return *s.data;
}

const HaritaBilgi& HaritaBilgi::Active() {
  if (HaritaBilgi* live = GameState::haritaBilgi.get()) return *live;
  return Catalogue();
}

void HaritaBilgi::SetCatalogueFile(std::filesystem::path file) {
  CatalogueSlot& s = Slot();
  s.file = std::move(file);
  s.loaded = false;
}

std::filesystem::path HaritaBilgi::CatalogueFile() { return Slot().file; }

void HaritaBilgi::Awake() {
  const HaritaBilgi& cat = Catalogue();
  // Each list is decided by itself: a scene may bring its own names and still take the catalogue's
  // pictures.
  if (Isimler.empty()) Isimler = cat.Isimler;
  if (Resimler.empty()) Resimler = cat.Resimler;
  if (IsimlerSurf.empty()) IsimlerSurf = cat.IsimlerSurf;
  if (ResimlerSurf.empty()) ResimlerSurf = cat.ResimlerSurf;
}

void RegisterStateComponents(ComponentRegistry& r) {
  if (r.Find("HaritaBilgi")) return;
  r.Register<HaritaBilgi>("HaritaBilgi")
      .Field("Isimler", &HaritaBilgi::Isimler)
      .Field("Resimler", &HaritaBilgi::Resimler)
      .Field("IsimlerSurf", &HaritaBilgi::IsimlerSurf)
      .Field("ResimlerSurf", &HaritaBilgi::ResimlerSurf)
      .Field("SurfHaritalar", &HaritaBilgi::SurfHaritalar);
}

}  // namespace vn
