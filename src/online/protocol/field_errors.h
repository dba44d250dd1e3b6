#pragma once
// The error texts of the payload readers, shared by the document readers and the readers that
// parse an event's text straight into a record, so that both say the same about the same payload.
#include <string>

#include <nlohmann/json.hpp>

namespace vn::protocol::detail {

inline std::string Shown40(const nlohmann::ordered_json& v) {
  std::string shown = v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  if (shown.size() > 40) shown = shown.substr(0, 37) + "...";
  return shown;
}

inline std::string Missing(const char* key) { return std::string("\"") + key + "\" is missing"; }

inline std::string NotA(const char* key, const char* what, const nlohmann::ordered_json& v) {
  return std::string("\"") + key + "\" is not " + what + " (" + Shown40(v) + ")";
}

inline std::string NotAnObject(const nlohmann::ordered_json& p) {
  return "the payload is not an object (" + Shown40(p) + ")";
}

}  // namespace vn::protocol::detail
