/*
 * Turns the text of a map lookup answer into a MapInfoResult, failing only when the text is not a
 * JSON object. ReadMapInfoResult parses, MapInfoResultFromJson walks the entries, and the two
 * field readers note bad values through Warn.
 */
#include "state/map_info.h"

#include <cstdint>

namespace vn {
namespace {

// Callers that pass no list simply lose the warnings.
void Warn(std::vector<std::string>* warnings, std::string text) {
  if (warnings) warnings->push_back(std::move(text));
}

void ReadString(const nlohmann::json& obj, const char* key, std::string& out, const std::string& at,
                std::vector<std::string>* warnings) {
  out.clear();
  auto it = obj.find(key);
  // An absent key and an explicit null both keep the empty value without a warning.
  if (it == obj.end() || it->is_null()) return;
  if (!it->is_string()) return Warn(warnings, at + "." + key + " is not a string");
  out = it->get<std::string>();
}

void ReadInt(const nlohmann::json& obj, const char* key, int& out, const std::string& at,
             std::vector<std::string>* warnings) {
  out = 0;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return;
  if (!it->is_number_integer()) return Warn(warnings, at + "." + key + " is not an integer");
  const auto v = it->get<long long>();
  // Checked at full width before narrowing: 3000000000 is reported and `out` stays 0.
  if (v < INT32_MIN || v > INT32_MAX) return Warn(warnings, at + "." + key + " is out of range");
  out = static_cast<int>(v);
}

}  // namespace

bool MapInfoResultFromJson(const nlohmann::json& doc, MapInfoResult& out, std::string& error,
                       std::vector<std::string>* warnings) {
  // Drops entries of an earlier answer, also when this one fails.
  out = {};
  if (!doc.is_object()) {
    error = "the map lookup answer is not a JSON object";
    return false;
  }
  auto it = doc.find("mapinfos");
  if (it == doc.end() || it->is_null()) return true;
  if (!it->is_array()) {
    Warn(warnings, "mapinfos is not an array");
    return true;
  }
  for (size_t i = 0; i < it->size(); ++i) {
    const auto& e = (*it)[i];
    const std::string at = "mapinfos[" + std::to_string(i) + "]";
    MapInfo m;
    // A bad entry is still appended with zero values, so indices match the document: [5, {...}]
    // gives two entries, the first blank.
    if (!e.is_object()) {
      Warn(warnings, at + " is not an object");
    } else {
      ReadString(e, "map", m.map, at, warnings);
      ReadString(e, "ipport", m.ipport, at, warnings);
      ReadString(e, "server", m.server, at, warnings);
      ReadInt(e, "user", m.user, at, warnings);
    }
    out.mapinfos.push_back(std::move(m));
  }
  return true;
}

bool ReadMapInfoResult(std::string_view text, MapInfoResult& out, std::string& error,
                       std::vector<std::string>* warnings) {
  // The false turns exceptions off; malformed text comes back as a discarded value instead.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) {
    out = {};
    error = "the map lookup answer is not valid JSON";
    return false;
  }
  return MapInfoResultFromJson(doc, out, error, warnings);
}

}  // namespace vn
