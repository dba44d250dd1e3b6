// "playersPos" read from the event's text into its record in one pass, without a document: a full
// room sends ten of these a second per moving player, and building and freeing a tree of every
// frame cost most of the decoding time.
//
// The rules are those of the document path, ReadJson then ReadPlayersPos, kept exactly:
// - the whole text is checked as JSON first: a text ReadJson refuses is refused, whatever was read;
// - the payload's members and the members of "res" keep their order, and a key seen again
//   replaces the earlier value in its place (within an entry: the last value of a key counts);
// - the fields of an entry are checked in the order ReadPositionEntry checks them, and the first
//   member that fails ends the list;
// - error texts show the offending value as the document path shows it.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <unordered_map>

#include "online/protocol/field_errors.h"
#include "online/protocol/protocol.h"
#include "platform/json_fast.h"

namespace vn::protocol {
namespace {

using detail::Missing;
using detail::NotA;
using detail::NotAnObject;

// The keys of an entry, in the order ReadPositionEntry checks them.
enum Field : uint8_t { kId, kX, kY, kZ, kLx, kLy, kLz, kRy, kRw, kPr, kFieldCount, kOther = kFieldCount };
constexpr const char* kFieldNames[kFieldCount] = {"id", "x", "y", "z", "lx", "ly", "lz", "ry", "rw", "pr"};
constexpr std::optional<float> PositionEntry::*kNumbers[] = {
    nullptr,           &PositionEntry::x,  &PositionEntry::y,  &PositionEntry::z, &PositionEntry::lx,
    &PositionEntry::ly, &PositionEntry::lz, &PositionEntry::ry, &PositionEntry::rw};

Field FieldOf(std::string_view k) {
  if (k.size() == 1) {
    switch (k[0]) {
      case 'x': return kX;
      case 'y': return kY;
      case 'z': return kZ;
      default: return kOther;
    }
  }
  if (k.size() != 2) return kOther;
  if (k == "id") return kId;
  if (k == "pr") return kPr;
  if (k[0] == 'l') {
    switch (k[1]) {
      case 'x': return kLx;
      case 'y': return kLy;
      case 'z': return kLz;
      default: return kOther;
    }
  }
  if (k == "ry") return kRy;
  if (k == "rw") return kRw;
  return kOther;
}

// An entry field's last value, as far as its check cares.
struct Value {
  enum Kind : uint8_t { Absent, Null, Number, String, Other } kind = Absent;
  double number = 0;
  std::string_view str;   // a string's text, decoded
  std::string_view text;  // the value as written, for error texts
};

// Why a member of "res" cannot be read, kept as the check and the value until the end: only the
// first failing member's text is ever made.
struct Fault {
  enum Code : uint8_t { None, NotObject, IsMissing, NotString, NotNumber, NotFloat } code = None;
  Field field = kOther;
  std::string_view text;
};

struct Member {
  std::string_view key;  // decoded
  uint64_t tag;          // a cheap digest of the key, compared before the key itself
  Fault fault;
};

uint64_t Tag(std::string_view k) {
  uint64_t a = 0, b = 0;
  const size_t n = k.size();
  std::memcpy(&a, k.data(), n < 8 ? n : 8);
  if (n > 8) {
    const size_t tail = n - 8 < 8 ? n - 8 : 8;
    std::memcpy(&b, k.data() + n - tail, tail);
  }
  return (a * 0x9E3779B97F4A7C15ull) ^ (b + n);
}

// A value already checked as JSON, as the document path holds it (for error texts only).
json Parsed(std::string_view text) {
  json j;
  ReadJson(text, j);
  return j;
}

class Reader {
 public:
  explicit Reader(std::string_view args) : c_(args) {
    out_.entries.reserve(16);
    members_.reserve(16);
  }

