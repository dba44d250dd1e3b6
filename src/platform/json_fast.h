#pragma once
// A JSON reader for frames off the wire, into nlohmann::ordered_json: the same documents, the same values
// and the same refusals as nlohmann's own parser (numbers: non-negative integers unsigned, negative
// ones signed, the rest double; a repeated key keeps its last value; text must be UTF-8), several
// times faster on the number-heavy position streams of a full room. Nesting deeper than
// kMaxJsonDepth is refused.
//
// JsonCursor is the same reader one token at a time, for readers that parse a document they know
// straight into their own records and build no tree at all.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vn {

inline constexpr int kMaxJsonDepth = 256;

// False (and `out` unchanged) when `text` is not exactly one JSON value, surrounding white space allowed.
bool ReadJson(std::string_view text, nlohmann::ordered_json& out);

// A reading position in JSON text. Every call reads what is at the position and steps past it;
// false means the text is not JSON there (the position is then of no further use). The grammar and
// refusals are ReadJson's: a document read with the cursor is refused exactly when ReadJson
// refuses it. White space is never skipped implicitly: call SkipSpace between tokens.
class JsonCursor {
 public:
  explicit JsonCursor(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  void SkipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool AtEnd() const { return p_ == end_; }
  // The byte at the position, '\0' at the end (never a valid start of a token).
  char Peek() const { return p_ < end_ ? *p_ : '\0'; }
  // Steps over `c` when it is the byte at the position.
  bool Take(char c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  // How far into the text the position is, in bytes.
  size_t offset() const { return static_cast<size_t>(p_ - begin_); }
  const char* position() const { return p_; }

  // A string (the position is at its opening quote), its escapes decoded and appended to `out`.
  bool String(std::string& out);
  // The same, cheaper for the common string without escapes: `out` is the text between the quotes;
  // otherwise the string is decoded into `scratch` (replacing what it held) and `out` views that.
  bool StringView(std::string_view& out, std::string& scratch);
  // A number as ReadJson stores it (unsigned, signed or double)...
  bool Number(nlohmann::ordered_json& out);
  // ...and as the double that get<double>() gives of that value.
  bool Number(double& out);
  // The words true, false and null.
  bool Literal(std::string_view word);
  // Steps over one whole value of any kind, checking it as ReadJson would. `depth` is the nesting of
  // the containers the value sits in (0 at the top of a document); deeper than kMaxJsonDepth is refused.
  bool SkipValue(int depth);

 private:
  // A number's text: its end, and whether it is written as an integer.
  bool ScanNumber(const char*& start, bool& integer, bool& negative);
  bool Utf8(std::string& s);
  bool Escape(std::string& s);
  bool SkipString();
  bool Hex4(unsigned& out);

  const char* begin_;
  const char* p_;
  const char* end_;
};

}  // namespace vn
