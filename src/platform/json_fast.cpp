#include "platform/json_fast.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace vn {

using json = nlohmann::ordered_json;

// ---------------------------------------------------------------- cursor

bool JsonCursor::Literal(std::string_view word) {
  if (static_cast<size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) return false;
  p_ += word.size();
  return true;
}

bool JsonCursor::Hex4(unsigned& out) {
  if (end_ - p_ < 4) return false;
  out = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = p_[i];
    int h;
    if (c >= '0' && c <= '9')
      h = c - '0';
    else if (c >= 'a' && c <= 'f')
      h = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      h = c - 'A' + 10;
    else
      return false;
    out = out * 16 + static_cast<unsigned>(h);
  }
  p_ += 4;
  return true;
}

namespace {

void PutUtf8(std::string& s, unsigned cp) {
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The length of the well-formed UTF-8 sequence (RFC 3629) at `u`, `left` bytes available; 0 when
// it is not one.
size_t Utf8Length(const unsigned char* u, size_t left) {
  const unsigned c = u[0];
  size_t n;
  unsigned lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (left < n) return 0;
  if (u[1] < lo || u[1] > hi) return 0;
  for (size_t i = 2; i < n; ++i)
    if (u[i] < 0x80 || u[i] > 0xBF) return 0;
  return n;
}

// Plain bytes of a string: everything but the quote, the escape, controls and non-ASCII.
inline bool Plain(unsigned char c) { return c != '"' && c != '\\' && c >= 0x20 && c < 0x80; }

}  // namespace

bool JsonCursor::Utf8(std::string& s) {
  const size_t n = Utf8Length(reinterpret_cast<const unsigned char*>(p_), static_cast<size_t>(end_ - p_));
  if (n == 0) return false;
  s.append(p_, n);
  p_ += n;
  return true;
}

// One escape, the position after its backslash.
bool JsonCursor::Escape(std::string& s) {
  if (p_ == end_) return false;
  const char e = *p_++;
  switch (e) {
    case '"': s += '"'; return true;
    case '\\': s += '\\'; return true;
    case '/': s += '/'; return true;
    case 'b': s += '\b'; return true;
    case 'f': s += '\f'; return true;
    case 'n': s += '\n'; return true;
    case 'r': s += '\r'; return true;
    case 't': s += '\t'; return true;
    case 'u': {
      unsigned cp;
      if (!Hex4(cp)) return false;
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        unsigned low;
        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
        p_ += 2;
        if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
        return false;
      }
      PutUtf8(s, cp);
      return true;
    }
    default:
      return false;
  }
}

bool JsonCursor::String(std::string& s) {
  ++p_;  // opening quote
  for (;;) {
    // The plain run up to the next quote, escape, control or non-ASCII byte goes in at once.
    const char* run = p_;
    while (p_ < end_ && Plain(static_cast<unsigned char>(*p_))) ++p_;
    s.append(run, static_cast<size_t>(p_ - run));
    if (p_ == end_) return false;
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      ++p_;
      return true;
    }
    if (c < 0x20) return false;
    if (c >= 0x80) {
      if (!Utf8(s)) return false;
      continue;
    }
    ++p_;  // the backslash
    if (!Escape(s)) return false;
  }
}

bool JsonCursor::StringView(std::string_view& out, std::string& scratch) {
  const char* open = p_;
  ++p_;
  const char* start = p_;
  for (;;) {
    while (p_ < end_ && Plain(static_cast<unsigned char>(*p_))) ++p_;
    if (p_ == end_) return false;
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      out = std::string_view(start, static_cast<size_t>(p_ - start));
      ++p_;
      return true;
    }
    if (c < 0x20) return false;
    if (c == '\\') break;
    const size_t n = Utf8Length(reinterpret_cast<const unsigned char*>(p_), static_cast<size_t>(end_ - p_));
    if (n == 0) return false;
    p_ += n;
  }
  // An escape: the string is decoded after all.
  p_ = open;
  scratch.clear();
  if (!String(scratch)) return false;
  out = scratch;
  return true;
}

bool JsonCursor::SkipString() {
  // Strings without escapes, nearly all of them, are only scanned; the rare one with escapes is
  // decoded to check them.
  std::string_view ignored;
  std::string scratch;
  return StringView(ignored, scratch);
}