  Read<PlayersPos> Run() {
    if (!Document()) return Read<PlayersPos>::Fail("event data is not JSON (near byte " + std::to_string(c_.offset()) + ")");
    if (!isArray_) return Read<PlayersPos>::Fail("event data is not an array");
    if (!nameIsString_) return Read<PlayersPos>::Fail("event name is not a string");
    if (payload_ == Payload::None) return Read<PlayersPos>::Fail(NotAnObject(json(nullptr)));
    if (payload_ == Payload::Other) return Read<PlayersPos>::Fail(NotAnObject(Parsed(payloadText_)));
    if (!resSeen_) return Read<PlayersPos>::Fail(Missing("res"));
    if (!resIsObject_) return Read<PlayersPos>::Fail(NotA("res", "an object", Parsed(resText_)));
    for (size_t i = 0; i < members_.size(); ++i) {
      if (members_[i].fault.code == Fault::None) continue;
      out_.fault = std::string(members_[i].key) + ": " + FaultText(members_[i].fault);
      out_.entries.resize(i);
      break;
    }
    return Read<PlayersPos>::Ok(std::move(out_));
  }

 private:
  enum class Payload : uint8_t { None, Object, Other };

  std::string_view Since(const char* start) const {
    return std::string_view(start, static_cast<size_t>(c_.position() - start));
  }

  // The argument array: the name, the payload, and any further arguments (checked, not read).
  bool Document() {
    c_.SkipSpace();
    if (c_.Peek() != '[') {
      if (!c_.SkipValue(0)) return false;
      c_.SkipSpace();
      return c_.AtEnd();
    }
    isArray_ = true;
    c_.Take('[');
    c_.SkipSpace();
    if (!c_.Take(']')) {
      if (c_.Peek() == '"') {
        std::string_view name;
        if (!c_.StringView(name, scratch_)) return false;
        nameIsString_ = true;
      } else if (!c_.SkipValue(1)) {
        return false;
      }
      c_.SkipSpace();
      for (int index = 1; c_.Take(','); ++index) {
        c_.SkipSpace();
        const char* start = c_.position();
        if (index != 1) {
          if (!c_.SkipValue(1)) return false;
        } else if (c_.Peek() == '{') {
          if (!PayloadObject()) return false;
          payload_ = Payload::Object;
        } else {
          if (!c_.SkipValue(1)) return false;
          payload_ = Payload::Other;
          payloadText_ = Since(start);
        }
        c_.SkipSpace();
      }
      if (!c_.Take(']')) return false;
    }
    c_.SkipSpace();
    return c_.AtEnd();
  }

  // One object's members: `member` reads each value (the position at it) and says whether it was JSON.
  template <class F>
  bool Members(F&& member) {
    c_.Take('{');
    c_.SkipSpace();
    if (c_.Take('}')) return true;
    for (;;) {
      c_.SkipSpace();
      if (c_.Peek() != '"') return false;
      std::string_view key;
      if (!c_.StringView(key, scratch_)) return false;
      c_.SkipSpace();
      if (!c_.Take(':')) return false;
      c_.SkipSpace();
      if (!member(key)) return false;
      c_.SkipSpace();
      if (c_.Take(',')) continue;
      return c_.Take('}');
    }
  }

  // The payload, the array's second element (nesting 2): "res" is read, the rest checked.
  bool PayloadObject() {
    return Members([this](std::string_view key) {
      if (key != "res") return c_.SkipValue(2);
      resSeen_ = true;
      const char* start = c_.position();
      if (c_.Peek() != '{') {
        resIsObject_ = false;
        if (!c_.SkipValue(2)) return false;
        resText_ = Since(start);
        return true;
      }
      resIsObject_ = true;
      // A second "res" replaces the first.
      members_.clear();
      index_.clear();
      out_.entries.clear();
      return Members([this](std::string_view memberKey) { return ResMember(memberKey); });
    });
  }

  // One member of "res" (nesting 3); its key views the text, or a kept copy when it had escapes.
  bool ResMember(std::string_view key) {
    if (key.data() == scratch_.data()) key = keptKeys_.emplace_back(key);
    const size_t i = Slot(key);
    if (c_.Peek() != '{') {
      const char* start = c_.position();
      if (!c_.SkipValue(3)) return false;
      members_[i].fault = {Fault::NotObject, kOther, Since(start)};
      return true;
    }
    return Entry(i);
  }

