#pragma once
// The server-info service's answer to a map lookup: which game servers have room for a map.
//   { "mapinfos": [ { "map": "Parkour-Survival", "ipport": "10.0.0.5:3000", "server": "EU 1", "user": 7 } ] }
// As with every remote document, an absent key reads as the zero value of its field. The caller
// uses the first entry only; an empty list means every server is full.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace vn {

struct MapInfo {
  std::string map;     // server map name
  std::string ipport;  // host and port of the game server, joined by a colon
  std::string server;  // display name of that server
  int user = 0;        // players on it
};

struct MapInfoResult {
  std::vector<MapInfo> mapinfos;
};

// Reads an answer. False with a reason when the text is not a JSON object; a field of the wrong
// type reads as its zero value and is named in `warnings`.
bool ReadMapInfoResult(std::string_view text, MapInfoResult& out, std::string& error,
                       std::vector<std::string>* warnings = nullptr);
bool MapInfoResultFromJson(const nlohmann::json& doc, MapInfoResult& out, std::string& error,
                       std::vector<std::string>* warnings = nullptr);

}  // namespace vn
