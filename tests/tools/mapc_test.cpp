// The map compiler: a course laid out from its sections keeps the gaps its author asked for, in
// the map's own reach; a broken document is refused with its file, map and section named and the
// scene it would have written is left as it was; shared scenes wait for all of their maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/game_binary.h"

namespace vn {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using test_app::NewTempDir;
using test_app::Quote;
using test_app::Slurp;

const fs::path kData = VELONAUT_SOURCE_DATA_DIR;

// A data folder with the catalogues the compiler reads and the map documents a test writes.
struct DataDir {
  fs::path path = NewTempDir("vn_mapc_");
  DataDir() {
    fs::copy_file(kData / "map_themes.json", path / "map_themes.json");
    fs::copy_file(kData / "harita_bilgi.json", path / "harita_bilgi.json");
    fs::create_directories(path / "audio");
    fs::copy_file(kData / "audio" / "clips.json", path / "audio" / "clips.json");
    fs::create_directories(path / "maps" / "parkour");
    fs::create_directories(path / "scenes");
  }
  ~DataDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  void Write(const std::string& rel, const std::string& text) const {
    fs::create_directories((path / rel).parent_path());
    std::ofstream(path / rel) << text;
  }
};

struct Result {
  int status = -1;
  std::string out, err;
};

Result Compile(const DataDir& d) {
  const fs::path o = d.path / "out.txt", e = d.path / "err.txt";
  const std::string cmd =
      Quote(VELONAUT_MAPC_TOOL) + " --data " + Quote(d.path.string()) + " > " + Quote(o.string()) + " 2> " + Quote(e.string());
  const int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(o), Slurp(e)};
}

// Highline's tuning: a jump rises at 4.675 m/s and flies 0.805 s over flat ground, so walking
// reach is 5.03 m and bunny-hop reach 13.94 m.
const char* kTuning = R"("tuning": {"BunnyMaxHiz": 17.31, "JumpForce": 37.4, "Gravity": 11.61, "YerdeMaxHiz": 6.24})";

std::string MapDoc(const std::string& course, const std::string& extra = "") {
  return std::string(R"({"map": "Highline", "scene": "gameHighline", "theme": "city", )") + kTuning + extra +
         R"(, "course": [{"section": "runup"}, )" + course + "]}";
}

