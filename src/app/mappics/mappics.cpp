/*
 * Turns command-line options into a picture, a JSON line and a place on a contact sheet for each
 * chosen map. Main parses the options and hands them to Run, which settles the output folder and
 * the map list before anything is loaded. LoadMaps then opens each scene in an engine of its own
 * and copies the courses out as Loaded records, so drawing and figures work after the engines are
 * gone. Run adds replayed runs to those records if asked, then writes the outputs map by map and
 * the sheets last. A scene, recording or picture that fails is reported and sets a shared failed
 * flag, while the rest of the work goes on.
 */
#include "mappics.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "app/common/sim.h"
#include "course.h"
#include "paths.h"
#include "picture.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/log.h"
#include "persistence/cached_prefs.h"
#include "platform/png_write.h"
#include "platform/prefs_store.h"
#include "platform/scene.h"
#include "session/game_manager_helpers.h"
#include "state/enums.h"
#include "state/game_state.h"
#include "state/harita_bilgi.h"

namespace vn::mappics {
namespace {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

// The values --mode accepts. They need to match the mode strings ShippedMaps writes, since
// Selected compares the two; a mode missing here is refused by the option parser even if it has
// maps.
const std::vector<std::string> kModes = {"Parkour", "Speedrun", "Casual", "Competitive", "Surf", "Infinite", "Showcase"};

// Works byte by byte. The cast to unsigned char matters because tolower is undefined for negative
// values, which bytes above 127 can be where char is signed.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Mode "Surf" and map "Big Wave-2" give "surf-big_wave-2". Two maps of one mode have to differ in
// more than case and replaced characters, or the later picture overwrites the earlier one.
std::string FileStem(const MapEntry& e) {
  std::string s = Lower(e.mode) + "-" + Lower(e.map);
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
  return s;
}

// An empty filter lets everything through, so leaving out --mode or --map means all of them. Names
// otherwise match whole, ignoring case.
bool Selected(const std::vector<std::string>& filter, const std::string& name) {
  if (filter.empty()) return true;
  return std::any_of(filter.begin(), filter.end(), [&](const std::string& f) { return Lower(f) == Lower(name); });
}

// Whether `p` lies inside `dir` (both made absolute, neither needs to exist).
bool Within(const fs::path& p, const fs::path& dir) {
  // Resolves ".." and symbolic links in the part that exists, so a path cannot look outside the
  // folder while leading into it.
  const fs::path a = fs::weakly_canonical(fs::absolute(p)), d = fs::weakly_canonical(fs::absolute(dir));
  // Compares whole path components rather than text: "/a/bc" is not inside "/a/b", though the
  // string starts the same way. A path equal to the folder counts as inside, as the loop runs out
  // of components without a mismatch.
  auto ai = a.begin();
  for (auto di = d.begin(); di != d.end(); ++di, ++ai)
    if (ai == a.end() || *ai != *di) return false;
  return true;
}

// One map as it outlives its engine. LoadMaps fills the entry and course and leaves paths empty;
// Run appends to paths only under --paths.
struct Loaded {
  MapEntry entry;
  Course course;
  std::vector<RecordedPath> paths;
};

// Rounds to the given number of decimals, so 12.34 gives "12.3" and, with digits 0, "12". Text
// beyond 31 characters is cut by the buffer size.
std::string Fixed(double v, int digits = 1) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

// The line of figures under the title.
std::string Subtitle(const Loaded& m, const ojson& f) {
  // Reads the object Figures returns, so a key renamed there has to be renamed here, in Run's
  // sheet label and in the tests on count and reach below.
  std::string s = "course " + Fixed(f["courseLength"].get<double>(), 0) + " m";
  if (f["height"].is_object())
    s += "   height " + Fixed(f["height"]["min"].get<double>()) + " to " + Fixed(f["height"]["max"].get<double>()) + " m";
  s += "   " + std::to_string(f["platforms"].get<int>()) + " platforms in " + std::to_string(f["sections"].get<int>()) +
       (f["sections"].get<int>() == 1 ? " section" : " sections");
  const ojson& g = f["gaps"];
  // The minimum, median and maximum are read only when there is a gap; with a count of 0 they are
  // not touched, as get<double>() throws on a value that is not a number.
  if (g["count"].get<int>() > 0)
    s += "   gaps " + Fixed(g["min"].get<double>()) + " / " + Fixed(g["median"].get<double>()) + " / " +
         Fixed(g["max"].get<double>()) + " m (min/median/max)";
  if (f["reach"].is_object()) {
    s += "   reach: walk " + Fixed(f["reach"]["walk"].get<double>()) + ", hop " + Fixed(f["reach"]["hop"].get<double>()) +
         " m";
    if (g["count"].get<int>() > 0)
      s += ", " + std::to_string(g["overWalkingReach"].get<int>()) + " of " + std::to_string(g["count"].get<int>()) +
           " gaps past walking";
  }
  // Replays that failed are passed over here; they still appear in the JSON line with their error.
  for (const RecordedPath& p : m.paths)
    if (p.error.empty()) s += "   run " + Fixed(p.seconds) + " s at " + Fixed(p.meanSpeed) + " m/s";
  s += "   scene " + m.entry.scene;
  return s;
}

// A failed replay yields just its name and error, so a reader can tell the cases apart by the
// error key. Times and speeds are rounded to two decimals: 12.3456 becomes 1234.56, then 1235,
// then 12.35.
ojson PathJson(const RecordedPath& p) {
  if (!p.error.empty()) return {{"recording", p.recording}, {"error", p.error}};
  return {{"recording", p.recording},
          {"frames", p.frames},
          {"seconds", std::round(p.seconds * 100.0) / 100.0},
          {"completed", p.completed},
          {"matchesRecording", p.matchesRecording},
          {"meanSpeed", std::round(p.meanSpeed * 100.0) / 100.0},
          {"topSpeed", std::round(p.topSpeed * 100.0) / 100.0}};
}

// Loads each scene once and reads every selected map it holds. A scene that does not load is one
// error, naming its file, and its maps are left out.
// The mass of the player's body in the level shell: a jump rises at JumpForce / mass. 0 when the
// shell says none.
float PlayerMass(const std::string& scenesDir) {
  // The shell is read as plain JSON, with no engine involved. A file that cannot be read or parsed
  // also gives 0, and the error text is dropped.
  std::string text, error;
  nlohmann::json doc;
  if (!ReadTextFile(fs::path(scenesDir) / (std::string(GameState::GameSceneName) + ".json"), text, error) ||
      !ParseJson(text, doc, error))
    return 0.f;
  float mass = 0.f;
  // A std::function because the search calls itself for child objects, which a lambda held in an
  // auto variable cannot do by name.
  std::function<void(const nlohmann::json&)> find = [&](const nlohmann::json& o) {
    if (!o.is_object()) return;
    // Asking for a missing key with a null default makes is_array false instead of throwing, so
    // objects without components are simply passed by. If several bodies match, the last one in
    // document order sets the mass.
    if (o.value("tag", "") == "Player" && o.value("components", nlohmann::json()).is_array())
      for (const auto& c : o["components"])
        if (c.is_object() && c.value("type", "") == "Rigidbody" && c.value("mass", nlohmann::json()).is_number())
          mass = c["mass"].get<float>();
    if (o.value("children", nlohmann::json()).is_array())
      for (const auto& ch : o["children"]) find(ch);
  };
  if (doc.is_object() && doc.value("objects", nlohmann::json()).is_array())
    for (const auto& o : doc["objects"]) find(o);
  return mass;
}

// Sets failed to true on trouble and never resets it, so the caller can gather failures from
// several steps in one flag.
std::vector<Loaded> LoadMaps(const std::vector<MapEntry>& entries, const std::string& scenesDir, bool verbose,
                             std::ostream& err, bool& failed) {
  const float playerMass = PlayerMass(scenesDir);
  // Scene names without repeats, in order of first use. The Casual and Competitive entries share a
  // scene, which is therefore loaded once for all of them.
  std::vector<std::string> scenes;
  for (const MapEntry& e : entries)
    if (std::find(scenes.begin(), scenes.end(), e.scene) == scenes.end()) scenes.push_back(e.scene);
  sim::RegisterGameComponents();
  std::vector<Loaded> out;
  for (const std::string& name : scenes) {
    // Lives for one pass of the loop, so no GameObject pointer taken below may be kept in the
    // result.
    Engine engine(EngineConfig{.scenesDir = scenesDir});
    // A map scene loaded alone has its mode manager ask for the level shell, as when a designer
    // starts it directly; each scene is read as the first one, so no map depends on the one before.
    GameManagerHelpers::editorFixTried = false;
    // Created before the load so that the messages of the load end up in it; both the failure text
    // and the verbose warnings are taken from here.
    log::Capture cap;
    Scene* scene = engine.scenes().LoadScene(name);
    if (!scene) {
      std::string why = "scene \"" + name + "\" (" + engine.scenes().PathOf(name) + ") could not be loaded";
      for (const log::Entry& e : cap.Entries())
        if (e.level >= log::Level::Error) {
          // The first entry at error level replaces the general message, so a failed scene gives
          // one line on err.
          why = e.text;
          break;
        }
      err << "velonaut-mappics: " << why << "\n";
      failed = true;
      continue;
    }
    // The mode managers of a scene loaded alone say so at warning level; only asked for.
    for (const log::Entry& e : cap.Entries())
      if (verbose && e.level >= log::Level::Warning) err << "velonaut-mappics: " << name << ": " << e.text << "\n";
    // Every map the scene holds, chosen or not, so that no other map is taken for part of this one.
    auto rootOf = [&](const std::string& name) -> const GameObject* {
      // Looks at top-level objects only and takes the first of that name.
      for (GameObject* go : scene->GetRootGameObjects())
        if (go->name == name) return go;
      return nullptr;
    };
    // Without repeats, because the lists of free objects are matched to the roots by position.
    std::vector<const GameObject*> roots;
    for (const MapEntry& e : ShippedMaps())
      if (e.scene == name)
        if (const GameObject* r = rootOf(e.root); r && std::find(roots.begin(), roots.end(), r) == roots.end())
          roots.push_back(r);
    const auto extra = FreeObjectsByMap(*scene, roots);
    for (const MapEntry& e : entries) {
      if (e.scene != name) continue;
      const GameObject* root = rootOf(e.root);
      if (!root) {
        err << "velonaut-mappics: " << engine.scenes().PathOf(name) << ": no map root \"" << e.root << "\" for "
            << e.mode << " " << e.map << "\n";
        failed = true;
        continue;
      }
      // The root is found here because Run picks its entries from ShippedMaps, the same list roots
      // was built from. Entries from elsewhere could give an index past the end of extra.
      const size_t i = static_cast<size_t>(std::find(roots.begin(), roots.end(), root) - roots.begin());
      out.push_back({e, Collect(*root, extra[i], playerMass), {}});
    }
  }
  return out;
}

}  // namespace

// The order here carries through to the JSON lines and the sheets. For Parkour, Speedrun and
// Infinite the scene name doubles as the root object's name; the Casual and Surf maps share one
// scene per mode, so there the map's own name picks the root.
std::vector<MapEntry> ShippedMaps() {
  std::vector<MapEntry> out;
  for (const auto& [m, scene] : GameState::ParkourSceneNames)
    out.push_back({"Parkour", std::string(EnumName(m)), scene, scene});
  for (const auto& [m, scene] : GameState::SpeedrunSceneNames)
    out.push_back({"Speedrun", std::string(EnumName(m)), scene, scene});
  const std::string casual(GameState::CasualCompetitiveSceneName);
  for (const std::string& n : HaritaBilgi::Active().Isimler) out.push_back({"Casual", n, casual, n});
  out.push_back({"Competitive", "Competitive", casual, "Competitive"});
  for (const std::string& n : HaritaBilgi::Active().IsimlerSurf)
    out.push_back({"Surf", n, std::string(GameState::SurfSceneName), n});
  for (const auto& [m, scene] : GameState::InfiniteSceneNames)
    out.push_back({"Infinite", std::string(EnumName(m)), scene, scene});
  out.push_back({"Showcase", "Showcase", std::string(GameState::ShowcaseSceneName), "Showcase"});
  return out;
}

// Bad options return before any scene is loaded. Past that point failures are collected and turned
// into the exit code at the end.
int Run(const Options& o, std::ostream& out, std::ostream& err) {
  const fs::path source = fs::path(VELONAUT_SOURCE_DATA_DIR).parent_path();
  // With the repository at /r, /r/build/mappics is accepted and /r/docs is refused, as is an empty
  // path.
  if (o.out.empty() || (Within(o.out, source) && !Within(o.out, source / "build"))) {
    err << "velonaut-mappics: " << o.out.string()
        << " is inside the repository; the pictures go under build/ or outside it\n";
    return kExitBadOptions;
  }
  std::error_code ec;
  fs::create_directories(o.out, ec);
  // The error code is tested rather than the return value, which is false also when the folder
  // already exists.
  if (ec) {
    err << "velonaut-mappics: cannot make " << o.out.string() << ": " << ec.message() << "\n";
    return kExitBadOptions;
  }
  std::vector<MapEntry> entries;
  for (const MapEntry& e : ShippedMaps())
    if (Selected(o.modes, e.mode) && Selected(o.maps, e.map)) entries.push_back(e);
  if (entries.empty()) {
    err << "velonaut-mappics: the chosen modes and maps name no map\n";
    return kExitBadOptions;
  }
  // Reached only if some map was chosen, so a mistyped name next to a good one is a warning and
  // not an error.
  for (const std::string& m : o.maps)
    if (std::none_of(entries.begin(), entries.end(), [&](const MapEntry& e) { return Lower(e.map) == Lower(m); }))
      err << "velonaut-mappics: warning: --map " << m << " names no map of the chosen modes\n";

  // Loading a map runs its components, and some read the player's preferences: they read an
  // empty store of the tool's own, never a player's data.
  CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
  bool failed = false;
  const std::string scenesDir = o.scenesDir.empty() ? std::string(VELONAUT_SOURCE_DATA_DIR) + "/scenes" : o.scenesDir;
  std::vector<Loaded> maps = LoadMaps(entries, scenesDir, o.verbose, err, failed);

  if (o.paths) {
    std::vector<std::string> errors;
    const fs::path dir = o.replaysDir.empty() ? fs::path(VELONAUT_SOURCE_DATA_DIR) / "replays" : o.replaysDir;
    const auto recordings = RecordingsByMap(dir, errors);
    for (const std::string& e : errors) err << "velonaut-mappics: " << e << "\n";
    failed |= !errors.empty();
    for (Loaded& m : maps) {
      // Looked up by mode and map name exactly as ShippedMaps spells them; a map without
      // recordings keeps an empty list.
      auto it = recordings.find({m.entry.mode, m.entry.map});
      if (it == recordings.end()) continue;
      for (const fs::path& f : it->second) {
        RecordedPath p = ReplayPath(f, scenesDir);
        if (!p.error.empty()) {
          err << "velonaut-mappics: " << m.entry.mode << " " << m.entry.map << ": " << p.error << "\n";
          failed = true;
        } else if (!p.matchesRecording) {
          err << "velonaut-mappics: warning: " << f.string() << " no longer plays the run it recorded\n";
        }
        // Kept even when the replay failed or strayed from its recording, so the JSON line reports
        // it.
        m.paths.push_back(std::move(p));
      }
    }
  }

  std::ofstream summary(o.out / "summary.jsonl");
  // A vector of pairs instead of a map, to keep the modes in the order they first appear.
  std::vector<std::pair<std::string, std::vector<SheetEntry>>> sheets;
  for (const Loaded& m : maps) {
    ojson line{{"mode", m.entry.mode}, {"map", m.entry.map}, {"scene", m.entry.scene}, {"root", m.entry.root}};
    const ojson figures = Figures(m.course);
    // Copies the figures to the top level of the line, after the four identifying keys; a figure
    // with one of those names would replace it.
    for (auto it = figures.begin(); it != figures.end(); ++it) line[it.key()] = it.value();
    Strokes strokes;
    if (o.paths) {
      // Set before the loop so that, under --paths, a map without recordings shows an empty array,
      // while a run without --paths has no such key.
      line["paths"] = ojson::array();
      for (const RecordedPath& p : m.paths) {
        line["paths"].push_back(PathJson(p));
        strokes.insert(strokes.end(), p.strokes.begin(), p.strokes.end());
      }
    }
    const MapPicture pic = Draw(m.course, m.entry.map + "   " + m.entry.mode, Subtitle(m, figures), strokes);
    const std::string file = FileStem(m.entry) + ".png";
    if (!WritePng((o.out / file).string(), pic.image.width(), pic.image.height(), pic.image.rgb())) {
      err << "velonaut-mappics: cannot write " << (o.out / file).string() << "\n";
      failed = true;
    }
    line["picture"] = {{"file", file},
                       {"width", pic.image.width()},
                       {"height", pic.image.height()},
                       {"top", pic.top.Json()},
                       {"side", pic.side.Json()}};
    out << line.dump() << "\n";
    summary << line.dump() << "\n";
    auto sheet = std::find_if(sheets.begin(), sheets.end(), [&](const auto& s) { return s.first == m.entry.mode; });
    // The insertion returns a fresh iterator, needed because growing the vector can invalidate the
    // old one.
    if (sheet == sheets.end()) sheet = sheets.insert(sheets.end(), {m.entry.mode, {}});
    std::string label = m.entry.map + "  " + Fixed(figures["courseLength"].get<double>(), 0) + " m";
    if (figures["gaps"]["count"].get<int>() > 0)
      label += ", gaps " + Fixed(figures["gaps"]["min"].get<double>()) + "-" + Fixed(figures["gaps"]["max"].get<double>());
    // Only the reduced image is kept, so the full picture is released at the end of each pass.
    sheet->second.push_back({Thumbnail(pic.image), label});
  }
  out.flush();
  for (const auto& [mode, list] : sheets) {
    const Image sheet = ContactSheet(mode + ": " + std::to_string(list.size()) + (list.size() == 1 ? " map" : " maps"), list);
    const fs::path file = o.out / ("sheet-" + Lower(mode) + ".png");
    if (!WritePng(file.string(), sheet.width(), sheet.height(), sheet.rgb())) {
      err << "velonaut-mappics: cannot write " << file.string() << "\n";
      failed = true;
    }
  }
  // A stream's failure state sticks, so this one test also catches a file that could not be opened
  // at the start.
  if (!summary) {
    err << "velonaut-mappics: cannot write " << (o.out / "summary.jsonl").string() << "\n";
    failed = true;
  }
  return failed ? kExitSomeMapsFailed : 0;
}

int Main(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  Options o;
  // The options bind to plain strings, converted to paths after parsing. Starting from the default
  // in Options keeps that folder when --out is not given.
  std::string outDir = o.out.string(), replays;
  CLI::App app{"velonaut-mappics: a top and a side view of every map, a contact sheet per mode, and the figures "
               "of each course as JSON lines"};
  app.add_option("--out", outDir, "Folder for the pictures (default build/mappics; never inside the repository)");
  app.add_option("--mode", o.modes, "Only this mode (repeatable)")->check(CLI::IsMember(kModes, CLI::ignore_case));
  app.add_option("--map", o.maps, "Only the map of this name (repeatable)");
  app.add_flag("--paths", o.paths, "Replay each map's recordings and draw the run (slow)");
  app.add_flag("--verbose", o.verbose, "Also report the engine's warnings while loading the scenes");
  app.add_option("--scenes-dir", o.scenesDir, "Scene documents folder (default: the game's)");
  app.add_option("--replays-dir", replays, "Recordings folder (default: the game's)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // This handler has to come before the one for ParseError, its base class; otherwise --help
    // would end as a bad option.
    out << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    err << "velonaut-mappics: " << e.what() << "\n";
    return kExitBadOptions;
  }
  o.out = outDir;
  o.replaysDir = replays;
  log::SetConsoleLevel(log::Level::Off);  // what matters is reported on `err`, once
  return Run(o, out, err);
}

}  // namespace vn::mappics
