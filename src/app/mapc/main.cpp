// velonaut-mapc: compiles the hand-written map documents into the scene documents the game loads.
//
//   velonaut-mapc [--data DIR]     (DIR defaults to "data": maps are read from DIR/maps/, scenes
//                                   written to DIR/scenes/)
//
// Each map document (data/maps/<mode>/<Map>.json) names its map, its scene, its theme (and with it
// its music, a clip of DIR/audio/clips.json), its physics tuning and its course: a run-up and the
// sections after it. Maps that share a scene (the Casual maps and Competitive, the Surf maps) are
// written together, so a shared scene is written only when every one of its maps has a document. A
// broken document is refused with its file, map and section named, and its scene is left as it
// was. The scenes are committed; the game never needs this tool.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app/mapc/course.h"
#include "platform/audio.h"
#include "platform/registry.h"
#include "state/enums.h"
#include "state/game_state.h"

namespace vn::mapc {
namespace {

namespace fs = std::filesystem;

// Lowest height a surface may have: the shell's fall check (-5) with room for a missed hop.
constexpr float kLowestSurface = 2.f;
// How far a death floor reaches past the map it lies under: a player who leaves the map at full
// speed falls some 20 m to it, which takes about two seconds.
constexpr float kFloorMargin = 60.f;
// Maps that share a scene lie on a grid this far apart, each over its own death floor.
constexpr float kCasualApart = 1500.f, kSurfApart = 3000.f;

struct Doc {
  fs::path file;
  json body;
  std::string map;
  std::string refused;  // why it is not compiled, found before any scene is built
};

// Everything the compiler read, and whether anything was refused.
struct Compiler {
  fs::path data;
  json themes;
  json shared;
  std::map<std::string, Doc> byName;  // by the document's "map"
  bool ok = true;