  // The place of a member: a key seen before is read again into its first place.
  size_t Slot(std::string_view key) {
    constexpr size_t kLinear = 16;
    const uint64_t tag = Tag(key);
    if (index_.empty()) {
      for (size_t i = 0; i < members_.size(); ++i)
        if (members_[i].tag == tag && members_[i].key == key) return Again(i);
      if (members_.size() >= kLinear)
        for (size_t i = 0; i < members_.size(); ++i) index_.emplace(members_[i].key, i);
    }
    if (!index_.empty()) {
      auto [it, fresh] = index_.emplace(key, members_.size());
      if (!fresh) return Again(it->second);
    }
    members_.push_back({key, tag, {}});
    out_.entries.emplace_back();
    return members_.size() - 1;
  }

  size_t Again(size_t i) {
    members_[i].fault = {};
    out_.entries[i] = PositionEntry{};
    return i;
  }

  // A position entry (nesting 4): the last value of each field, then the checks in their order.
  bool Entry(size_t i) {
    Value values[kFieldCount];
    const bool ok = Members([&](std::string_view key) {
      const Field f = FieldOf(key);
      if (f == kOther) return c_.SkipValue(4);
      return FieldValue(values[f], f);
    });
    if (!ok) return false;
    members_[i].fault = Check(values, out_.entries[i]);
    return true;
  }

  bool FieldValue(Value& v, Field f) {
    const char* start = c_.position();
    switch (c_.Peek()) {
      case '"': {
        // The id and the platform name are kept; another field's text only shows in an error.
        std::string& keep = f == kId ? idText_ : f == kPr ? prText_ : scratch_;
        if (!c_.StringView(v.str, keep)) return false;
        v.kind = Value::String;
        break;
      }
      case 'n':
        if (!c_.Literal("null")) return false;
        v.kind = Value::Null;
        break;
      case '{':
      case '[':
      case 't':
      case 'f':
        if (!c_.SkipValue(4)) return false;
        v.kind = Value::Other;
        break;
      default:
        if (!c_.Number(v.number)) return false;
        v.kind = Value::Number;
        break;
    }
    v.text = Since(start);
    return true;
  }

  static Fault Check(const Value (&values)[kFieldCount], PositionEntry& e) {
    const Value& id = values[kId];
    if (id.kind == Value::Absent) return {Fault::IsMissing, kId, {}};
    if (id.kind != Value::String) return {Fault::NotString, kId, id.text};
    e.id.assign(id.str);
    for (int f = kX; f <= kRw; ++f) {
      const Value& v = values[f];
      if (v.kind == Value::Absent || v.kind == Value::Null) continue;
      if (v.kind != Value::Number) return {Fault::NotNumber, static_cast<Field>(f), v.text};
      if (!std::isfinite(v.number) || std::fabs(v.number) > std::numeric_limits<float>::max())
        return {Fault::NotFloat, static_cast<Field>(f), v.text};
      e.*kNumbers[f] = static_cast<float>(v.number);
    }
    const Value& pr = values[kPr];
    if (pr.kind == Value::String)
      e.pr.emplace(pr.str);
    else if (pr.kind != Value::Absent && pr.kind != Value::Null)
      return {Fault::NotString, kPr, pr.text};
    return {};
  }

  static std::string FaultText(const Fault& f) {
    const char* key = f.field == kOther ? "" : kFieldNames[f.field];
    switch (f.code) {
      case Fault::NotObject: return NotAnObject(Parsed(f.text));
      case Fault::IsMissing: return Missing(key);
      case Fault::NotString: return NotA(key, "a string", Parsed(f.text));
      case Fault::NotNumber: return NotA(key, "a number", Parsed(f.text));
      case Fault::NotFloat: return NotA(key, "a number a float holds", Parsed(f.text));
      case Fault::None: break;
    }
    return {};
  }

  JsonCursor c_;
  std::string scratch_, idText_, prText_;
  std::deque<std::string> keptKeys_;
  bool isArray_ = false, nameIsString_ = false, resSeen_ = false, resIsObject_ = false;
  Payload payload_ = Payload::None;
  std::string_view payloadText_, resText_;
  std::vector<Member> members_;
  // Past a few members, the keys' places by key (a hostile "res" of ten thousand members must not
  // cost a quadratic search).
  std::unordered_map<std::string_view, size_t> index_;
  PlayersPos out_;
};

}  // namespace

Read<PlayersPos> ReadPlayersPosText(std::string_view args) { return Reader(args).Run(); }

}  // namespace vn::protocol
