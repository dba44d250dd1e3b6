// Recording and playback of the input stream (the file format is described in input.h).
#include <bit>
#include <charconv>
#include <cmath>
#include <fmt/format.h>

#include "platform/files.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/registry.h"

namespace vn {

using json = nlohmann::json;

namespace {

// Also the key to playback: InputPlayer::Open refuses a file whose header does not carry exactly
// this text, so changing it shuts out existing recordings.
constexpr const char* kFormat = "velonaut-input";

// A float as a JSON number that reads back as the very same float. JSON readers parse numbers as
// doubles, so the shortest form is kept only when it survives that detour; otherwise nine
// significant digits, which always do. JSON has no infinities or NaN: those are strings ("inf",
// "-inf", "nan:" and the bits).
void AppendFloat(std::string& out, float f) {
  if (std::isnan(f)) {  // with its bits: a replay must not even change a NaN
    out += fmt::format("\"nan:{:08x}\"", std::bit_cast<uint32_t>(f));
    return;
  }
  if (std::isinf(f)) {
    out += f > 0.f ? "\"inf\"" : "\"-inf\"";
    return;
  }
  if (f == 0.f && std::signbit(f)) {
    out += "-0.0";  // "-0" would be read as the integer 0
    return;
  }
  // The shortest digits that name this float are parsed back as a double, as a JSON reader would,
  // and then narrowed. For 0.1f the text is "0.1", and the double 0.1 narrows to the same 32 bits,
  // so the short form stays. When the two roundings end on a neighbouring float, the nine-digit
  // form is written.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, f);
  double back = 0.0;
  std::from_chars(buf, r.ptr, back);
  if (std::bit_cast<uint32_t>(static_cast<float>(back)) == std::bit_cast<uint32_t>(f))
    out.append(buf, r.ptr);
  else
    out += fmt::format("{:.9g}", f);
}

// ReadVec2 insists on this shape: an array of exactly two numbers.
void AppendVec2(std::string& out, Vec2 v) {
  out += '[';
  AppendFloat(out, v.x);
  out += ',';
  AppendFloat(out, v.y);
  out += ']';
}

// Compares bits rather than values, so -0.0 (bits 80000000) counts as non-zero and gets written.
// With a plain != 0 it would be left out of the line and its sign lost on replay.
bool NonZero(Vec2 v) { return std::bit_cast<uint32_t>(v.x) != 0 || std::bit_cast<uint32_t>(v.y) != 0; }

// Always starts with a comma, so it may only follow another member. FrameLine meets this by
// writing "f", "dt" and "screen" first. An empty list writes nothing, and the reader then leaves
// its list empty.
void AppendKeys(std::string& out, const char* name, const std::vector<KeyCode>& keys) {
  if (keys.empty()) return;
  out += fmt::format(",\"{}\":[", name);
  for (size_t i = 0; i < keys.size(); ++i) out += fmt::format("{}\"{}\"", i ? "," : "", EnumName(keys[i]));
  out += ']';
}

// `first` is shared by the calls that fill one nested object and tells whether a comma is due. It
// changes only when something is written: with nothing held and buttons 0 and 1 down, "held" is
// skipped and the result is "down":[0,1] without a leading comma.
void AppendInts(std::string& out, const char* name, const std::vector<int>& v, bool& first) {
  if (v.empty()) return;
  out += fmt::format("{}\"{}\":[", first ? "" : ",", name);
  first = false;
  for (size_t i = 0; i < v.size(); ++i) out += fmt::format("{}{}", i ? "," : "", v[i]);
  out += ']';
}

// Each entry is a [pad,button] pair, so button 3 on pad 0 becomes [0,3]. The comma rule is that of
// AppendInts.
void AppendPads(std::string& out, const char* name, const std::vector<PadButton>& v, bool& first) {
  if (v.empty()) return;
  out += fmt::format("{}\"{}\":[", first ? "" : ",", name);
  first = false;
  for (size_t i = 0; i < v.size(); ++i) out += fmt::format("{}[{},{}]", i ? "," : "", v[i].pad, v[i].button);
  out += ']';
}

// Each entry is flat: [pad, left x, left y, right x, right y]. ReadSticks takes the five by
// position, so a change of order or count must be made in both.
void AppendSticks(std::string& out, const std::vector<PadSticks>& v, bool& first) {
  if (v.empty()) return;
  out += first ? "\"sticks\":[" : ",\"sticks\":[";
  first = false;
  for (size_t i = 0; i < v.size(); ++i) {
    out += fmt::format("{}[{},", i ? "," : "", v[i].pad);
    AppendFloat(out, v[i].left.x);
    out += ',';
    AppendFloat(out, v[i].left.y);
    out += ',';
    AppendFloat(out, v[i].right.x);
    out += ',';
    AppendFloat(out, v[i].right.y);
    out += ']';
  }
  out += ']';
}

// ---- reading

bool ReadFloat(const json& j, float& out) {
  // The recorder writes every float so that it reads back as itself; a number beyond the float
  // range never came from it.
  if (j.is_number()) return ReadFloatValue(j, out);
  if (!j.is_string()) return false;
  const std::string& t = j.get_ref<const std::string&>();
  if (t == "inf") {
    out = INFINITY;
    return true;
  }
  if (t == "-inf") {
    out = -INFINITY;
    return true;
  }
  uint32_t bits = 0;
  // Four characters of prefix and eight hex digits make twelve. The fixed length keeps a shortened
  // bit pattern from being read as a different one.
  if (t.size() != 12 || t.compare(0, 4, "nan:") != 0) return false;
  const auto r = std::from_chars(t.data() + 4, t.data() + t.size(), bits, 16);
  // from_chars stops at the first character that is not a hex digit, so a pointer short of the end
  // means there was junk among the eight.
  if (r.ptr != t.data() + t.size()) return false;
  out = std::bit_cast<float>(bits);
  // Only real NaN patterns may use this form: "nan:3f800000" holds the bits of 1.0 and is refused.
  // `out` has been written by then, so callers must not use it after a false.
  return std::isnan(out);
}

bool ReadVec2(const json& j, Vec2& out) {
  return j.is_array() && j.size() == 2 && ReadFloat(j[0], out.x) && ReadFloat(j[1], out.y);
}

bool ReadInt(const json& j, int& out) {
  // The JSON library keeps 3.0 and 3e0 as floating-point numbers, so those are refused here even
  // though their value is whole.
  if (!j.is_number_integer()) return false;
  const auto v = j.get<int64_t>();
  // Checked in 64 bits before narrowing: 2147483648 is refused instead of turning into a negative
  // int.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

// Appends to `out`, which ReadFrame hands over empty. On failure the keys read so far stay in it,
// and `why` names the entry at fault; ReadFrame puts the list's name in front.
bool ReadKeys(const json& j, std::vector<KeyCode>& out, std::string& why) {
  if (!j.is_array()) {
    why = "expected a list of key names";
    return false;
  }
  for (auto& k : j) {
    KeyCode code;
    if (!k.is_string() || !TryParseEnum(k.get<std::string>(), code)) {
      why = "unknown key " + k.dump();
      return false;
    }
    out.push_back(code);
  }
  return true;
}

bool ReadInts(const json& j, std::vector<int>& out) {
  if (!j.is_array()) return false;
  for (auto& e : j) {
    int v;
    if (!ReadInt(e, v)) return false;
    out.push_back(v);
  }
  return true;
}

bool ReadPads(const json& j, std::vector<PadButton>& out) {
  if (!j.is_array()) return false;
  for (auto& e : j) {
    PadButton p;
    if (!e.is_array() || e.size() != 2 || !ReadInt(e[0], p.pad) || !ReadInt(e[1], p.button)) return false;
    out.push_back(p);
  }
  return true;
}

// The counterpart of AppendSticks. The size is checked before any element is indexed, and the
// stick values go through ReadFloat, so infinities and NaNs come back too.
bool ReadSticks(const json& j, std::vector<PadSticks>& out) {
  if (!j.is_array()) return false;
  for (auto& e : j) {
    PadSticks p;
    if (!e.is_array() || e.size() != 5 || !ReadInt(e[0], p.pad) || !ReadFloat(e[1], p.left.x) ||
        !ReadFloat(e[2], p.left.y) || !ReadFloat(e[3], p.right.x) || !ReadFloat(e[4], p.right.y))
      return false;
    out.push_back(p);
  }
  return true;
}

// Reads one entry of "touches". Members may come in any order; "delta" is optional because
// FrameLine leaves out a zero one, while the other three are always written and therefore
// required.
bool ReadTouch(const json& j, Touch& t, std::string& why) {
  if (!j.is_object()) {
    why = "a touch must be an object";
    return false;
  }
  bool haveId = false, havePhase = false, havePos = false;
  for (auto& [k, v] : j.items()) {
    bool ok = true;
    if (k == "id") {
      // One result feeds two checks: `ok` reports a bad value at once, and the have flag shows
      // after the loop that the member was there at all.
      ok = haveId = ReadInt(v, t.fingerId);
    } else if (k == "phase") {
      ok = havePhase = v.is_string() && TryParseEnum(v.get<std::string>(), t.phase);
    } else if (k == "pos") {
      ok = havePos = ReadVec2(v, t.position);
    } else if (k == "delta") {
      ok = ReadVec2(v, t.deltaPosition);
    } else {
      why = "unknown touch key \"" + k + "\"";
      return false;
    }
    if (!ok) {
      why = "bad touch \"" + k + "\": " + v.dump();
      return false;
    }
  }
  if (!haveId || !havePhase || !havePos) {
    why = "a touch needs \"id\", \"phase\" and \"pos\"";
    return false;
  }
  return true;
}

// Turns one line into a frame, strictly: each key must be known and each value of the right shape,
// or the whole recording is refused. Lists and vectors that FrameLine omitted keep the values of a
// freshly made Frame. On failure `f` may be half filled, and Open drops it.
bool ReadFrame(const json& j, size_t index, InputPlayer::Frame& f, std::string& why) {
  if (!j.is_object()) {
    why = "expected a frame object";
    return false;
  }
  // `index` is the number of frames read so far, so a lost, repeated or swapped line shows up
  // here: after frames 0 and 1 the next must say 2. contains() has to come first, as indexing a
  // const JSON object with a missing key is undefined.
  if (!j.contains("f") || !j["f"].is_number_unsigned() || j["f"].get<uint64_t>() != index) {
    why = fmt::format("expected frame {} (\"f\": {}), got {}", index, index, j.contains("f") ? j["f"].dump() : "none");
    return false;
  }
  InputSnapshot& s = f.state;
  bool haveDt = false, haveScreen = false;
  for (auto& [k, v] : j.items()) {
    if (k == "f") continue;
    bool ok = true;
    if (k == "dt") {
      // ReadFloat accepts "inf" and NaN strings, which make no sense as a time step, so dt is
      // narrowed further to finite and not negative. Zero is allowed.
      ok = haveDt = ReadFloat(v, f.dt) && std::isfinite(f.dt) && f.dt >= 0.f;
    } else if (k == "screen") {
      ok = haveScreen = v.is_array() && v.size() == 3 && ReadInt(v[0], s.screenWidth) &&
                        ReadInt(v[1], s.screenHeight) && ReadFloat(v[2], s.dpi);
    } else if (k == "touches") {
      if (!v.is_array()) {
        ok = false;
      } else {
        for (auto& t : v) {
          Touch touch;
          // ReadTouch has already put the exact cause in `why`; returning here keeps the general
          // message below from replacing it.
          if (!ReadTouch(t, touch, why)) return false;
          s.touches.push_back(touch);
        }
      }
    } else if (k == "keys" || k == "keysDown" || k == "keysUp") {
      auto& list = k == "keys" ? s.keysHeld : k == "keysDown" ? s.keysDown : s.keysUp;
      if (!ReadKeys(v, list, why)) {
        why = "\"" + k + "\": " + why;
        return false;
      }
    } else if (k == "mouse") {
      if (!v.is_object()) {
        ok = false;
      } else {
        for (auto& [mk, mv] : v.items()) {
          // Stays false for a name that no branch matches, so an unknown mouse member is refused
          // the same way as a malformed one.
          bool mok = false;
          if (mk == "pos") mok = ReadVec2(mv, s.mousePosition);
          else if (mk == "delta") mok = ReadVec2(mv, s.mouseDelta);
          else if (mk == "held") mok = ReadInts(mv, s.mouseHeld);
          else if (mk == "down") mok = ReadInts(mv, s.mouseDown);
          else if (mk == "up") mok = ReadInts(mv, s.mouseUp);
          if (!mok) {
            why = "bad \"mouse." + mk + "\": " + mv.dump();
            return false;
          }
        }
      }
    } else if (k == "pads") {
      if (!v.is_object()) {
        ok = false;
      } else {
        for (auto& [pk, pv] : v.items()) {
          bool pok = false;
          if (pk == "held") pok = ReadPads(pv, s.padHeld);
          else if (pk == "down") pok = ReadPads(pv, s.padDown);
          else if (pk == "up") pok = ReadPads(pv, s.padUp);
          else if (pk == "sticks") pok = ReadSticks(pv, s.padSticks);
          if (!pok) {
            why = "bad \"pads." + pk + "\": " + pv.dump();
            return false;
          }
        }
      }
    } else {
      // A new member in FrameLine needs a branch in this chain as well, otherwise every recording
      // that contains it is refused.
      why = "unknown key \"" + k + "\"";
      return false;
    }
    if (!ok) {
      why = "bad \"" + k + "\": " + v.dump();
      return false;
    }
  }
  // FrameLine writes these two into every line, even when nothing was pressed.
  if (!haveDt || !haveScreen) {
    why = "a frame needs \"dt\" and \"screen\"";
    return false;
  }
  return true;
}

}  // namespace

// ------------------------------------------------------------------ recorder

InputRecorder::~InputRecorder() { Close(); }

// Starts a new file, replacing one of the same name, and writes the header line. A recording still
// open is closed first, so it gets its end line before the counters are reset.
bool InputRecorder::Open(const std::filesystem::path& path, uint64_t seed, const PlatformInfo& platform,
                         const json& meta) {
  Close();
  path_ = path;
  frames_ = 0;
  failed_ = false;
  out_.open(path, std::ios::binary | std::ios::trunc);
  if (!out_) {
    log::Error("input recording '{}' cannot be written", path.string());
    return false;
  }
  json header = json::object();
  header["format"] = kFormat;
  header["version"] = kVersion;
  header["seed"] = seed;
  header["platform"] = {{"isMobile", platform.isMobile},
                        {"isEditor", platform.isEditor},
                        {"operatingSystem", platform.operatingSystem}};
  // The player refuses a "meta" that is not an object, so anything else, null included, is stored
  // as an empty one.
  header["meta"] = meta.is_object() ? meta : json::object();
  out_ << header.dump() << '\n';
  // Set before the header's outcome is checked: even after a failed write the stream is open, and
  // Close must still shut it. `failed_` remembers the failure, so that Close returns false as
  // well.
  open_ = true;
  if (!out_) {
    failed_ = true;
    log::Error("input recording '{}': writing the header failed", path.string());
  }
  return !failed_;
}

// Builds one line by hand, in a fixed order, leaving out whatever is empty or zero. Frame 7 with
// dt 0.5, a 1280 by 720 screen at 96 dpi and no input gives
// {"f":7,"dt":0.5,"screen":[1280,720,96]}. Floats must go through AppendFloat, since a replay
// depends on getting the same bits back.
std::string InputRecorder::FrameLine(int index, const InputSnapshot& s, float dt) {
  std::string out = fmt::format("{{\"f\":{},\"dt\":", index);
  AppendFloat(out, dt);
  out += fmt::format(",\"screen\":[{},{},", s.screenWidth, s.screenHeight);
  AppendFloat(out, s.dpi);
  out += ']';
  if (!s.touches.empty()) {
    out += ",\"touches\":[";
    for (size_t i = 0; i < s.touches.size(); ++i) {
      const Touch& t = s.touches[i];
      out += fmt::format("{}{{\"id\":{},\"phase\":\"{}\",\"pos\":", i ? "," : "", t.fingerId, EnumName(t.phase));
      AppendVec2(out, t.position);
      if (NonZero(t.deltaPosition)) {
        out += ",\"delta\":";
        AppendVec2(out, t.deltaPosition);
      }
      out += '}';
    }
    out += ']';
  }
  AppendKeys(out, "keys", s.keysHeld);
  AppendKeys(out, "keysDown", s.keysDown);
  AppendKeys(out, "keysUp", s.keysUp);
  // This must test every member written below: one missing here would be lost whenever it is the
  // only mouse input of the frame.
  if (NonZero(s.mousePosition) || NonZero(s.mouseDelta) || !s.mouseHeld.empty() || !s.mouseDown.empty() ||
      !s.mouseUp.empty()) {
    out += ",\"mouse\":{";
    bool first = true;
    if (NonZero(s.mousePosition)) {
      out += "\"pos\":";
      AppendVec2(out, s.mousePosition);
      first = false;
    }
    if (NonZero(s.mouseDelta)) {
      out += first ? "\"delta\":" : ",\"delta\":";
      AppendVec2(out, s.mouseDelta);
      first = false;
    }
    AppendInts(out, "held", s.mouseHeld, first);
    AppendInts(out, "down", s.mouseDown, first);
    AppendInts(out, "up", s.mouseUp, first);
    out += '}';
  }
  if (!s.padHeld.empty() || !s.padDown.empty() || !s.padUp.empty() || !s.padSticks.empty()) {
    out += ",\"pads\":{";
    bool first = true;
    AppendPads(out, "held", s.padHeld, first);
    AppendPads(out, "down", s.padDown, first);
    AppendPads(out, "up", s.padUp, first);
    AppendSticks(out, s.padSticks, first);
    out += '}';
  }
  out += '}';
  return out;
}

void InputRecorder::Write(const InputSnapshot& s, float dt) {
  if (!open_) return;
  // `frames_` serves as the zero-based index of this line and, once incremented, as the count that
  // goes into the end line.
  out_ << FrameLine(frames_, s, dt) << '\n';
  ++frames_;
  // The stream stays failed once a write fails, so without `failed_` each later frame would log
  // the same error again.
  if (!out_ && !failed_) {
    failed_ = true;
    log::Error("input recording '{}': writing frame {} failed", path_.string(), frames_ - 1);
  }
}

// Writes the end line, which the player requires as proof that the recording is complete. Once
// closed, a further call, such as the destructor's, writes nothing and repeats the outcome.
bool InputRecorder::Close(const json& result) {
  if (!open_) return !failed_;
  open_ = false;
  json end{{"end", true}, {"frames", frames_}};
  if (result.is_object()) end["result"] = result;
  out_ << end.dump() << '\n';
  out_.close();
  // Checked after close() because buffered lines may reach the disk only then; a full disk can
  // show up here for the first time.
  if (out_.fail() && !failed_) {
    failed_ = true;
    log::Error("input recording '{}': closing failed", path_.string());
  }
  return !failed_;
}

// ------------------------------------------------------------------ player

bool InputPlayer::Fail(const std::filesystem::path& path, size_t line, const std::string& why) {
  error_ = line ? fmt::format("input recording '{}' line {}: {}", path.string(), line, why)
                : fmt::format("input recording '{}': {}", path.string(), why);
  log::Error("{}", error_);
  return false;
}

bool InputPlayer::Open(const std::filesystem::path& path) {
  // A refused file leaves what this player held before as it was.
  error_.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(path, 0, "cannot be read");

  // Everything is collected in locals and moved into the members only after the end line has
  // checked out, so each early return below leaves the previous recording playable.
  std::vector<Frame> frames;
  uint64_t seed = 0;
  int version = 0;
  json meta = json::object();
  json result;
  PlatformInfo platform;
  bool ended = false;
  std::string line;
  size_t n = 0;
  while (std::getline(in, line)) {
    ++n;
    // Tested before parsing, so even an empty line after the end line is refused. The newline that
    // closes the end line itself does not count, as getline yields no extra line for it.
    if (ended) return Fail(path, n, "data after the end line");
    json j;
    JsonError e;
    if (!ParseJson(line, j, e)) return Fail(path, n, fmt::format("not JSON (column {}: {})", e.column, e.what));
    if (n == 1) {
      if (!j.is_object() || !j.contains("format") || j["format"] != kFormat)
        return Fail(path, n, fmt::format("not an input recording (the header has no \"format\": \"{}\")", kFormat));
      if (!j.contains("version") || !j["version"].is_number_integer() || j["version"].get<int64_t>() < 1)
        return Fail(path, n, "the header has no version");
      // Versions from 1 up to the recorder's own are accepted, so raising kVersion means that this
      // reader must still understand the older lines.
      if (j["version"].get<int64_t>() > InputRecorder::kVersion)
        return Fail(path, n, fmt::format("version {} is newer than this build reads ({})", j["version"].dump(),
                                         InputRecorder::kVersion));
      version = j["version"].get<int>();
      if (!j.contains("seed") || !j["seed"].is_number_unsigned()) return Fail(path, n, "the header has no \"seed\"");
      seed = j["seed"].get<uint64_t>();
      if (j.contains("meta")) {
        if (!j["meta"].is_object()) return Fail(path, n, "\"meta\" must be an object");
        meta = j["meta"];
      }
      if (j.contains("platform")) {
        const json& p = j["platform"];
        // Each member may be missing, in which case the default passes the check. The types are
        // tested first because the typed value() calls below throw on a mismatch, and a bad file
        // should end in Fail instead.
        if (!p.is_object() || !p.value("isMobile", json(false)).is_boolean() ||
            !p.value("isEditor", json(false)).is_boolean() || !p.value("operatingSystem", json("")).is_string())
          return Fail(path, n, "bad \"platform\": " + p.dump());
        platform.isMobile = p.value("isMobile", false);
        platform.isEditor = p.value("isEditor", false);
        platform.operatingSystem = p.value("operatingSystem", std::string());
      }
      continue;
    }
    // The end line is told from a frame by its "end" member and carries no "f", so it has to be
    // caught before ReadFrame sees it.
    if (j.is_object() && j.contains("end")) {
      if (j["end"] != true || !j.contains("frames") || !j["frames"].is_number_unsigned())
        return Fail(path, n, "bad end line");
      // A second check on completeness: after frames 0, 1 and 2 the end line must say 3.
      if (j["frames"].get<uint64_t>() != frames.size())
        return Fail(path, n, fmt::format("the end line counts {} frames, the file holds {}", j["frames"].dump(),
                                         frames.size()));
      if (j.contains("result")) {
        if (!j["result"].is_object()) return Fail(path, n, "\"result\" must be an object");
        result = j["result"];
      }
      ended = true;
      continue;
    }
    Frame f;
    std::string why;
    if (!ReadFrame(j, frames.size(), f, why)) return Fail(path, n, why);
    frames.push_back(std::move(f));
  }
  if (n == 0) return Fail(path, 0, "empty file");
  // A recorder that never reached Close leaves such a file. It is refused even if all its frames
  // are sound.
  if (!ended) return Fail(path, n, fmt::format("truncated: no end line after frame {}", frames.size()));

  // Nothing from here on can refuse the file. Position and log flags are reset along with the
  // frames, so one player can open several recordings in turn.
  frames_ = std::move(frames);
  next_ = 0;
  endLogged_ = dtWarned_ = false;
  seed_ = seed;
  version_ = version;
  meta_ = std::move(meta);
  result_ = std::move(result);
  platform_ = std::move(platform);
  return true;
}

// Puts the recorded platform and random seed into effect; Open merely stores them, so the caller
// has to make this call itself. The playback position is not touched.
void InputPlayer::Restore(Input& input) const {
  input.SetPlatform(platform_);
  Random::InitState(seed_);
}

// Feeds one recorded frame per call, so it must be called once for each game frame. After the last
// one it feeds nothing more and logs the end a single time.
void InputPlayer::Pump(Input& input, float dt) {
  if (done()) {
    if (!endLogged_) log::Info("input recording played to its end ({} frames)", frames_.size());
    endLogged_ = true;
    return;
  }
  const Frame& f = frames_[next_];
  // Bits can be compared because dt survives the file unchanged. The recorded dt is not applied,
  // only compared: the caller has to run with the same step. One warning is enough, as later
  // frames are likely to differ too.
  if (std::bit_cast<uint32_t>(dt) != std::bit_cast<uint32_t>(f.dt) && !dtWarned_) {
    dtWarned_ = true;
    log::Warning("input replay frame {} runs with dt {} but was recorded with {}: the replay will differ", next_, dt,
                 f.dt);
  }
  input.Feed(f.state);
  ++next_;
}

}  // namespace vn