  void Fail(const Doc* d, const std::string& what) {
    if (d)
      std::fprintf(stderr, "velonaut-mapc: %s: map %s: %s\n", d->file.string().c_str(), d->map.c_str(), what.c_str());
    else
      std::fprintf(stderr, "velonaut-mapc: %s\n", what.c_str());
    ok = false;
  }
  const Doc* Find(const std::string& map) const {
    auto it = byName.find(map);
    return it == byName.end() ? nullptr : &it->second;
  }
};

json Read(const fs::path& p, std::string& err) {
  std::ifstream in(p);
  if (!in) {
    err = "cannot be read";
    return nullptr;
  }
  json j = json::parse(in, nullptr, false);
  if (j.is_discarded()) err = "is not valid JSON";
  return j;
}

Tuning TuningOf(const json& t, bool surf) {
  Tuning k;
  auto need = [&](const char* key) -> float {
    if (!t.contains(key) || !t[key].is_number()) throw MapError(fmt::format("\"tuning\" needs a number \"{}\"", key));
    const float v = t[key].get<float>();
    if (!(v > 0.f && v < 1000.f)) throw MapError(fmt::format("\"tuning\".{} is {}, it must be above 0", key, v));
    return v;
  };
  k.bunny = need("BunnyMaxHiz"), k.jump = need("JumpForce"), k.gravity = need("Gravity"), k.walk = need("YerdeMaxHiz");
  k.slide = surf ? DefaultSlideCap(k.bunny) : 12.f;
  if (t.contains("SurfSlideMaxSpeed")) k.slide = need("SurfSlideMaxSpeed");
  return k;
}

// The physics object: the map's tuning as written, with the figures it leaves out worked out. A
// surf map's slide cap is the ceiling of a good line, its forward cap a little above that, and its
// ground deceleration the brake that balances its ramps' faces (see the surf section).
json Fizik(const std::string& name, const json& t, bool surf, const Course& c) {
  json cfg = Comp("LevelFizikConfig");
  cfg["SurfModeAnim"] = surf;
  cfg["SurfModeFizik"] = surf;
  const float bunny = t["BunnyMaxHiz"].get<float>();
  const Tuning k = TuningOf(t, surf);
  cfg["BunnyMaxHiz"] = R2(bunny);
  cfg["SurfMaxHiz"] = R2(surf ? k.slide + 2.f : bunny + 6.f);
  cfg["BunnyMaxHizTap"] = R2(bunny + 4.f);
  cfg["SurfSlideMaxSpeed"] = R2(k.slide);
  if (surf && c.rampLength > 0.f) cfg["YerdeYavaslama"] = R3(FaceBrake(k, c.rampAngle / c.rampLength, kSurfFaceGain));
  for (auto& [key, value] : t.items()) cfg[key] = value;
  if (!cfg.contains("HavadaGazKesme")) cfg["HavadaGazKesme"] = 0.98;
  json lf = Comp("LevelFizik");
  lf["levelFizik"] = name;
  return json{{"name", name}, {"components", json::array({cfg, lf})}};
}

// The map's look and music: its theme's fields, with the document's own "sky" and "music" over
// them. The music must be a clip of the clip library, or the game would fall back to the ambience
// without anyone noticing.
json ThemeOf(Compiler& cc, const Doc& d) {
  if (!d.body.contains("theme") || !d.body["theme"].is_string()) throw MapError("\"theme\" names a palette of map_themes.json");
  const std::string palette = d.body["theme"].get<std::string>();
  if (!cc.themes["themes"].contains(palette)) throw MapError(fmt::format("unknown theme \"{}\"", palette));
  json c = Comp("MapTheme");
  c["palette"] = palette;
  for (auto& [field, value] : cc.themes["themes"][palette].items()) c[field] = value;
  if (d.body.contains("sky")) c["sky"] = d.body["sky"];
  const bool own = d.body.contains("music");
  if (own) c["music"] = d.body["music"];
  if (c.contains("music")) {
    const std::string from = own ? "\"music\"" : fmt::format("theme \"{}\": \"music\"", palette);
    if (!c["music"].is_string()) throw MapError(from + " names a clip of audio/clips.json");
    const std::string music = c["music"].get<std::string>();
    if (!AudioClips::Find(music)) throw MapError(fmt::format("{}: unknown music \"{}\", audio/clips.json has no such clip", from, music));
  }
  return c;
}

struct Built {
  Course course;
  json root;
  float rootY = 0.f;
  std::string start;
  Area floor;  // the death floor's ground plan, in the scene's coordinates
};

// Lays out the map of `d` under a root at (ox, oy, oz).
Built Make(Compiler& cc, const Doc& d, const std::string& rootName, const Tuning& k, float ox, float oy, float oz,
           bool finish) {
  if (!d.refused.empty()) throw MapError(d.refused);
  Built b;
  const float skor = d.body.contains("score") && d.body["score"].is_number() ? d.body["score"].get<float>() : 1.f;
  if (!d.body.contains("course")) throw MapError("no \"course\"");
  const json& thick = d.body.contains("thickness") ? d.body["thickness"] : json(1.0);
  if (!thick.is_number() || thick.get<float>() < 0.3f || thick.get<float>() > 200.f)
    throw MapError("\"thickness\" is a number of metres from 0.3 to 200");
  b.course = Build(rootName, d.body["course"], k, skor, finish, thick.get<float>());
  const Course& c = b.course;
  b.start = rootName + "Start";
  // The shell's fall check reads any height below -5 as a fall, so a course that drops below its
  // start is raised until its lowest surface clears that with room to spare.
  b.rootY = oy + std::max(0.f, kLowestSurface - (oy + c.lowest));
  json root{{"name", rootName}, {"position", V(ox, b.rootY, oz)}};
  root["components"] = json::array({ThemeOf(cc, d)});
  root["children"] = json::array();
  root["children"].push_back(json{{"name", b.start}, {"tag", "spawn"}, {"position", V(0, 1, 0)}});
  root["children"].push_back(c.group);
  for (const json& e : c.extra) root["children"].push_back(e);
  // The death floor lies under this map only: maps that share a scene must not catch each other's
  // falls, and a fall must meet one floor.
  const Area& a = c.area;
  const float cx = (a.x0 + a.x1) / 2.f, cz = (a.z0 + a.z1) / 2.f;
  const float sx = a.x1 - a.x0 + 2.f * kFloorMargin, sz = a.z1 - a.z0 + 2.f * kFloorMargin;
  root["children"].push_back(Box(rootName + "Zemin", V(cx, c.lowest - 20.f, cz), V(sx, 1, sz), "zemin"));
  const double fx = ox + R2(cx), fz = oz + R2(cz), hx = R2(sx) / 2, hz = R2(sz) / 2;
  b.floor = Area{static_cast<float>(fx - hx), static_cast<float>(fx + hx), static_cast<float>(fz - hz),
                 static_cast<float>(fz + hz)};
  b.root = root;
  return b;
}

// Trap objects stand in the scene's frame with the map's manager after them.
void AddTraps(const Built& b, float ox, float oz, json& objs) {
  const Course& c = b.course;
  if (c.trapNames.empty()) return;
  for (json t : c.traps) {
    json& p = t["position"];
    p = V(p[0].get<float>() + ox, p[1].get<float>() + b.rootY, p[2].get<float>() + oz);
    objs.push_back(t);
  }
  json tm = Comp("TrapManager");
  tm["ListTraps"] = c.trapNames;
  tm["ListTrapsTriggers"] = c.plateNames;
  objs.push_back(json{{"name", c.map + "TrapManager"}, {"components", json::array({tm})}});
}

json Manager(const char* type, const char* field, json value) {
  json c = Comp(type);
  c[field] = value;
  return c;
}

json SceneDoc(const std::string& comment, json objects) { return json{{"comment", comment}, {"objects", objects}}; }

bool Write(const fs::path& dir, const std::string& name, const json& doc) {
  const fs::path p = dir / (name + ".json"), tmp = dir / (name + ".json.tmp");
  {
    std::ofstream out(tmp);
    out << doc.dump(1) << "\n";
    if (!out) {
      std::fprintf(stderr, "velonaut-mapc: cannot write %s\n", tmp.string().c_str());
      return false;
    }
  }
  std::error_code ec;
  fs::rename(tmp, p, ec);
  if (ec) std::fprintf(stderr, "velonaut-mapc: cannot write %s: %s\n", p.string().c_str(), ec.message().c_str());
  return !ec;
}

// The figures a reviewer reads off a map: how many of its gaps only speed crosses.
void Report(const std::string& map, const Course& c, const Tuning& k, const json& fizik = nullptr) {
  int speed = 0;
  float widest = 0.f, widestHop = 0.f;
  for (const Gap& g : c.gaps) {
    if (g.section == "surf") continue;
    // A landing higher than a jump rises is reached by a pad's launch, not by a hop.
    if (k.Air(g.drop) <= 0.f) continue;
    if (g.gap > k.WalkReach(g.drop)) ++speed;
    if (g.gap > widest) widest = g.gap, widestHop = k.HopReach(g.drop);
  }
  std::printf("  %-22s %3zu hops, %2d beyond walking reach (%.1f m), widest %.1f m (%.0f %% of a hop)\n", map.c_str(),
              c.group["children"].size(), speed, k.WalkReach(0.f), widest, widestHop > 0 ? 100.f * widest / widestHop : 0.f);
  if (c.rampLength <= 0.f || fizik.is_null()) return;
  int ramps = 0;
  for (const json& o : c.group["children"]) ramps += o.value("tag", "") == "surfslide";
  const json& cfg = fizik["components"][0];
  std::printf("  %-22s %3d ramps, %.0f m of them, faces %.1f deg on average; slide cap %.1f m/s, face brake %.3f a step\n",
              "", ramps, c.rampLength, c.rampAngle / c.rampLength, cfg["SurfSlideMaxSpeed"].get<float>(),
              cfg.value("YerdeYavaslama", 0.1f));
}

// The repeating part of an endless map: its platforms in a copy's frame (a copy spans the `period`
// metres up to its origin along z; heights are above the course's last platform).
struct Endless {
  struct Plate {
    float x = 0.f, y = 0.f, z = 0.f, width = 3.f, length = 3.f;
  };
  std::vector<Plate> plates;
  float period = 0.f, thickness = 1.f;
  float widest = 0.f, widestShare = 0.f;  // the widest hop, and its share of the hop reach there
};

float Field(const json& o, const char* key, float def, float lo, float hi) {
  if (!o.contains(key)) return def;
  if (!o[key].is_number()) throw MapError(fmt::format("\"endless\": \"{}\" must be a number", key));
  const float v = o[key].get<float>();
  if (!(v >= lo && v <= hi)) throw MapError(fmt::format("\"endless\": \"{}\" is {}, outside {} to {}", key, v, lo, hi));
  return v;
}

// Reads `endless`: a row of equal columns ({columns, size, gap}) or a list of platforms, each
// {gap (to it along z, from the platform before), x (sideways), width, length, climb (above the
// platform before)}, and a `thickness` for them all. The first platform's gap and climb are from
// the last one of the copy before, and from the course's last platform (`endWidth` by `endLength`,
// at x = 0). Every hop, the wrap from copy to copy included, must be one the cap can make, as the
// course's own hops.
Endless EndlessOf(const json& e, const Tuning& k, float endWidth, float endLength) {
  if (!e.is_object()) throw MapError("\"endless\" is an object");
  struct Spec {
    float gap, x, width, length, climb;
  };
  std::vector<Spec> specs;
  if (e.contains("platforms")) {
    if (!e["platforms"].is_array() || e["platforms"].empty() || e["platforms"].size() > 16)
      throw MapError("\"endless\": \"platforms\" lists 1 to 16 platforms");
    for (const json& p : e["platforms"]) {
      if (!p.is_object()) throw MapError("\"endless\": each platform is an object");
      const float width = Field(p, "width", 3.f, 1.5f, 12.f);
      specs.push_back({Field(p, "gap", 4.f, 0.5f, 40.f), Field(p, "x", 0.f, -20.f, 20.f), width,
                       Field(p, "length", width, 1.5f, 12.f), Field(p, "climb", 0.f, -10.f, 10.f)});
    }
  } else {
    const float size = Field(e, "size", 3.f, 1.5f, 12.f), gap = Field(e, "gap", 4.f, 0.5f, 40.f);
    const int columns = static_cast<int>(Field(e, "columns", 2.f, 1.f, 8.f));
    for (int i = 0; i < columns; ++i) specs.push_back({gap, 0.f, size, size, 0.f});
  }
  float climbs = 0.f;
  for (const Spec& s : specs) climbs += s.climb;
  if (std::fabs(climbs) > 0.01f)
    throw MapError(fmt::format("\"endless\": the climbs add up to {:.2f} m; they must add up to 0, so copies meet", climbs));
  Endless out;
  out.thickness = Field(e, "thickness", 1.f, 0.3f, 15.f);
  for (const Spec& s : specs) out.period += s.gap + s.length;
  auto hop = [&](const Spec& from, const Spec& to, const char* what) {
    if (to.climb > 0.8f * k.Apex())
      throw MapError(fmt::format("\"endless\": {} climbs {:.2f} m, more than a jump makes (it rises {:.2f} m)", what, to.climb, k.Apex()));
    const float side = std::max(0.f, std::fabs(to.x - from.x) - (from.width + to.width) / 2.f);
    const float gap = std::hypot(to.gap, side), reach = k.HopReach(-to.climb);
    if (gap > 0.9f * reach)
      throw MapError(fmt::format("\"endless\": {} is a gap of {:.2f} m, beyond 90 % of the bunny-hop reach ({:.2f} m)", what, gap, reach));
    if (from.length <= 6.f && from.length + gap > reach)
      throw MapError(fmt::format("\"endless\": {} is a chained hop of {:.2f} m off a {:.1f} m landing, beyond the "
                                 "bunny-hop reach ({:.2f} m)", what, from.length + gap, from.length, reach));
    if (gap > out.widest) out.widest = gap, out.widestShare = gap / reach;
  };
  hop(Spec{0.f, 0.f, endWidth, endLength, 0.f}, specs.front(), "the hop from the course onto the first copy");
  float z = -out.period, y = 0.f;
  for (size_t i = 0; i < specs.size(); ++i) {
    const Spec& s = specs[i];
    const std::string what = fmt::format("the hop onto platform {}", i);
    hop(i ? specs[i - 1] : specs.back(), s, what.c_str());
    z += s.gap + s.length / 2.f;
    y += s.climb;
    out.plates.push_back({s.x, y, z, s.width, s.length});
    z += s.length / 2.f;
  }
  return out;
}

// A scene holding one map: its mode manager, physics and course, under a root named `rootName`
// (the scene's name unless the mode names its map otherwise).
bool Single(Compiler& cc, const fs::path& dir, const std::string& scene, const char* managerType,
            const char* startField, bool surf, bool finish, bool deathrun, bool endless, std::string rootName = "") {
  if (rootName.empty()) rootName = scene;
  const Doc* d = nullptr;
  for (auto& [name, doc] : cc.byName)
    if (doc.body.value("scene", "") == scene) d = &doc;
  if (!d) {
    std::printf("  %-22s no map document yet: its scene is left as it is\n", scene.c_str());
    return true;
  }
  try {
    if (!d->body.contains("tuning")) throw MapError("no \"tuning\"");
    const Tuning k = TuningOf(d->body["tuning"], surf);
    Built b = Make(cc, *d, rootName, k, 0, 0, 0, finish);
    if (deathrun != !b.course.trapNames.empty())
      throw MapError(deathrun ? "a death run needs a \"traps\" section" : "only death runs have traps");
    json manager = Manager(managerType, startField, b.start);
    // A Parkour map may ask for the level's snow (the Operation map always has it).
    if (d->body.contains("snow")) {
      if (!d->body["snow"].is_boolean()) throw MapError("\"snow\" is true or false");
      if (std::string_view(managerType) != "GamaManagerParkour") throw MapError("only Parkour maps choose their \"snow\"");
      manager["particle_karlar"] = d->body["snow"].get<bool>();
    }
    json objs = json::array();
    objs.push_back(json{{"name", rootName + "Manager"}, {"components", json::array({manager})}});
    objs.push_back(Fizik(rootName + "Fizik", d->body["tuning"], surf, b.course));
    objs.push_back(b.root);
    AddTraps(b, 0, 0, objs);
    std::string endlessLine;
    if (endless) {
      // The endless run: the generator stacks copies of a hidden segment ahead of the player every
      // `period` metres along z, so the course must end heading along z where the copies begin.
      const Course& c = b.course;
      if (std::fabs(std::remainder(c.endHeading, 360.f)) > 0.5f) throw MapError("an endless course ends heading along z (turn 0)");
      const Endless seg = EndlessOf(d->body.contains("endless") ? d->body["endless"] : json::object(), k, c.endWidth, c.endHalf * 2.f);
      const float skor = d->body.value("score", 1.f);
      json tpl{{"name", scene + "Segment"}, {"active", false}, {"children", json::array()}};
      for (size_t i = 0; i < seg.plates.size(); ++i) {
        const Endless::Plate& p = seg.plates[i];
        tpl["children"].push_back(Platform(scene + "Column" + std::to_string(i), p.x, b.rootY + c.endY + p.y, p.z, p.width,
                                           p.length, 0.f, skor, seg.thickness));
      }
      objs.push_back(tpl);
      json lm = Comp("LevelManagerColumns");
      lm["segmentTemplate"] = scene + "Segment";
      lm["bosluk"] = V(0, 0, seg.period);
      objs.push_back(json{{"name", scene + "Columns"}, {"components", json::array({lm})}});
      // The generator's first copy stands at z = 50 + period, its platforms in the `period` metres
      // before that; the course is moved so its last platform's far edge lies at z = 50, where the
      // segment's first gap begins.
      const float shiftX = -c.endX, shiftZ = 50.f - c.endHalf - c.endZ;
      json& root = objs[2];
      root["position"] = V(shiftX, b.rootY, shiftZ);
      // The floor was sized for the course; it runs on under the endless part, farther than ten
      // minutes at the tap scheme's cap carry a player.
      const float ahead = 600.f * (k.bunny + 4.f) + 1000.f;
      for (json& ch : root["children"])
        if (ch.value("tag", "") == "zemin") {
          json& p = ch["position"];
          json& s = ch["components"][0]["size"];
          p[2] = R2(p[2].get<float>() + ahead / 2.f);
          s[2] = R2(s[2].get<float>() + ahead);
        }
      endlessLine = fmt::format("  {:<22} endless: {} platforms every {:.1f} m, widest hop {:.1f} m ({:.0f} % of a hop)\n", "",
                                seg.plates.size(), seg.period, seg.widest, 100.f * seg.widestShare);
    }
    Report(scene, b.course, k, objs[1]);
    std::fputs(endlessLine.c_str(), stdout);
    return Write(dir, scene, SceneDoc("Map " + d->map + " (" + d->file.filename().string() + "), written by velonaut-mapc.", objs));
  } catch (const MapError& e) {
    cc.Fail(d, e.what());
    return false;
  }
}

// Maps that share a scene lie apart, each over its own death floor: a fall must meet one floor, and
// never another map's.
bool FloorsApart(Compiler& cc, const std::vector<Built>& built, const std::string& scene) {
  bool ok = true;
  for (size_t a = 0; a < built.size(); ++a)
    for (size_t b = a + 1; b < built.size(); ++b)
      if (built[a].floor.Overlaps(built[b].floor)) {
        cc.Fail(nullptr, fmt::format("{}: the death floors of {} and {} overlap", scene, built[a].course.map, built[b].course.map));
        ok = false;
      }
  return ok;
}

int Run(const fs::path& data) {
  Compiler cc;
  cc.data = data;
  const fs::path dir = data / "scenes";
  std::error_code ec;
  fs::create_directories(dir, ec);
  std::string err;
  cc.themes = Read(data / "map_themes.json", err);
  if (!err.empty() || !cc.themes.contains("themes")) {
    std::fprintf(stderr, "velonaut-mapc: %s %s\n", (data / "map_themes.json").string().c_str(), err.empty() ? "has no themes" : err.c_str());
    return 1;
  }
  // The clips a map's music may name. AudioClips::Load logs what is wrong with a refused library.
  const fs::path clips = data / "audio" / "clips.json";
  if (!AudioClips::Load(clips.string())) {
    std::fprintf(stderr, "velonaut-mapc: %s is not a clip library the game would read; the maps' music cannot be checked\n",
                 clips.string().c_str());
    return 1;
  }
  json catalogue = Read(data / "harita_bilgi.json", err);
  if (!err.empty() || !catalogue.contains("Isimler") || !catalogue.contains("IsimlerSurf")) {
    std::fprintf(stderr, "velonaut-mapc: %s is missing or unreadable\n", (data / "harita_bilgi.json").string().c_str());
    return 1;
  }
  // Every map document under data/maps, in name order so the output does not depend on the disk.
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(data / "maps", ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == ".json") files.push_back(it->path());
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    Doc d{f, Read(f, err), "", ""};
    if (!err.empty()) {
      cc.Fail(nullptr, f.string() + " " + err);
      err.clear();
      continue;
    }
    if (f.filename() == "shared.json") {
      cc.shared = d.body;
      continue;
    }
    if (!d.body.is_object() || !d.body.contains("map") || !d.body["map"].is_string()) {
      cc.Fail(nullptr, f.string() + ": a map document names its \"map\"");
      continue;
    }
    d.map = d.body["map"].get<std::string>();
    if (cc.byName.count(d.map)) {
      cc.Fail(&d, "a second document for this map (the first is " + cc.byName[d.map].file.string() + ")");
      continue;
    }
    cc.byName.emplace(d.map, std::move(d));
  }

