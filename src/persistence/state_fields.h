#pragma once
// GameState fields and Prefs properties by name, for tools (the headless simulator's "state" key,
// replays, test scripts):
//   "GameState.OyunMode": "Surf", "GameState.SurfSliding": true, "GameState.mapIdx": 3,
//   "Prefs.Sensivity": 1.5, "Prefs.ControlType": "Tap"
// Every field and property of a simple type is reachable: booleans, integers, floats, doubles,
// texts, and enumerations by exact member name. A Prefs property is set through its setter, so its
// rules hold (a nick is cut, ControlType refreshes GameState::ControlTypeCache) and it is stored.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace vn {

// Sets one field or property. False with a reason (unknown name, wrong value type, a read-only
// property) when nothing was changed.
bool SetStateValue(std::string_view name, const nlohmann::json& value, std::string& error);
// Reads one field or property as JSON (enumerations as member names).
bool GetStateValue(std::string_view name, nlohmann::json& value, std::string& error);
// Applies every member of a JSON object in order; each failure adds one text to `errors` and the
// rest still apply. True when all applied.
bool SetStateValues(const nlohmann::json& values, std::vector<std::string>& errors);
// Every name the two calls accept, GameState fields first.
std::vector<std::string> StateFieldNames();

}  // namespace vn
