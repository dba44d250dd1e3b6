#pragma once
// A JSON reader for frames off the wire, into nlohmann::ordered_json: the same documents, the same values
// and the same refusals as nlohmann's own parser (numbers: non-negative integers unsigned, negative
// ones signed, the rest double; a repeated key keeps its last value; text must be UTF-8), several
// times faster on the number-heavy position streams of a full room. Nesting deeper than
// kMaxJsonDepth is refused.
#include <string_view>

#include <nlohmann/json.hpp>

namespace vn {

inline constexpr int kMaxJsonDepth = 256;

// False (and `out` unchanged) when `text` is not exactly one JSON value, surrounding white space allowed.
bool ReadJson(std::string_view text, nlohmann::ordered_json& out);

}  // namespace vn