  // Every map of a mode is its own course: a document that repeats another's (copied and renamed)
  // is refused, the first in file order keeps it.
  for (auto& [name, doc] : cc.byName) {
    if (!doc.body.contains("course")) continue;
    const Doc* first = nullptr;
    for (const auto& [otherName, other] : cc.byName)
      if (&other != &doc && other.file.parent_path() == doc.file.parent_path() && other.file < doc.file &&
          other.body.contains("course") && other.body["course"] == doc.body["course"] && (!first || other.file < first->file))
        first = &other;
    if (first) doc.refused = "its course is the same as map " + first->map + "'s (" + first->file.string() + ")";
  }
  std::printf("velonaut-mapc: %zu map documents\n", cc.byName.size());
  for (auto& [m, scene] : GameState::ParkourSceneNames) {
    if (m == ParkourMap::Tutorial) continue;  // the tutorial's steps are written by hand in its scene
    const bool surf = std::string_view(EnumName(m)).rfind("Surf", 0) == 0;
    if (m == ParkourMap::Safebounce)
      Single(cc, dir, scene, "GamaManagerOperation", "baslangicOperationSafe", false, true, false, false);
    else
      Single(cc, dir, scene, "GamaManagerParkour", "baslangicParkour", surf, true, GameState::IsDeathrunMap(m), false);
  }
  for (auto& [m, scene] : GameState::InfiniteSceneNames)
    Single(cc, dir, scene, "GamaManagerInfinite", "baslangicInfinite", false, false, false, true);
  for (auto& [m, scene] : GameState::SpeedrunSceneNames)
    Single(cc, dir, scene, "GamaManagerSpeedrun", "baslangic", false, true, false, false);
  // The Showcase map's root goes by the map's own name, as the menu and the shell know it.
  Single(cc, dir, std::string(GameState::ShowcaseSceneName), "GamaManagerShowcase", "baslangicShowcase", false, false, false, false,
         "Showcase");