bool JsonCursor::ScanNumber(const char*& start, bool& integer, bool& negative) {
  start = p_;
  negative = false;
  if (p_ < end_ && *p_ == '-') {
    negative = true;
    ++p_;
  }
  if (p_ == end_) return false;
  if (*p_ == '0') {
    ++p_;
  } else if (*p_ >= '1' && *p_ <= '9') {
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
  } else {
    return false;
  }
  integer = true;
  if (p_ < end_ && *p_ == '.') {
    integer = false;
    ++p_;
    const char* digits = p_;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    if (p_ == digits) return false;
  }
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    integer = false;
    ++p_;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    const char* digits = p_;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    if (p_ == digits) return false;
  }
  return true;
}

namespace {

// The common short decimal (positions go as "12.345"), exactly: when its digits make a whole
// number m of at most 2^53 and its power of ten k is at most 22 either way, m and 10^k are both
// exact doubles and one division or multiplication rounds correctly, giving the very double that
// from_chars gives. False when the number is not such a one. [p, end) is a checked JSON number.
bool ShortDecimal(const char* p, const char* end, double& d) {
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const bool negative = *p == '-';
  if (negative) ++p;
  std::uint64_t m = 0;
  int digits = 0, scale = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p, ++digits) m = m * 10 + static_cast<unsigned>(*p - '0');
  if (p < end && *p == '.')
    for (++p; p < end && *p >= '0' && *p <= '9'; ++p, ++digits, --scale) m = m * 10 + static_cast<unsigned>(*p - '0');
  if (p < end) return false;  // an exponent: left to from_chars
  if (digits > 19 || m > (std::uint64_t{1} << 53) || scale < -22) return false;
  const double v = static_cast<double>(m) / kPow10[-scale];
  d = negative ? -v : v;
  return true;
}

// A number's text read as a double the way nlohmann reads it: false for one beyond a double.
bool ReadDouble(const char* start, const char* end, double& d) {
  if (ShortDecimal(start, end, d)) return true;
  auto [q, ec] = std::from_chars(start, end, d);
  if (q != end) return false;
  if (ec == std::errc::result_out_of_range) {
    // nlohmann (strtod) gives infinity for overflow, which it refuses, and the nearest value
    // (zero or a denormal) for underflow, which it keeps.
    d = std::strtod(std::string(start, end).c_str(), nullptr);
    return std::isfinite(d);
  }
  return ec == std::errc();
}

}  // namespace

namespace {

// An integer's text as the integer nlohmann stores, signed when negative and unsigned otherwise,
// handed to `put`; false when it does not fit one (it is then read as a double).
template <class F>
bool AsInteger(const char* start, const char* end, bool negative, F&& put) {
  if (negative) {
    std::int64_t v;
    auto [q, ec] = std::from_chars(start, end, v);
    if (ec != std::errc() || q != end) return false;
    put(v);
  } else {
    std::uint64_t v;
    auto [q, ec] = std::from_chars(start, end, v);
    if (ec != std::errc() || q != end) return false;
    put(v);
  }
  return true;
}

}  // namespace

bool JsonCursor::Number(json& out) {
  const char* start;
  bool integer, negative;
  if (!ScanNumber(start, integer, negative)) return false;
  if (integer && AsInteger(start, p_, negative, [&](auto v) { out = v; })) return true;
  double d;
  if (!ReadDouble(start, p_, d)) return false;
  out = d;
  return true;
}

bool JsonCursor::Number(double& out) {
  const char* start;
  bool integer, negative;
  if (!ScanNumber(start, integer, negative)) return false;
  // Integers go through their integer value, as the tree stores them: "-0" is 0, not -0.
  if (integer && AsInteger(start, p_, negative, [&](auto v) { out = static_cast<double>(v); })) return true;
  return ReadDouble(start, p_, out);
}