TEST(MapCompiler, LaneGapsFollowTheMapsReach) {
  DataDir d;
  d.Write("maps/parkour/Highline.json",
          MapDoc(R"({"section": "lane", "count": 3, "reach": 0.5, "width": 3, "length": 3},
                    {"section": "lane", "count": 2, "gap": 4.2, "length": 2, "climb": 0.4})"));
  const Result r = Compile(d);
  ASSERT_EQ(r.status, 0) << r.err;
  const json scene = json::parse(Slurp(d.path / "scenes" / "gameHighline.json"));
  std::vector<json> hops;
  for (const json& o : scene["objects"])
    if (o["name"] == "gameHighline")
      for (const json& ch : o["children"])
        if (ch.value("tag", "") == "kutular") hops = ch["children"].get<std::vector<json>>();
  // Run-up, five platforms, end pad.
  ASSERT_EQ(hops.size(), 7u);
  const double hop = 17.31 * 2 * (37.4 / 8) / 11.61;  // 13.94 m
  auto edgeGap = [&](size_t a, size_t b) {
    const json &pa = hops[a]["position"], &pb = hops[b]["position"];
    const double d2 = std::hypot(pb[0].get<double>() - pa[0].get<double>(), pb[2].get<double>() - pa[2].get<double>());
    const double la = hops[a]["components"][0]["size"][2].get<double>(), lb = hops[b]["components"][0]["size"][2].get<double>();
    return d2 - la / 2 - lb / 2;
  };
  for (size_t i = 1; i <= 3; ++i) EXPECT_NEAR(edgeGap(i - 1, i), 0.5 * hop, 0.02) << "hop " << i;
  // A gap given in metres is kept; the climb raises each top by its step.
  EXPECT_NEAR(edgeGap(3, 4), 4.2, 0.02);
  EXPECT_NEAR(hops[5]["position"][1].get<double>() - hops[3]["position"][1].get<double>(), 0.8, 0.011);
  // The finish stands over the end pad.
  bool finish = false;
  for (const json& o : scene["objects"])
    if (o["name"] == "gameHighline")
      for (const json& ch : o["children"])
        if (ch["name"] == "gameHighlineFinish") finish = true;
  EXPECT_TRUE(finish);
  // The same documents give the same scene, byte for byte.
  const std::string first = Slurp(d.path / "scenes" / "gameHighline.json");
  ASSERT_EQ(Compile(d).status, 0);
  EXPECT_EQ(Slurp(d.path / "scenes" / "gameHighline.json"), first);
}

struct Broken {
  const char* label;
  std::string doc;   // the document of map Highline (file parkour/Highline.json)
  std::string says;  // what the error must say after the file and the map
};

class MapCompilerRefuses : public ::testing::TestWithParam<Broken> {};

TEST_P(MapCompilerRefuses, NamesFileMapAndSectionAndKeepsTheScene) {
  DataDir d;
  const std::string before = R"({"comment": "the scene as it was", "objects": []})";
  d.Write("scenes/gameHighline.json", before);
  d.Write("maps/parkour/Highline.json", GetParam().doc);
  const Result r = Compile(d);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find((d.path / "maps" / "parkour" / "Highline.json").string()), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("map Highline"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
  EXPECT_EQ(Slurp(d.path / "scenes" / "gameHighline.json"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, MapCompilerRefuses,
    ::testing::Values(
        Broken{"UnknownSection", MapDoc(R"({"section": "lane"}, {"section": "loop"})"), "section 2 (loop): unknown section type"},
        Broken{"GapBeyondTheHop", MapDoc(R"({"section": "lane", "gap": 13})"), "section 1 (lane): a gap of 13.00 m is beyond 90 %"},
        Broken{"ChainedHopTooLong", MapDoc(R"({"section": "lane", "count": 2, "gap": 11, "length": 4})"),
               "section 1 (lane): a chained hop off the 4.0 m landing"},
        Broken{"ClimbAboveTheApex", MapDoc(R"({"section": "climb", "rise": 0.9})"), "section 1 (climb): a climb of 0.90 m"},
        Broken{"NoRunUp", R"({"map": "Highline", "scene": "gameHighline", "theme": "city", )" + std::string(kTuning) +
                              R"(, "course": [{"section": "lane"}]})",
               "section 0 (lane): a course starts with its \"runup\""},
        Broken{"BendThatDoesNotTurn", MapDoc(R"({"section": "bend", "turn": 10})"), "section 1 (bend): a bend turns at least 30"},
        Broken{"UnknownTrap", MapDoc(R"({"section": "traps", "kinds": ["saw"]})"), "section 1 (traps): unknown trap \"saw\""},
        Broken{"TrapsOnAMapThatIsNoDeathRun", MapDoc(R"({"section": "traps", "kinds": ["blade"]})"), "only death runs have traps"},
        Broken{"WrongType", MapDoc(R"({"section": "lane", "count": "four"})"), "section 1 (lane): \"count\" must be a number"},
        Broken{"UnknownTheme", R"({"map": "Highline", "scene": "gameHighline", "theme": "plaid", )" + std::string(kTuning) +
                                   R"(, "course": [{"section": "runup"}]})",
               "unknown theme \"plaid\""},
        Broken{"UnknownMusic", MapDoc(R"({"section": "rest"})", R"(, "music": "kazoo")"),
               "\"music\": unknown music \"kazoo\", audio/clips.json has no such clip"},
        Broken{"MusicThatIsNoName", MapDoc(R"({"section": "rest"})", R"(, "music": 3)"),
               "\"music\" names a clip of audio/clips.json"},
        Broken{"TuningWithoutGravity",
               R"({"map": "Highline", "scene": "gameHighline", "theme": "city", "tuning": {"BunnyMaxHiz": 17, "JumpForce": 37, "YerdeMaxHiz": 6}, "course": [{"section": "runup"}]})",
               "\"tuning\" needs a number \"Gravity\""}),
    [](const auto& info) { return std::string(info.param.label); });

// The MapTheme component of the map's root in a written scene.
json SceneTheme(const fs::path& scene, const std::string& root) {
  const json doc = json::parse(Slurp(scene), nullptr, false);
  if (doc.is_discarded()) return nullptr;
  for (const json& o : doc["objects"])
    if (o.value("name", "") == root)
      for (const json& c : o["components"])
        if (c.value("type", "") == "MapTheme") return c;
  return nullptr;
}

// A map plays its theme's music unless its document names its own; either is written into the
// map's theme in the scene, as the game reads it.
TEST(MapCompiler, WritesTheThemesMusicOrTheMapsOwn) {
  const json themes = json::parse(Slurp(kData / "map_themes.json"));
  const std::string cityMusic = themes["themes"]["city"].value("music", "");
  ASSERT_FALSE(cityMusic.empty()) << "the city theme names no music";
  const std::string other = cityMusic == "frost" ? "ember" : "frost";
  const struct {
    const char* label;
    std::string extra;
    std::string music;
  } cases[] = {{"the theme's", "", cityMusic}, {"the document's own", R"(, "music": ")" + other + "\"", other}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    DataDir d;
    d.Write("maps/parkour/Highline.json", MapDoc(R"({"section": "rest"})", c.extra));
    const Result r = Compile(d);
    ASSERT_EQ(r.status, 0) << r.err;
    const json theme = SceneTheme(d.path / "scenes" / "gameHighline.json", "gameHighline");
    ASSERT_TRUE(theme.is_object());
    EXPECT_EQ(theme.value("music", ""), c.music);
    EXPECT_EQ(theme.value("palette", ""), "city");
  }
}

// The music is checked against the clip library of the data folder: a theme naming a clip it
// lacks is refused for every map drawn in it, and without a readable library nothing is written.
TEST(MapCompiler, RefusesMusicTheClipLibraryLacks) {
  const std::string before = R"({"comment": "the scene as it was", "objects": []})";
  {
    DataDir d;
    json themes = json::parse(Slurp(kData / "map_themes.json"));
    themes["themes"]["city"]["music"] = "kazoo";
    d.Write("map_themes.json", themes.dump());
    d.Write("scenes/gameHighline.json", before);
    d.Write("maps/parkour/Highline.json", MapDoc(R"({"section": "rest"})"));
    const Result r = Compile(d);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find((d.path / "maps" / "parkour" / "Highline.json").string() + ": map Highline: theme \"city\": "
                         "\"music\": unknown music \"kazoo\""),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Slurp(d.path / "scenes" / "gameHighline.json"), before);
  }
  for (const char* library : {"", R"({ "clips": [ { "name": "citylights" } ] })"}) {
    SCOPED_TRACE(library);
    DataDir d;
    if (*library)
      d.Write("audio/clips.json", library);
    else
      fs::remove(d.path / "audio" / "clips.json");
    d.Write("scenes/gameHighline.json", before);
    d.Write("maps/parkour/Highline.json", MapDoc(R"({"section": "rest"})"));
    const Result r = Compile(d);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find((d.path / "audio" / "clips.json").string() + " is not a clip library"), std::string::npos) << r.err;
    EXPECT_EQ(Slurp(d.path / "scenes" / "gameHighline.json"), before);
  }
}

// Every palette names a clip the game has, so no map drawn in one falls back to the ambience.
TEST(MapCompiler, EveryShippedThemeNamesAShippedClip) {
  const json themes = json::parse(Slurp(kData / "map_themes.json"));
  const json clips = json::parse(Slurp(kData / "audio" / "clips.json"));
  std::vector<std::string> names;
  for (const json& c : clips["clips"]) names.push_back(c["name"].get<std::string>());
  ASSERT_FALSE(themes["themes"].empty());
  for (auto& [palette, theme] : themes["themes"].items()) {
    ASSERT_TRUE(theme.contains("music") && theme["music"].is_string()) << palette;
    const std::string music = theme["music"].get<std::string>();
    EXPECT_NE(std::find(names.begin(), names.end(), music), names.end()) << palette << ": " << music;
    EXPECT_NE(music, "ambient") << palette << " plays the ambience instead of map music";
  }
}

TEST(MapCompiler, UnreadableDocumentIsNamedAndOthersStillCompile) {
  DataDir d;
  d.Write("maps/parkour/Broken.json", "{\"map\": \"Edge\", ");
  d.Write("maps/parkour/Highline.json", MapDoc(R"({"section": "rest"})"));
  const Result r = Compile(d);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Broken.json is not valid JSON"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(d.path / "scenes" / "gameHighline.json"));
}

TEST(MapCompiler, DeathRunWithoutTrapsIsRefused) {
  DataDir d;
  d.Write("maps/parkour/Danger.json", R"({"map": "Danger", "scene": "gameDanger", "theme": "magma", )" + std::string(kTuning) +
                                          R"(, "course": [{"section": "runup"}, {"section": "lane"}]})");
  const Result r = Compile(d);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("map Danger: a death run needs a \"traps\" section"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(d.path / "scenes" / "gameDanger.json"));
}

// Two maps of a mode never share a course: a document copied under another name is refused (the
// one first in file order keeps the course) and its scene stays as it was; changing one number
// makes it a course of its own again.
TEST(MapCompiler, ACourseCopiedUnderAnotherMapsNameIsRefused) {
  const std::string before = R"({"comment": "the scene as it was", "objects": []})";
  const std::string course = R"({"section": "lane", "count": 3, "reach": 0.5}, {"section": "rest"})";
  const std::string edgeHead = R"({"map": "Edge", "scene": "gameEdge", "theme": "night", )" + std::string(kTuning);
  struct Case {
    const char* label;
    std::string edgeCourse;
    bool refused;
  };
  for (const Case& c : {Case{"a copy", course, true},
                        Case{"one number changed", R"({"section": "lane", "count": 3, "reach": 0.55}, {"section": "rest"})", false}}) {
    SCOPED_TRACE(c.label);
    DataDir d;
    d.Write("scenes/gameHighline.json", before);
    d.Write("maps/parkour/Edge.json", edgeHead + R"(, "course": [{"section": "runup"}, )" + c.edgeCourse + "]}");
    d.Write("maps/parkour/Highline.json", MapDoc(course));
    const Result r = Compile(d);
    EXPECT_TRUE(fs::exists(d.path / "scenes" / "gameEdge.json"));
    if (c.refused) {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find((d.path / "maps" / "parkour" / "Highline.json").string() +
                           ": map Highline: its course is the same as map Edge's"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(Slurp(d.path / "scenes" / "gameHighline.json"), before);
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(Slurp(d.path / "scenes" / "gameHighline.json"), before);
    }
  }
}

TEST(MapCompiler, SharedSceneWaitsForEveryMap) {
  DataDir d;
  const std::string before = R"({"comment": "the scene as it was", "objects": []})";
  d.Write("scenes/gameCasualCompetitive.json", before);
  d.Write("maps/casual/Harbor.json", R"({"map": "Harbor", "theme": "ocean", "course": [{"section": "runup"}]})");
  const Result r = Compile(d);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("gameCasualCompetitive"), std::string::npos) << r.out;
  EXPECT_EQ(Slurp(d.path / "scenes" / "gameCasualCompetitive.json"), before);
}

}  // namespace
}  // namespace vn