  // Casual maps side by side, far apart, plus the Competitive map; one shared physics object.
  {
    const std::string scene(GameState::CasualCompetitiveSceneName);
    std::vector<const Doc*> docs;
    bool all = true;
    for (auto& name : catalogue["Isimler"]) {
      docs.push_back(cc.Find(name.get<std::string>()));
      all &= docs.back() != nullptr;
    }
    const Doc* compDoc = cc.Find("Competitive");
    all &= compDoc != nullptr;
    const json tuning = cc.shared.contains(scene) ? cc.shared[scene].value("tuning", json()) : json();
    if (!all) {
      std::printf("  %-22s not every map has a document yet: its scene is left as it is\n", scene.c_str());
    } else if (tuning.is_null()) {
      cc.Fail(nullptr, "data/maps/shared.json gives no \"tuning\" for " + scene);
    } else {
      json objs = json::array(), starts = json::array(), maps = json::array();
      std::vector<Built> built;
      bool good = true;
      try {
        const Tuning k = TuningOf(tuning, false);
        int i = 0;
        for (const Doc* d : docs) {
          try {
            Built b = Make(cc, *d, d->map, k, static_cast<float>(i % 5) * kCasualApart, 0, static_cast<float>(i / 5) * kCasualApart, true);
            Report(d->map, b.course, k);
            starts.push_back(b.start);
            maps.push_back(b.root);
            built.push_back(std::move(b));
          } catch (const MapError& e) {
            cc.Fail(d, e.what());
            good = false;
          }
          ++i;
        }
        Built comp;
        try {
          comp = Make(cc, *compDoc, "Competitive", k, -kCasualApart, 0, 0, true);
          Report("Competitive", comp.course, k);
        } catch (const MapError& e) {
          cc.Fail(compDoc, e.what());
          good = false;
        }
        good = good && FloorsApart(cc, built, scene);
        if (good) {
          json skies = Comp("RandomSkybox");
          skies["HaritaSkybox"] = json::array({"SkyDawn", "SkyNoon", "SkyOvercast", "SkyDusk", "SkyNight"});
          skies["HaritaSkyboxCubemap"] = json::array({"CubeDawn", "CubeNoon", "CubeOvercast", "CubeDusk", "CubeNight"});
          skies["SkyboxAmbientIntensity"] = json::array({0.9, 1.2, 0.8, 0.7, 0.4});
          json casual = Comp("GameManagerCasual");
          casual["CasualBaslangiclar"] = starts;
          casual["randomSkybox"] = "CasualSkies";
          json competitive = Manager("GamaManagerCompetitive", "baslangicCompetitive", comp.start);
          competitive["randomSkybox"] = "CasualSkies";
          objs.push_back(json{{"name", "CasualManager"}, {"components", json::array({casual})}});
          objs.push_back(json{{"name", "CompetitiveManager"}, {"components", json::array({competitive})}});
          objs.push_back(json{{"name", "CasualSkies"}, {"components", json::array({skies})}});
          objs.push_back(Fizik("CasualFizik", tuning, false, Course{}));
          for (auto& m : maps) objs.push_back(m);
          objs.push_back(comp.root);
          Write(dir, scene, SceneDoc("Every Casual map and the Competitive map, written by velonaut-mapc.", objs));
        }
      } catch (const MapError& e) {
        cc.Fail(nullptr, "data/maps/shared.json: " + scene + ": " + e.what());
      }
    }
  }

