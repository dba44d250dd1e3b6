#include "app/common/game_session.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <thread>

#include "app/common/autopilot.h"
#include "app/common/sim.h"
#include "app/common/socket_client.h"
#include "economy/inventory_helpers.h"
#include "movement/rigidbody_fps_controller.h"
#include "online/chat_canvas.h"
#include "online/network.h"
#include "online/network_player.h"
#include "persistence/cached_prefs.h"
#include "persistence/prefs.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/os.h"
#include "platform/prefs_store.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "session/game_manager.h"
#include "session/game_manager_helpers.h"
#include "session/local_game_services.h"
#include "session/time_manager.h"
#include "shell/config_api.h"
#include "shell/web_reklam_id.h"
#include "state/enums.h"
#include "state/game_state.h"
#include "state/harita_bilgi.h"

namespace vn::app {

using json = nlohmann::json;

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<int> ParseIndex(std::string_view s) {
  if (s.empty() || s.size() > 6) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// A map given by name or by index within `names`; nullopt when it is neither.
std::optional<int> FindMap(const std::vector<std::string>& names, std::string_view given) {
  if (auto idx = ParseIndex(given)) {
    if (*idx < static_cast<int>(names.size())) return idx;
    return std::nullopt;
  }
  for (size_t i = 0; i < names.size(); ++i)
    if (EqualNoCase(names[i], given)) return static_cast<int>(i);
  return std::nullopt;
}

template <class E>
std::vector<std::string> EnumList() {
  std::vector<std::string> out;
  for (auto n : EnumNames<E>::names) out.emplace_back(n);
  return out;
}

template <class E>
bool SetEnumMap(E& field, std::string_view given, std::string& error) {
  auto idx = FindMap(EnumList<E>(), given);
  if (!idx) {
    error = "unknown map '" + std::string(given) + "' for this mode";
    return false;
  }
  field = static_cast<E>(*idx);
  return true;
}

// Writes the chosen mode, map and difficulty into GameState; false with a message for a choice
// that names nothing.
bool ApplySelection(const std::string& mode, const std::string& map, const std::string& difficulty,
                    bool random, std::string& error) {
  if (mode.empty()) {
    if (!map.empty()) {
      error = "--map needs --mode";
      return false;
    }
    return true;
  }
  OyunMode m;
  try {
    m = GameState::ParseEnum<OyunMode>(mode);
  } catch (const std::exception&) {
    error = "unknown mode '" + mode + "'";
    return false;
  }
  if (!difficulty.empty()) {
    try {
      const OyunSeviye s = GameState::ParseEnum<OyunSeviye>(difficulty);
      if (s == OyunSeviye::Unset) throw std::invalid_argument("unset");
      GameState::OyunSeviye = s;
    } catch (const std::exception&) {
      error = "unknown difficulty '" + difficulty + "' (Easy or Normal)";
      return false;
    }
  }
  GameState::OyunMode = m;
  GameState::randomMap = random;
  switch (m) {
    case OyunMode::Casual:
    case OyunMode::Surf: {
      const auto& names = m == OyunMode::Casual ? HaritaBilgi::Active().Isimler : HaritaBilgi::Active().IsimlerSurf;
      if (map.empty()) {
        if (random) GameState::mapIdx = -1;  // drawn when the level starts
        return true;
      }
      auto idx = FindMap(names, map);
      if (!idx) {
        error = "unknown map '" + map + "' for this mode";
        return false;
      }
      GameState::mapIdx = *idx;
      return true;
    }
    case OyunMode::Parkour:
      return map.empty() || SetEnumMap(GameState::ParkourMap, map, error);
    case OyunMode::Infinite:
      return map.empty() || SetEnumMap(GameState::InfiniteMap, map, error);
    case OyunMode::Speedrun:
      return map.empty() || SetEnumMap(GameState::SpeedrunMap, map, error);
    case OyunMode::Competitive:
    case OyunMode::Showcase:
      if (!map.empty()) {
        error = "this mode has one map; leave out --map";
        return false;
      }
      return true;
  }
  return true;
}

// The map of the current selection as a player reads it.
std::string SelectedMapName() {
  switch (GameState::OyunMode) {
    case OyunMode::Casual:
    case OyunMode::Surf: {
      const auto& names = GameState::OyunMode == OyunMode::Casual ? HaritaBilgi::Active().Isimler
                                                                  : HaritaBilgi::Active().IsimlerSurf;
      const int i = GameState::mapIdx;
      if (i < 0) return std::string(kRandomMapIsim);
      return i < static_cast<int>(names.size()) ? names[i] : std::to_string(i);
    }
    case OyunMode::Parkour: return std::string(EnumName(GameState::ParkourMap));
    case OyunMode::Infinite: return std::string(EnumName(GameState::InfiniteMap));
    case OyunMode::Speedrun: return std::string(EnumName(GameState::SpeedrunMap));
    case OyunMode::Competitive:
    case OyunMode::Showcase: return std::string(EnumName(GameState::OyunMode));
  }
  return {};
}

// The room name of the current selection, "-" when it has none.
std::string ServerMapName() {
  try {
    return GameState::ServerMapIsimGetir();
  } catch (const std::exception& e) {
    log::Warning("velonaut: no server map name for the selection: {}", e.what());
    return "-";
  }
}

// Whether the text can go into the summary and a recording: JSON holds well-formed UTF-8 only.
bool IsUtf8(const std::string& s) {
  try {
    (void)json(s).dump();
    return true;
  } catch (const json::exception&) {
    return false;
  }
}

// What the header of a recording says about the selection it was made with. Every field is
// checked for its type and range before anything is taken from it.
struct RecordedSelection {
  bool selected = false;
  std::string mode, map, difficulty, scene;
  bool random = false;
  std::optional<int> mapIdx;
};

bool ReadRecordedSelection(const json& meta, RecordedSelection& sel, std::string& error) {
  auto bad = [&](const char* field, const std::string& why) {
    error = std::string("\"") + field + "\" " + why;
    return false;
  };
  auto text = [&](const char* field, std::string& out) {
    if (!meta.contains(field)) return true;
    const json& v = meta[field];
    if (!v.is_string()) return bad(field, "must be a text, not " + v.dump());
    out = v.get<std::string>();
    return true;
  };
  auto flag = [&](const char* field, bool& out) {
    if (!meta.contains(field)) return true;
    const json& v = meta[field];
    if (!v.is_boolean()) return bad(field, "must be true or false, not " + v.dump());
    out = v.get<bool>();
    return true;
  };
  if (!flag("selected", sel.selected) || !flag("random", sel.random) || !text("mode", sel.mode) ||
      !text("map", sel.map) || !text("difficulty", sel.difficulty) || !text("scene", sel.scene))
    return false;
  if (meta.contains("scene") && sel.scene.empty()) return bad("scene", "is empty");
  if (meta.contains("mapIdx")) {
    const json& v = meta["mapIdx"];
    if (!v.is_number_integer()) return bad("mapIdx", "must be a whole number, not " + v.dump());
    const bool fits = v.is_number_unsigned() ? v.get<uint64_t>() <= static_cast<uint64_t>(INT32_MAX)
                                             : v.get<int64_t>() >= -1 && v.get<int64_t>() <= INT32_MAX;
    if (!fits) return bad("mapIdx", v.dump() + " is no map index");
    sel.mapIdx = static_cast<int>(v.get<int64_t>());
  }
  if (!sel.selected) return true;
  if (sel.mode.empty()) return bad("mode", "is missing");
  OyunMode m;
  if (!TryParseEnum(sel.mode, m, true)) return bad("mode", "names no mode: \"" + sel.mode + "\"");
  OyunSeviye difficulty;
  if (!sel.difficulty.empty() &&
      (!TryParseEnum(sel.difficulty, difficulty, true) || difficulty == OyunSeviye::Unset))
    return bad("difficulty", "names no difficulty (Easy or Normal): \"" + sel.difficulty + "\"");
  if (!sel.mapIdx) return true;
  // The index picks a start in Casual and Surf; the other modes carry the last one along.
  const int casual = static_cast<int>(HaritaBilgi::Active().Isimler.size());
  const int surf = static_cast<int>(HaritaBilgi::Active().IsimlerSurf.size());
  const int idx = *sel.mapIdx;
  if (m == OyunMode::Casual || m == OyunMode::Surf) {
    const int n = m == OyunMode::Casual ? casual : surf;
    if (idx == -1 && !sel.random) return bad("mapIdx", "is -1 (a random map) but \"random\" is not set");
    if (idx >= n)
      return bad("mapIdx", std::to_string(idx) + " is outside the " + std::to_string(n) + " " + sel.mode + " maps");
  } else if (idx >= std::max(casual, surf)) {
    return bad("mapIdx", std::to_string(idx) + " is no Casual or Surf map");
  }
  return true;
}

// The preferences that change what recorded input does: the look sensitivity, the control scheme,
// and the in-game hints, which hold the player still while they show. A recording carries the
// values it was made with; a replay plays with them, whatever the player data holds, and leaves the
// player's own as stored. A key the recording does not carry reads as on a new install.
struct SteeringSetting {
  std::string_view key;
  bool isFloat;
};
const std::array kSteeringSettings{
    SteeringSetting{EnumName(PFloat::opt_sens), true},
    SteeringSetting{EnumName(PInt::ControlType), false},
    SteeringSetting{EnumName(PInt::InGameHintsDisabled), false},
    SteeringSetting{EnumName(PInt::InGameHintsSayac), false},
};

json SteeringSettingsMeta() {
  PrefStore& store = CachedPrefs::Store();
  json out = json::object();
  for (const SteeringSetting& s : kSteeringSettings) {
    if (s.isFloat && store.HasFloat(s.key)) out[std::string(s.key)] = store.GetFloat(s.key);
    if (!s.isFloat && store.HasInt(s.key)) out[std::string(s.key)] = store.GetInt(s.key);
  }
  return out;
}

// Puts the recorded settings in front of the player's store for this session.
bool UseRecordedSettings(const json& meta, std::string& error) {
  std::set<std::string, std::less<>> keys;
  for (const SteeringSetting& s : kSteeringSettings) keys.emplace(s.key);
  auto store = std::make_shared<OverlayPrefStore>(CachedPrefs::SharedStore(), keys);
  if (meta.contains("settings")) {
    const json& given = meta["settings"];
    if (!given.is_object()) {
      error = "\"settings\" must be an object, not " + given.dump();
      return false;
    }
    for (auto item = given.begin(); item != given.end(); ++item) {
      const std::string& key = item.key();
      const json& v = item.value();
      const auto s = std::find_if(kSteeringSettings.begin(), kSteeringSettings.end(),
                                   [&](const SteeringSetting& k) { return k.key == key; });
      const std::string where = "\"settings\": \"" + key + "\" ";
      if (s == kSteeringSettings.end()) {
        error = where + "is no setting a recording carries";
        return false;
      }
      float f = 0.f;
      int i = 0;
      if (s->isFloat ? !ReadFloatValue(v, f) : !ReadIntValue(v, i)) {
        error = where + (s->isFloat ? "must be a number, not " : "must be a whole number, not ") + v.dump();
        return false;
      }
      if (s->isFloat)
        store->overlay().SetFloat(key, f);
      else
        store->overlay().SetInt(key, i);
    }
  }
  CachedPrefs::UseStore(std::move(store));
  return true;
}

json SelectionMeta(const SessionOptions& o) {
  return json{{"mode", std::string(EnumName(GameState::OyunMode))},
              {"map", SelectedMapName()},
              {"mapIdx", GameState::mapIdx},
              {"difficulty", std::string(EnumName(GameState::OyunSeviye))},
              {"random", GameState::randomMap},
              {"scene", o.scene.empty() ? std::string("game2") : o.scene},
              {"selected", !o.mode.empty()}};
}

// Watches the run controller from outside, frame by frame: a run starts when GameState says a
// game started, and ends in the frame it stops, completed or not.
class RunWatcher {
 public:
  void Observe(float dt) {
    const bool started = GameState::gameStarted;
    GameManager* gm = GameState::gameManagerSingle.get();
    if (started && !wasStarted_) {
      RunRecord r;
      r.map = SelectedMapName();
      r.serverMap = ServerMapName();
      runs_.push_back(std::move(r));
    }
    if (started && !runs_.empty() && !runs_.back().ended) Pace(runs_.back(), dt);
    if (!started && wasStarted_ && !runs_.empty()) {
      RunRecord& r = runs_.back();
      Fill(r, gm);
      r.completed = GameState::b_levelTamamlandi;
      r.ended = true;
      lastEnd_ = r.completed ? End::Complete : End::Fall;
    }
    wasStarted_ = started;
  }
  // The run still going when the session stops.
  void Finish() {
    if (wasStarted_ && !runs_.empty() && !runs_.back().ended) Fill(runs_.back(), GameState::gameManagerSingle.get());
  }
  enum class End { None, Complete, Fall };
  End TakeEnd() {
    End e = lastEnd_;
    lastEnd_ = End::None;
    return e;
  }
  const std::vector<RunRecord>& runs() const { return runs_; }

 private:
  static void Pace(RunRecord& r, float dt) {
    const RigidbodyFirstPersonController* c = GameState::playerRigidBody.get();
    if (!c || !c->m_RigidBody) return;
    const Vec3 v = c->m_RigidBody->velocity();
    const double hs = std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.z) * v.z);
    r.walkCap = c->YerdeMaxHiz;
    r.distance += hs * dt;
    r.time += dt;
    r.topSpeed = std::max(r.topSpeed, hs);
    if (hs > c->YerdeMaxHiz * 1.05) r.fastTime += dt, r.fastDistance += hs * dt;
  }
  static void Fill(RunRecord& r, GameManager* gm) {
    if (!gm) return;
    r.score = gm->Score();
    if (gm->m_TimeManager) r.seconds = gm->m_TimeManager->Seconds();
  }
  std::vector<RunRecord> runs_;
  bool wasStarted_ = false;
  End lastEnd_ = End::None;
};