bool JsonCursor::SkipValue(int depth) {
  switch (Peek()) {
    case '{': {
      if (depth + 1 > kMaxJsonDepth) return false;
      ++p_;
      SkipSpace();
      if (Take('}')) return true;
      for (;;) {
        SkipSpace();
        if (Peek() != '"' || !SkipString()) return false;
        SkipSpace();
        if (!Take(':')) return false;
        SkipSpace();
        if (!SkipValue(depth + 1)) return false;
        SkipSpace();
        if (Take(',')) continue;
        return Take('}');
      }
    }
    case '[': {
      if (depth + 1 > kMaxJsonDepth) return false;
      ++p_;
      SkipSpace();
      if (Take(']')) return true;
      for (;;) {
        SkipSpace();
        if (!SkipValue(depth + 1)) return false;
        SkipSpace();
        if (Take(',')) continue;
        return Take(']');
      }
    }
    case '"':
      return SkipString();
    case 't':
      return Literal("true");
    case 'f':
      return Literal("false");
    case 'n':
      return Literal("null");
    default: {
      double ignored;
      return Number(ignored);
    }
  }
}

// ---------------------------------------------------------------- tree

namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : c_(text) {}

  bool Document(json& out) {
    c_.SkipSpace();
    if (!Value(out, 0)) return false;
    c_.SkipSpace();
    return c_.AtEnd();
  }

 private:
  bool Value(json& out, int depth) {
    switch (c_.Peek()) {
      case '{':
        return Object(out, depth + 1);
      case '[':
        return Array(out, depth + 1);
      case '"': {
        std::string s;
        if (!c_.String(s)) return false;
        out = std::move(s);
        return true;
      }
      case 't':
        if (!c_.Literal("true")) return false;
        out = true;
        return true;
      case 'f':
        if (!c_.Literal("false")) return false;
        out = false;
        return true;
      case 'n':
        if (!c_.Literal("null")) return false;
        out = nullptr;
        return true;
      default:
        return c_.Number(out);
    }
  }

  static void PutMember(json::object_t& obj, std::unordered_map<std::string, size_t>& index, std::string key,
                        json value) {
    constexpr size_t kLinear = 16;
    if (obj.size() < kLinear) {
      for (auto& member : obj)
        if (member.first == key) {
          member.second = std::move(value);
          return;
        }
      obj.emplace_back(std::move(key), std::move(value));
      return;
    }
    if (index.empty())
      for (size_t i = 0; i < obj.size(); ++i) index.emplace((obj.begin() + static_cast<std::ptrdiff_t>(i))->first, i);
    auto [it, fresh] = index.emplace(key, obj.size());
    if (!fresh) {
      (obj.begin() + static_cast<std::ptrdiff_t>(it->second))->second = std::move(value);
      return;
    }
    obj.emplace_back(std::move(key), std::move(value));
  }

  bool Object(json& out, int depth) {
    if (depth > kMaxJsonDepth) return false;
    c_.Take('{');
    out = json::object();
    auto& obj = out.get_ref<json::object_t&>();
    c_.SkipSpace();
    if (c_.Take('}')) return true;
    std::string key;
    // Members keep the order they came in. A key seen again replaces the earlier value in its
    // place, as the library's own parser does; past a few members an index keeps that lookup cheap
    // (a hostile object of ten thousand members must not cost a quadratic search).
    std::unordered_map<std::string, size_t> index;
    for (;;) {
      c_.SkipSpace();
      if (c_.Peek() != '"') return false;
      key.clear();
      if (!c_.String(key)) return false;
      c_.SkipSpace();
      if (!c_.Take(':')) return false;
      c_.SkipSpace();
      json value;
      if (!Value(value, depth)) return false;
      PutMember(obj, index, std::move(key), std::move(value));
      c_.SkipSpace();
      if (c_.Take(',')) continue;
      return c_.Take('}');
    }
  }

  bool Array(json& out, int depth) {
    if (depth > kMaxJsonDepth) return false;
    c_.Take('[');
    out = json::array();
    auto& arr = out.get_ref<json::array_t&>();
    c_.SkipSpace();
    if (c_.Take(']')) return true;
    for (;;) {
      c_.SkipSpace();
      arr.emplace_back();
      if (!Value(arr.back(), depth)) return false;
      c_.SkipSpace();
      if (c_.Take(',')) continue;
      return c_.Take(']');
    }
  }

  JsonCursor c_;
};

}  // namespace

bool ReadJson(std::string_view text, nlohmann::ordered_json& out) {
  json doc;
  if (!Reader(text).Document(doc)) return false;
  out = std::move(doc);
  return true;
}

}  // namespace vn