  // Surf maps; the first carries portals to the first three, so it has three exits.
  {
    const std::string scene(GameState::SurfSceneName);
    std::vector<const Doc*> docs;
    bool all = true;
    for (auto& name : catalogue["IsimlerSurf"]) {
      docs.push_back(cc.Find(name.get<std::string>()));
      all &= docs.back() != nullptr;
    }
    if (!all) {
      std::printf("  %-22s not every map has a document yet: its scene is left as it is\n", scene.c_str());
    } else {
      json objs = json::array(), starts = json::array(), roots = json::array(), maps = json::array();
      std::vector<Built> built;
      std::vector<std::string> names;
      bool good = true;
      int i = 0;
      for (const Doc* d : docs) {
        try {
          if (!d->body.contains("tuning")) throw MapError("no \"tuning\"");
          const Tuning k = TuningOf(d->body["tuning"], true);
          Built b = Make(cc, *d, d->map, k, static_cast<float>(i % 4) * kSurfApart, 200.f, static_cast<float>(i / 4) * kSurfApart, true);
          // Only the chosen map's root is shown, so the physics inside it is the one that runs.
          b.root["children"].push_back(Fizik(d->map + "Fizik", d->body["tuning"], true, b.course));
          Report(d->map, b.course, k, b.root["children"].back());
          names.push_back(d->map);
          starts.push_back(b.start);
          roots.push_back(d->map);
          maps.push_back(b.root);
          built.push_back(std::move(b));
        } catch (const MapError& e) {
          cc.Fail(d, e.what());
          good = false;
        }
        ++i;
      }
      good = good && FloorsApart(cc, built, scene);
      if (good) {
        json surf = Comp("GamaManagerSurf");
        surf["SurfBaslangiclar"] = starts;
        surf["SurfHaritalar"] = roots;
        json bilgi = Comp("HaritaBilgi");
        bilgi["SurfHaritalar"] = roots;
        objs.push_back(json{{"name", "SurfManager"}, {"components", json::array({surf, bilgi})}});
        for (auto& m : maps) objs.push_back(m);
        if (names.size() >= 3) {
          // Exits: the starts of the first three maps, a little above them.
          json exits = json::array(), harita = json::array();
          for (int e = 0; e < 3; ++e) {
            const std::string exitName = "SurfExit" + std::to_string(e);
            objs.push_back(json{{"name", exitName}, {"position", V(static_cast<float>(e % 4) * kSurfApart, built[e].rootY + 3.f, 0)}});
            exits.push_back(exitName);
            harita.push_back(names[static_cast<size_t>(e)]);
          }
          json pm = Comp("PortalManager");
          pm["gameManagerSurf"] = "SurfManager";
          pm["PortalHarita"] = harita;
          pm["PortalCikis"] = exits;
          objs.push_back(json{{"name", "PortalManager"}, {"components", json::array({pm})}});
          // The two portals stand either side of the first map's run-up, a jump off it (its pad is
          // 6 m wide), so a rider who starts there is not sent off by running straight on.
          for (int p = 0; p < 2; ++p) {
            json box = Comp("BoxCollider");
            box["isTrigger"] = true;
            box["size"] = V(3, 3, 2);
            objs.push_back(json{{"name", "SurfPortal" + std::to_string(p)},
                                {"position", V(p == 0 ? -9.f : 9.f, built[0].rootY + 1.5f, 4.f)},
                                {"components", json::array({box, Comp("Portal")})}});
          }
        }
        Write(dir, scene, SceneDoc("Every Surf map, written by velonaut-mapc.", objs));
      }
    }
  }
  std::printf("velonaut-mapc: %s\n", cc.ok ? "done" : "some maps were refused; their scenes are left as they were");
  return cc.ok ? 0 : 1;
}

}  // namespace
}  // namespace vn::mapc

int main(int argc, char** argv) {
  std::filesystem::path data = "data";
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--data" && i + 1 < argc) {
      data = argv[++i];
    } else {
      std::fprintf(stderr, "usage: velonaut-mapc [--data DIR]\n");
      return 2;
    }
  }
  return vn::mapc::Run(data);
}