// A file being written under a temporary name; removed unless it was put in place.
struct PendingFile {
  std::filesystem::path temp;
  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() {
    std::error_code ec;
    if (!temp.empty()) std::filesystem::remove(temp, ec);
  }
};

uint64_t FreshSeed() {
  std::random_device rd;
  const uint64_t t = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return (static_cast<uint64_t>(rd()) << 32) ^ rd() ^ t;
}

}  // namespace

namespace {

// What an online session saw: whether it was ever connected and joined, its own id, the most other
// players it showed at once, how often their avatars were sent somewhere new, and the chat lines
// its panel showed (as plain text, oldest first).
class OnlineWatcher {
 public:
  void Observe() {
    Network* n = Network::i.get();
    if (!n) return;
    connected_ = connected_ || n->IsConnected();
    if (!n->thisPlayerId.empty()) playerId_ = n->thisPlayerId;
    size_t live = 0;
    for (const auto& [id, avatar] : n->players) {
      if (!avatar) continue;
      ++live;
      const NetworkPlayer* np = avatar->GetComponent<NetworkPlayer>();
      if (!np) continue;
      const auto [last, first] = lastTarget_.try_emplace(id, np->targetPos);
      if (!first && last->second != np->targetPos) {
        ++remoteMoves_;
        last->second = np->targetPos;
      }
    }
    maxRemote_ = std::max(maxRemote_, live);
    ObserveChat();
  }
  json Summary(const std::string& server) const {
    return {{"server", server},       {"connected", connected_},     {"playerId", playerId_},
            {"remotePlayersSeen", maxRemote_}, {"remoteMoves", remoteMoves_}, {"chat", chat_}};
  }

