#include "platform/files.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace vn {

bool ReadTextFile(const std::filesystem::path& file, std::string& text, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read " + file.string();
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  text = ss.str();
  return true;
}

namespace {

using json = nlohmann::json;

// Line and column of a byte offset (both counted from 1).
void Place(std::string_view text, size_t offset, JsonError& e) {
  offset = std::min(offset, text.size());
  e.line = 1;
  e.column = 1;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++e.line;
      e.column = 1;
    } else {
      ++e.column;
    }
  }
}

// Offset of the bracket that opens level `limit` + 1, or npos. Strings are skipped, so brackets
// inside them do not count.
size_t TooDeepAt(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return std::string_view::npos;
}

// nlohmann's messages start with "[json.exception.parse_error.101] ": the reader wants the rest.
std::string WithoutTag(const char* what) {
  std::string_view w(what);
  if (!w.empty() && w.front() == '[') {
    const size_t close = w.find("] ");
    if (close != std::string_view::npos) w.remove_prefix(close + 2);
  }
  return std::string(w);
}

// Builds the document as the library's own parser does, counting the nesting on the way and
// keeping the position of a failure (the library's number-overflow error carries none).
class Builder {
 public:
  explicit Builder(json& root) : dom_(root, false) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(json::number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(json::number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(json::number_float_t v, const json::string_t& s) { return dom_.number_float(v, s); }
  bool string(json::string_t& v) { return dom_.string(v); }
  bool binary(json::binary_t& v) { return dom_.binary(v); }
  bool key(json::string_t& k) { return dom_.key(k); }
  bool start_object(std::size_t n) { return Deeper() && dom_.start_object(n); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t n) { return Deeper() && dom_.start_array(n); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& e) {
    failedAt_ = position;
    token_ = token;
    message_ = WithoutTag(e.what());
    return false;
  }

  bool tooDeep() const { return tooDeep_; }
  size_t failedAt() const { return failedAt_; }
  const std::string& message() const { return message_; }
  const std::string& token() const { return token_; }

 private:
  bool Deeper() {
    if (++depth_ <= kMaxJsonDepth) return true;
    tooDeep_ = true;
    return false;
  }

  nlohmann::detail::json_sax_dom_parser<json> dom_;
  int depth_ = 0;
  bool tooDeep_ = false;
  size_t failedAt_ = 0;
  std::string token_, message_;
};

}  // namespace

std::string JsonError::Text() const {
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what;
}

bool ParseJson(std::string_view text, json& out, JsonError& error) {
  json doc;
  Builder b(doc);
  bool ok = false;
  try {
    ok = json::sax_parse(text, &b);
  } catch (const std::exception& e) {  // the library reports through parse_error; this is a last guard
    error = {};
    error.what = WithoutTag(e.what());
    return false;
  }
  if (ok) {
    out = std::move(doc);
    return true;
  }
  error = {};
  if (b.tooDeep()) {
    Place(text, TooDeepAt(text, kMaxJsonDepth), error);
    error.what = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return false;
  }
  // The library counts the characters it has read. A syntax error stops at the character it
  // could not take; a number too large for a double is reported once it has been read whole, so
  // its place is where it starts.
  error.what = b.message();
  if (error.what.rfind("parse error", 0) == 0) {
    Place(text, b.failedAt() ? b.failedAt() - 1 : 0, error);
    // Its text starts with the library's own "parse error at line 1, column 5: ".
    const size_t colon = error.what.find(": ");
    if (colon != std::string::npos) error.what.erase(0, colon + 2);
  } else {
    Place(text, b.failedAt() >= b.token().size() ? b.failedAt() - b.token().size() : 0, error);
  }
  return false;
}

bool ParseJson(std::string_view text, json& out, std::string& error) {
  JsonError e;
  if (ParseJson(text, out, e)) return true;
  error = e.Text();
  return false;
}

}  // namespace vn
