#pragma once
// Whole-file reads for designer documents and recordings, and the one JSON reader they share.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vn {

// Reads `file` into `text`; false with "cannot read <file>" in `error` when it cannot be opened.
bool ReadTextFile(const std::filesystem::path& file, std::string& text, std::string& error);

// Deepest nesting of arrays and objects a document may have. The shipped documents stay below 20;
// the limit keeps the recursive walks over a document (copies, comparisons, error texts) far from
// the end of the stack whatever a file holds.
inline constexpr int kMaxJsonDepth = 256;

// Why a document was refused, and where (line and column counted from 1).
struct JsonError {
  size_t line = 0, column = 0;
  std::string what;
  std::string Text() const;  // "line 3, column 14: <what>"
};

// Parses a whole JSON document into `out`. Refuses, as a syntax error is refused, a number too
// large for a double (1e400) and nesting deeper than kMaxJsonDepth, and says what and where. On
// failure `out` is left as it was. Never throws.
bool ParseJson(std::string_view text, nlohmann::json& out, JsonError& error);
bool ParseJson(std::string_view text, nlohmann::json& out, std::string& error);

}  // namespace vn