 private:
  // Lines the panel shows that were not there at the last look; a line lives for seconds, so each
  // frame's look sees every one.
  void ObserveChat() {
    const ChatCanvas* panel = ChatCanvas::i.get();
    if (!panel) return;
    std::erase_if(seenLines_, [](const Ref<GameObject>& r) { return !r; });
    const std::vector<ChatTextItem*> lines = panel->Lines();  // newest first
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      GameObject* go = &(*it)->gameObject();
      if (std::any_of(seenLines_.begin(), seenLines_.end(), [go](const Ref<GameObject>& r) { return r.get() == go; }))
        continue;
      seenLines_.emplace_back(go);
      std::string plain;
      if (const Text* t = (*it)->chatText.get())
        for (const TextRun& run : ParseRichText(t->text, t->color, t->fontSize)) plain += run.text;
      chat_.push_back(std::move(plain));
    }
  }

  bool connected_ = false;
  std::string playerId_;
  size_t maxRemote_ = 0;
  size_t remoteMoves_ = 0;
  std::map<std::string, Vec3> lastTarget_;
  std::vector<Ref<GameObject>> seenLines_;
  std::vector<std::string> chat_;
};

}  // namespace

int ParseSessionArgs(int argc, const char* const* argv, SessionOptions& o, std::ostream& out,
                     std::ostream& err) {
  CLI::App app{"Velonaut"};
  app.add_flag("--headless", o.headless, "Play without a window");
  app.add_option("--mode", o.mode, "Game mode (Casual, Competitive, Surf, Showcase, Parkour, Infinite, Speedrun)");
  app.add_option("--map", o.map, "Map of the mode, by name or index");
  app.add_option("--difficulty", o.difficulty, "Easy or Normal");
  app.add_flag("--random", o.random, "Random map (Casual and Surf)");
  app.add_option("--scene", o.scene, "Load this scene directly");
  app.add_option("--record", o.record, "Write the session's input to this file");
  app.add_option("--replay", o.replay, "Play a recorded session back");
  std::string autopilot;
  auto* autopilotOpt = app.add_option("--autopilot", autopilot,
                                      "Let the bot play: hop (the default: a bunny-hopper, for recording runs) or "
                                      "throttle (holds forward and jump, turns only on the ground)")
                           ->expected(0, 1)
                           ->type_name("[hop|throttle]");
  float seconds = 0.f;
  auto* secOpt = app.add_option("--seconds", seconds, "Game seconds to play");
  app.add_option("--until", o.until, "Stop at the first completed run (complete), fall (fall) or either (end)")
      ->check(CLI::IsMember({"complete", "fall", "end"}));
  app.add_option("--data-dir", o.dataDir, "Player data folder");
  // Taken as text and read here: the library would wrap "-1" and saturate an over-long number.
  std::string seed;
  auto* seedOpt = app.add_option("--seed", seed, "Seed of the session's randomness (0 to 2^64-1)");
  app.add_option("--sign-in", o.signIn, "Sign in to the local game services as this account");
  app.add_option("--scenes-dir", o.scenesDir, "Scene documents folder");
  app.add_option("--server", o.server, "Play online on this game server (ws:// or wss:// URL)");
  app.add_option("--control", o.controlScheme,
                 "Control scheme to play with, stored as the player's choice (SplitTouch, Joystick, Tap, Both, "
                 "Standart, Autowalk, Analog or 0 to 6)");
  int frames = 0;
  auto* framesOpt = app.add_option("--frames", frames, "Frames to play (each 0.02 s unless a recording says otherwise)");
  std::string windowSize;
  auto* windowOpt = app.add_option("--window", windowSize, "Window size WIDTHxHEIGHT (default 1280x720)");
  auto* fullscreenOpt = app.add_flag("--fullscreen", o.fullscreen, "Start in fullscreen (F11 switches)");
  app.add_option("--screenshot", o.screenshot, "Play --frames fixed frames, then write the last one to this PNG")
      ->needs(framesOpt);
  auto* remoteOpt = app.add_flag("--remote-config", o.remoteConfig,
                                 "Headless: fetch the remote configuration from the hosts of data/settings/hosts.json "
                                 "(a window session always does; never with --record or --replay)");
  auto* offlineOpt = app.add_flag("--offline", o.offline, "Fetch no remote configuration");
  remoteOpt->excludes(offlineOpt);
  auto* sceneOpt = app.get_option("--scene");
  app.get_option("--mode")->excludes(sceneOpt);
  app.get_option("--record")->excludes(app.get_option("--replay"));
  app.get_option("--autopilot")->excludes(app.get_option("--replay"));
  remoteOpt->excludes(app.get_option("--replay"));
  remoteOpt->excludes(app.get_option("--record"));
  // A recording plays with the scheme it was made with.
  app.get_option("--control")->excludes(app.get_option("--replay"));
  app.get_option("--map")->needs(app.get_option("--mode"));
  app.get_option("--difficulty")->needs(app.get_option("--mode"));
  app.get_option("--random")->needs(app.get_option("--mode"));
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    out << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    err << "velonaut: " << e.what() << "\n";
    return kExitBadInput;
  }
  if (autopilotOpt->count() > 0) {
    if (!autopilot.empty() && autopilot != "hop" && autopilot != "throttle") {
      err << "velonaut: --autopilot plays hop or throttle, not '" << autopilot << "'\n";
      return kExitBadInput;
    }
    o.autopilot = true;
    o.throttleOnly = autopilot == "throttle";
  }
  if (secOpt->count() > 0) {
    if (!std::isfinite(seconds) || seconds <= 0.f) {
      err << "velonaut: --seconds must be a positive number\n";
      return kExitBadInput;
    }
    o.seconds = seconds;
  }
  // An empty value would silently mean "not given": the default player folder, no recording...
  for (const char* name : {"--mode", "--map", "--difficulty", "--scene", "--record", "--replay", "--seconds",
                           "--until", "--data-dir", "--seed", "--sign-in", "--scenes-dir", "--window", "--screenshot",
                           "--server", "--control"}) {
    const CLI::Option* opt = app.get_option(name);
    for (const std::string& v : opt->results())
      if (v.empty()) {
        err << "velonaut: " << opt->get_name() << " needs a value, not an empty text\n";
        return kExitBadInput;
      }
  }
  if (seedOpt->count() > 0) {
    uint64_t v = 0;
    const char* end = seed.data() + seed.size();
    const auto r = std::from_chars(seed.data(), end, v);
    if (seed.empty() || seed.front() < '0' || seed.front() > '9' || r.ec != std::errc() || r.ptr != end) {
      err << "velonaut: --seed must be a whole number from 0 to 18446744073709551615, not '" << seed << "'\n";
      return kExitBadInput;
    }
    o.seed = v;
  }
  if (!IsUtf8(o.scene)) {
    err << "velonaut: --scene must be a scene name in UTF-8 text\n";
    return kExitBadInput;
  }
  if (!o.server.empty() && o.server.rfind("ws://", 0) != 0 && o.server.rfind("wss://", 0) != 0) {
    err << "velonaut: --server must be a ws:// or wss:// URL, not '" << o.server << "'\n";
    return kExitBadInput;
  }
  if (!o.server.empty() && !IsUtf8(o.server)) {
    err << "velonaut: --server must be a URL in UTF-8 text\n";
    return kExitBadInput;
  }
  if (!o.replay.empty() && o.seed) {
    err << "velonaut: --seed cannot be used with --replay (the recording holds its seed)\n";
    return kExitBadInput;
  }
  if (o.headless && (!o.screenshot.empty() || windowOpt->count() > 0 || fullscreenOpt->count() > 0)) {
    err << "velonaut: --screenshot, --window and --fullscreen need the window; leave out --headless\n";
    return kExitBadInput;
  }
  if (windowOpt->count() > 0) {
    int w = 0, h = 0;
    char x = 0, rest = 0;
    if (std::sscanf(windowSize.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') || w < 64 ||
        h < 64 || w > 16384 || h > 16384) {
      err << "velonaut: --window must be WIDTHxHEIGHT in pixels (64 to 16384 each), not '" << windowSize << "'\n";
      return kExitBadInput;
    }
    o.windowWidth = w;
    o.windowHeight = h;
  }
  if (framesOpt->count() > 0) {
    if (frames < 1) {
      err << "velonaut: --frames must be 1 or more\n";
      return kExitBadInput;
    }
    o.frames = frames;
  }
  return -1;
}

bool WantsRemoteConfig(const SessionOptions& o, bool window) {
  if (o.offline || !o.replay.empty() || !o.record.empty()) return false;
  if (o.remoteConfig) return true;
  // A player's window session. Scripted ones (a fixed number of frames, a picture, the bot playing)
  // are tests and tools: a configuration that arrives or not must not change what they see.
  return window && !o.frames && o.screenshot.empty() && !o.autopilot;
}

SessionResult RunSession(const SessionOptions& o, std::ostream& out, std::ostream& err, SessionFront* front) {
  SessionResult res;
  auto fail = [&](const std::string& msg) {
    err << "velonaut: " << msg << "\n";
    log::Error("velonaut: {}", msg);
    res.status = kExitBadInput;
    return res;
  };

  // Player data first: everything after reads preferences.
  if (!o.dataDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(o.dataDir, ec);
    if (ec) return fail("cannot create data folder " + o.dataDir + ": " + ec.message());
    os::SetDataDirectoryOverride(o.dataDir);
    CachedPrefs::UseStore(std::make_shared<SqlitePrefStore>(std::filesystem::path(o.dataDir) / "prefs.db"));
  }

  // A replay brings its own seed and selection; the command line may still name the mode.
  std::shared_ptr<InputPlayer> player;
  RecordedSelection recorded;
  std::string error;
  if (!o.replay.empty()) {
    player = std::make_shared<InputPlayer>();
    if (!player->Open(o.replay)) return fail("cannot replay " + o.replay + ": " + player->error());
    if (!ReadRecordedSelection(player->meta(), recorded, error))
      return fail("recording " + o.replay + ": header: " + error);
    if (!UseRecordedSettings(player->meta(), error)) return fail("recording " + o.replay + ": header: " + error);
  }

  // Each session starts as the game does when it is launched: no sky drawn yet for the random-sky
  // maps (a drawn one is kept for the game's lifetime, and drawing one takes a number from the seed).
  GameState::downRandomSky = -1;
  std::string scene = o.scene;
  if (!o.mode.empty()) {
    if (!ApplySelection(o.mode, o.map, o.difficulty, o.random, error)) return fail(error);
  } else if (player && recorded.selected) {
    if (!ApplySelection(recorded.mode, "", recorded.difficulty, recorded.random, error))
      return fail("recording " + o.replay + ": header: " + error);
    if (recorded.mapIdx) GameState::mapIdx = *recorded.mapIdx;
    const OyunMode m = GameState::OyunMode;
    if (!recorded.map.empty() && m != OyunMode::Casual && m != OyunMode::Surf && m != OyunMode::Competitive &&
        m != OyunMode::Showcase && !ApplySelection(recorded.mode, recorded.map, "", recorded.random, error))
      return fail("recording " + o.replay + ": header: \"map\": " + error);
  }
  if (scene.empty() && player && o.mode.empty()) scene = recorded.scene;
  if (scene.empty()) scene = "game2";

  if (!o.signIn.empty() && !UseLocalGameServices(o.signIn)) return fail("cannot sign in as '" + o.signIn + "'");
  if (!o.controlScheme.empty()) {
    ControlTypes scheme = ControlTypes::SplitTouch;
    int number = -1;
    const char* end = o.controlScheme.data() + o.controlScheme.size();
    const auto [p, ec] = std::from_chars(o.controlScheme.data(), end, number);
    if (ec == std::errc() && p == end && number >= 0 && number < EnumCount<ControlTypes>())
      scheme = static_cast<ControlTypes>(number);
    else if (!TryParseEnum(o.controlScheme, scheme, true))
      return fail("--control names no control scheme: \"" + o.controlScheme + "\"");
    Prefs::SetControlType(scheme);
  }
  // The main menu mends a look sensitivity too low to turn with before any level; a headless
  // session starts past the menu, so it does the same.
  if (Prefs::Sensivity() < 0.5f) Prefs::SetSensivity(1.f);

  // A session starts past the menu, which is where the server would be chosen: it plays online
  // only on the server the command line names.
  GameState::ServerURL = o.server;
  if (!o.server.empty()) InstallSocketClient();

  sim::RegisterGameComponents();
  EngineConfig cfg;
  cfg.fixedDeltaTime = kSessionFrame;
  cfg.scenesDir = o.scenesDir.empty() ? std::string(VELONAUT_SOURCE_DATA_DIR) + "/scenes" : o.scenesDir;
  auto engine = std::make_unique<Engine>(cfg);
  Input& input = Input::Current();

  if (player) {
    player->Restore(input);  // the recorded platform and seed
  } else {
    Random::InitState(o.seed ? *o.seed : FreshSeed());
  }
  const uint64_t seed = Random::Seed();

  // The recording is written beside its file and put in its place only once the session has run
  // and the file is complete: a session that fails to start leaves an earlier recording as it was.
  std::shared_ptr<InputRecorder> recorder;
  PendingFile recording;
  if (!o.record.empty()) {
    const std::filesystem::path target(o.record);
    std::error_code ec;
    if (std::filesystem::is_directory(target, ec)) return fail("cannot write " + o.record + ": it is a folder");
    recording.temp = target;
    recording.temp += "." + std::to_string(::getpid()) + ".partial";
    recorder = std::make_shared<InputRecorder>();
    json m = SelectionMeta(o);
    m["scene"] = scene;
    m["settings"] = SteeringSettingsMeta();
    if (!recorder->Open(recording.temp, seed, input.platform(), m)) return fail("cannot write " + o.record);
    input.SetRecorder(recorder);
  }
  if (player) input.SetSource(player);
  if (o.autopilot)
    input.SetSource(
        std::make_shared<Autopilot>(*engine, o.throttleOnly ? AutopilotStyle::Throttle : AutopilotStyle::Hop));
  if (front && !front->Attach(*engine, input, !player && !o.autopilot, error)) {
    err << "velonaut: " << error << "\n";
    res.status = kExitNoWindow;
    return res;
  }

  // The remote settings live across every scene of the session, so they come before the first one.
  ConfigApi::LoadHosts(ConfigApi::DefaultHostsFile());
  const bool remoteConfig = WantsRemoteConfig(o, front != nullptr);
  if (remoteConfig && !ConfigApi::urlMainConfig.empty())
    engine->CreateObject("WebReklamId")->AddComponent<WebReklamId>();

  if (!engine->scenes().LoadScene(scene))
    return fail("cannot load scene '" + scene + "'" +
                (recorder ? "; nothing was recorded, " + o.record + " is left as it was" : std::string()));

  // The update check and its panel, over whatever the session shows first.
  if (remoteConfig && !ConfigApi::urlUpdateCheck.empty() &&
      !engine->scenes().LoadScene("update_check", LoadSceneMode::Additive))
    log::Error("velonaut: the update check's panel (scene update_check) did not load");

  const int coinsAtStart = InventoryHelpers::Coin();
  // Fixed frames are bounded by their count, so a bound in seconds is the same number of frames on
  // every run; frames of real time (a window) by the time they took, and a live window without a
  // bound plays until it is closed.
  const bool realTime = front && front->realTime();
  const bool unbounded = !o.seconds && (player || realTime);
  const float limit = o.seconds ? *o.seconds : kDefaultSessionSeconds;
  int maxFrames = unbounded || realTime ? INT32_MAX : static_cast<int>(std::min(1e9f, std::round(limit / kSessionFrame)));
  if (o.frames) maxFrames = std::min(maxFrames, *o.frames);
  // Online, a headless session keeps to the wall clock: the server and the session's timers count
  // real seconds. Offline (replays, tests) frames run as fast as they can.
  const bool paced = !front && !o.server.empty();
  const auto pacedStart = std::chrono::steady_clock::now();
  OnlineWatcher online;
  RunWatcher watcher;
  int frames = 0;
  double playedSeconds = 0.0;
  bool stoppedBy = false, closed = false;
  while (frames < maxFrames) {
    if (realTime && o.seconds && playedSeconds >= *o.seconds) break;
    float dt = kSessionFrame;
    if (player) {
      if (player->done()) break;
      dt = player->NextDt();
    }
    if (front) {
      const std::optional<float> next = front->BeginFrame(dt);
      if (!next) {
        closed = true;
        break;
      }
      dt = *next;
    }
    if (paced)
      std::this_thread::sleep_until(pacedStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                     std::chrono::duration<double>(playedSeconds)));
    engine->Frame(dt);
    ++frames;
    playedSeconds += dt;
    if (front) front->EndFrame();
    watcher.Observe(dt);
    if (!o.server.empty()) online.Observe();
    const auto end = watcher.TakeEnd();
    if ((o.until == "complete" && end == RunWatcher::End::Complete) ||
        (o.until == "fall" && end == RunWatcher::End::Fall) || (o.until == "end" && end != RunWatcher::End::None)) {
      stoppedBy = true;
      break;
    }
  }
  watcher.Finish();
  std::string frontError;
  if (front && !front->Finish(frontError)) {
    err << "velonaut: " << frontError << "\n";
    log::Error("velonaut: {}", frontError);
    res.status = kExitNoWindow;
  }
  // What the last run achieved: stored with a recording, checked against it in a replay.
  json last = nullptr;
  if (!watcher.runs().empty()) {
    const RunRecord& r = watcher.runs().back();
    last = {{"score", r.score}, {"seconds", r.seconds}, {"completed", r.completed},
            {"runs", watcher.runs().size()}};
  }
  if (recorder) {
    input.SetRecorder(nullptr);
    std::string why;
    if (!recorder->Close(last)) {
      why = "the file could not be written";
    } else {
      std::error_code ec;
      std::filesystem::rename(recording.temp, o.record, ec);
      if (ec)
        why = ec.message();
      else
        recording.temp.clear();  // in place now
    }
    if (!why.empty()) {
      const std::string msg = "writing " + o.record + " failed (" + why + "); what was there is left as it was";
      err << "velonaut: " << msg << "\n";
      log::Error("velonaut: {}", msg);
      res.status = kExitRecordingFailed;
    }
  }

  json runs = json::array();
  for (const RunRecord& r : watcher.runs())
    runs.push_back({{"score", r.score}, {"seconds", r.seconds}, {"completed", r.completed}, {"ended", r.ended},
                    {"map", r.map},
                    {"meanSpeed", r.time > 0 ? std::round(r.distance / r.time * 100.0) / 100.0 : 0.0},
                    {"topSpeed", std::round(r.topSpeed * 100.0) / 100.0},
                    {"walkCap", std::round(r.walkCap * 100.0) / 100.0},
                    {"aboveWalk", r.time > 0 ? std::round(r.fastTime / r.time * 1000.0) / 1000.0 : 0.0},
                    {"aboveWalkLength", r.distance > 0 ? std::round(r.fastDistance / r.distance * 1000.0) / 1000.0 : 0.0}});
  // The map of the last run played; the selection when no run started. (After a fall on a random
  // map the selection already holds the next run's map.)
  const bool played = !watcher.runs().empty();
  const std::string mapName = played ? watcher.runs().back().map : SelectedMapName();
  const std::string serverMap = played ? watcher.runs().back().serverMap : ServerMapName();
  const int coins = InventoryHelpers::Coin();
  json s{{"mode", std::string(EnumName(GameState::OyunMode))},
         {"map", mapName},
         {"difficulty", std::string(EnumName(GameState::OyunSeviye))},
         {"serverMap", serverMap},
         {"activeScene", engine->scenes().ActiveSceneName()},
         {"runs", runs},
         {"coins", coins},
         {"coinsEarned", coins - coinsAtStart},
         {"totals",
          {{"points", CachedPrefs::GetInt(PInt::toplam_puan)},
           {"games", CachedPrefs::GetInt(PInt::toplam_oyun)},
           {"seconds", CachedPrefs::GetInt(PInt::toplam_sure)}}},
         {"records", {{"score", CachedPrefs::GetInt(PInt::hiScore)}, {"time", CachedPrefs::GetInt(PInt::hiTime)}}},
         {"rank", GameManagerHelpers::RankBelirle()},
         {"frames", frames},
         {"seed", seed},
         {"until", stoppedBy ? o.until : std::string()}};
  bool mismatch = false;
  // What an online session saw of its room; offline summaries stay as they always were.
  if (!o.server.empty()) s["online"] = online.Summary(o.server);
  // A replay whose window was closed before its end was not played out: nothing to compare.
  if (closed) s["closed"] = true;
  // Nor was one that --frames or --seconds stopped before its last frame: a valid session of its
  // own (a benchmark over the first part of a recording), reported as partial.
  const bool partial = player && !player->done() && !closed && !stoppedBy;
  if (partial) s["partial"] = true;
  if (player && player->result().is_object() && !closed && !partial) {
    s["recorded"] = player->result();
    mismatch = last != player->result();
    s["matchesRecording"] = !mismatch;
  }
  engine.reset();
  res.runs = watcher.runs();
  res.summary = s;
  out << s.dump() << std::endl;
  if (mismatch) {
    const std::string msg = "the replay of " + o.replay + " does not match its recording: recorded " +
                            player->result().dump() + ", played " + last.dump();
    err << "velonaut: " << msg << "\n";
    log::Error("velonaut: {}", msg);
    if (res.status == 0) res.status = kExitReplayMismatch;
  }
  return res;
}


}  // namespace vn::app
