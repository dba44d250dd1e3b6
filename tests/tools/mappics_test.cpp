// The map picture tool: it draws each collider where the scene puts it, in its kind's colour, on
// real maps; its gap figures are the edge-to-edge distances of a course laid out by hand; a broken
// scene is one error and the other maps are still drawn.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/common/sim.h"
#include "app/game_binary.h"
#include "app/mappics/course.h"
#include "app/mappics/picture.h"
#include "persistence/cached_prefs.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/prefs_store.h"
#include "platform/scene.h"

namespace vn::mappics {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using test_app::Quote;
using test_app::Slurp;
using test_app::TempDir;

const fs::path kData = VELONAUT_SOURCE_DATA_DIR;


struct ToolResult {
  int status = -1;
  std::string err;
  std::map<std::string, json> maps;  // the JSON line of each map, by "Mode Map"
};

ToolResult RunTool(const std::vector<std::string>& args) {
  TempDir io;
  std::string cmd = Quote(VELONAUT_MAPPICS_TOOL);
  for (const auto& a : args) cmd += " " + Quote(a);
  cmd += " > " + Quote((io.path / "out").string()) + " 2> " + Quote((io.path / "err").string());
  const int raw = std::system(cmd.c_str());
  ToolResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.err = Slurp(io.path / "err");
  std::istringstream lines(Slurp(io.path / "out"));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    const json j = json::parse(line, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << "not a JSON line: " << line;
    if (!j.is_discarded()) r.maps[j.value("mode", "") + " " + j.value("map", "")] = j;
  }
  return r;
}

struct Png {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  Rgb At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// Reads the file back as a PNG; false when it is none.
bool ReadPng(const fs::path& file, Png& out) {
  int channels = 0;
  unsigned char* px = stbi_load(file.string().c_str(), &out.width, &out.height, &channels, 3);
  if (!px) return false;
  out.rgb.assign(px, px + static_cast<size_t>(out.width) * out.height * 3);
  stbi_image_free(px);
  return true;
}

bool Near(Rgb a, Rgb b) { return std::abs(a.r - b.r) <= 6 && std::abs(a.g - b.g) <= 6 && std::abs(a.b - b.b) <= 6; }

// How many of the (2r+1)^2 pixels around (x, y) have colour `c`.
int Matching(const Png& png, float x, float y, Rgb c, int r) {
  int n = 0;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const int px = static_cast<int>(std::floor(x)) + dx, py = static_cast<int>(std::floor(y)) + dy;
      if (px >= 0 && py >= 0 && px < png.width && py < png.height && Near(png.At(px, py), c)) ++n;
    }
  return n;
}

// Pixel of a world point in a view, by the mapping the tool reports.
struct View {
  float ox, oy, k, kh;
  bool down;
  explicit View(const json& j)
      : ox(j["originX"]), oy(j["originY"]), k(j["pxPerMetre"]), kh(j["pxPerMetreHeight"]), down(j["downward"]) {}
  std::pair<float, float> At(float across, float up) const { return {ox + across * k, oy + (down ? up : -up) * kh}; }
};

// Points of a collider as the engine holds the loaded scene: a box's centre; for a convex collider
// a point on its first face, half way from the mean of its corners (inside its outline from any
// side) to the mean of the corners on its own -x side (clear of a ridge down its middle).
class LoadedScene {
 public:
  explicit LoadedScene(const std::string& name) {
    sim::RegisterGameComponents();
    CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
    engine_ = std::make_unique<Engine>(EngineConfig{.scenesDir = (kData / "scenes").string()});
    scene_ = engine_->scenes().LoadScene(name);
  }
  ~LoadedScene() {
    engine_.reset();
    CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
  }
  bool loaded() const { return scene_ != nullptr; }
  bool Bounds(const std::string& object, Vec3& lo, Vec3& hi) const {
    for (const auto& go : scene_->objects())
      if (go->name == object)
        if (const Collider* c = go->GetComponent<Collider>()) {
          c->GetBounds(lo, hi);
          return true;
        }
    return false;
  }
  std::optional<Vec3> Middle(const std::string& object) const {
    for (const auto& go : scene_->objects()) {
      if (go->name != object) continue;
      const Collider* c = go->GetComponent<Collider>();
      if (!c) return std::nullopt;
      if (auto* convex = dynamic_cast<const ConvexCollider*>(c); convex && !convex->points.empty()) {
        Vec3 all(0.f), side(0.f);
        int n = 0;
        for (Vec3 p : convex->points) {
          const Vec3 w = go->transform().TransformPoint(c->center + p);
          all += w;
          if (p.x < 0.f) side += w, ++n;
        }
        all /= static_cast<float>(convex->points.size());
        return n ? (all + side / static_cast<float>(n)) * 0.5f : all;
      }
      Vec3 lo, hi;
      c->GetBounds(lo, hi);
      return (lo + hi) * 0.5f;
    }
    return std::nullopt;
  }

 private:
  std::unique_ptr<Engine> engine_;
  Scene* scene_ = nullptr;
};

struct KnownCollider {
  std::string map;     // "Mode Map"
  std::string scene;
  std::string object;
  Kind kind;
  int radius;          // pixels around the point looked at
  int atLeast;         // of them in the kind's colour
};

// Two Parkour maps and one Surf map: a scoring platform, one over a catch net, a surf ramp, the
// finish, and a portal that stands outside the Surf map's root (it belongs to the map whose death
// floor it is over).
TEST(MapPictures, DrawEachColliderWhereTheSceneHasItInItsKindsColour) {
  TempDir out;
  const ToolResult r = RunTool({"--out", out.path.string(), "--mode", "Parkour", "--mode", "Surf", "--map", "Highline",
                                "--map", "Safebounce", "--map", "Cascade"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.maps.size(), 3u) << r.err;

  for (const auto& [name, line] : r.maps) {
    SCOPED_TRACE(name);
    Png png;
    ASSERT_TRUE(ReadPng(out.path / line["picture"]["file"].get<std::string>(), png)) << "not a PNG";
    EXPECT_EQ(png.width, kPictureWidth);
    EXPECT_EQ(png.height, kPictureHeight);
    EXPECT_EQ(line["picture"]["width"], kPictureWidth);
    EXPECT_EQ(line["picture"]["height"], kPictureHeight);
  }
  // The Surf scene holds sixteen maps side by side: Cascade is its own map only, with the two
  // portals that stand over its death floor outside its root.
  const json& cascade = r.maps.at("Surf Cascade")["colliders"];
  EXPECT_EQ(cascade["deathFloor"], 1);
  EXPECT_EQ(cascade["finish"], 1);
  EXPECT_EQ(cascade["teleporter"], 2);
  EXPECT_EQ(r.maps.at("Parkour Highline")["colliders"]["finish"], 1);
  for (const char* sheet : {"sheet-parkour.png", "sheet-surf.png"}) {
    Png png;
    ASSERT_TRUE(ReadPng(out.path / sheet, png)) << sheet;
    EXPECT_GE(png.width, kPictureWidth / 4) << sheet;
    EXPECT_GE(png.height, kPictureHeight / 4) << sheet;
  }

  const KnownCollider cases[] = {
      {"Parkour Highline", "gameHighline", "gameHighlineKutu5", Kind::Scoring, 2, 20},
      {"Parkour Highline", "gameHighline", "gameHighlineFinish", Kind::Finish, 2, 20},
      // A lane over a catch net: the net (a teleporter) lies 6 m under it and must not hide it.
      {"Parkour Safebounce", "gameOperationSafebounce", "gameOperationSafebounceKutu6", Kind::Scoring, 1, 5},
      {"Surf Cascade", "gameSurf", "CascadeSurfslide2", Kind::SurfRamp, 2, 20},
      {"Surf Cascade", "gameSurf", "CascadeFinish", Kind::Finish, 1, 7},
      {"Surf Cascade", "gameSurf", "SurfPortal0", Kind::Teleporter, 1, 3},
  };
  for (const KnownCollider& c : cases) {
    SCOPED_TRACE(c.object);
    ASSERT_TRUE(r.maps.count(c.map));
    const json& line = r.maps.at(c.map);
    Png png;
    ASSERT_TRUE(ReadPng(out.path / line["picture"]["file"].get<std::string>(), png));
    LoadedScene scene(c.scene);
    ASSERT_TRUE(scene.loaded());
    const std::optional<Vec3> mid = scene.Middle(c.object);
    ASSERT_TRUE(mid);
    const auto [x, y] = View(line["picture"]["top"]).At(mid->z, mid->x);
    EXPECT_GE(Matching(png, x, y, Info(c.kind).colour, c.radius), c.atLeast)
        << "top view at (" << x << ", " << y << ") is not " << Info(c.kind).key;
  }

  // The side view ends at the finish: the course's route ends at the finish's middle, so the half
  // of the finish (4 m across, 3 m tall) short of the course's length is drawn there, at its own
  // height. Counted over that half as the picture's scale draws it: a surf course of a kilometre
  // and more draws it a few pixels across, a short hop course many.
  for (const auto& [name, scene] : {std::pair<std::string, std::string>{"Parkour Highline", "gameHighline"},
                                    {"Surf Cascade", "gameSurf"}}) {
    SCOPED_TRACE(name);
    const json& line = r.maps.at(name);
    Png png;
    ASSERT_TRUE(ReadPng(out.path / line["picture"]["file"].get<std::string>(), png));
    const View side(line["picture"]["side"]);
    const float length = line["courseLength"].get<float>(), fy = line["finish"][1].get<float>();
    const auto [x0, y0] = side.At(length - 2.f, fy + 1.5f);
    const auto [x1, y1] = side.At(length, fy - 1.5f);
    int inside = 0, finish = 0;
    for (int py = static_cast<int>(std::floor(std::min(y0, y1))); py <= static_cast<int>(std::ceil(std::max(y0, y1))); ++py)
      for (int px = static_cast<int>(std::floor(x0)); px <= static_cast<int>(std::ceil(x1)); ++px, ++inside)
        if (px >= 0 && py >= 0 && px < png.width && py < png.height) finish += Near(png.At(px, py), Info(Kind::Finish).colour);
    const int drawn = static_cast<int>(std::fabs((x1 - x0) * (y1 - y0)));  // the pixels that half covers
    EXPECT_GE(finish, std::max(1, drawn / 3)) << "side view from (" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1
                                               << "): " << finish << " of " << inside << " pixels are the finish";
  }

  // The death floor is outlined, not filled: a point of Highline's top view well inside the
  // floor and away from the course shows no floor colour.
  {
    const json& line = r.maps.at("Parkour Highline");
    Png png;
    ASSERT_TRUE(ReadPng(out.path / line["picture"]["file"].get<std::string>(), png));
    const json& panel = line["picture"]["top"]["panel"];
    const View top(line["picture"]["top"]);
    const float px = panel[0].get<float>() + 60.f, py = panel[1].get<float>() + 30.f;
    const float z = (px - top.ox) / top.k, x = (py - top.oy) / top.k;
    LoadedScene scene("gameHighline");
    ASSERT_TRUE(scene.loaded());
    Vec3 lo, hi;
    ASSERT_TRUE(scene.Bounds("gameHighlineZemin", lo, hi));
    ASSERT_TRUE(x > lo.x && x < hi.x && z > lo.z && z < hi.z) << "the point is not over the floor";
    EXPECT_EQ(Matching(png, px, py, Info(Kind::DeathFloor).colour, 2), 0);
  }
}

// A course laid out by hand: two lanes (two sections), a diamond turned 45 degrees whose corner
// is nearer than its bounding box says, a platform that overlaps the next, and things that are no
// platforms (a trap plate, the finish, the death floor). Its physics give a 5 m/s rise for the
// 8 kg body: a second in the air, 7 m of walking reach, 15 m of hop, 1.25 m of apex.
constexpr const char* kFixture = R"({ "objects": [
  { "name": "Fixture", "children": [
    { "name": "Start", "tag": "spawn", "position": [0, 1, -1] },
    { "name": "Physics", "components": [ { "type": "LevelFizikConfig", "JumpForce": 40, "Gravity": 10,
                                           "YerdeMaxHiz": 7, "BunnyMaxHiz": 15 } ] },
    { "name": "LaneA", "children": [
      { "name": "A", "position": [0, 0, 0],
        "components": [ { "type": "BoxCollider", "size": [4, 1, 4] }, { "type": "ScoreCollision" } ] },
      { "name": "B", "position": [0, 0, 10],
        "components": [ { "type": "BoxCollider", "size": [4, 1, 4] }, { "type": "ScoreCollision" } ] } ] },
    { "name": "LaneB", "children": [
      { "name": "C", "position": [10, 2, 20], "euler": [0, 45, 0],
        "components": [ { "type": "BoxCollider", "size": [2, 1, 2] }, { "type": "ScoreCollision" } ] },
      { "name": "D", "position": [10, 2, 24], "components": [ { "type": "BoxCollider", "size": [4, 1, 4] } ] },
      { "name": "E", "tag": "surfslide", "position": [10, 1, 27],
        "components": [ { "type": "ConvexCollider", "points": [[-2, 0, -2], [2, 0, -2], [0, 1, -2],
                                                               [-2, 0, 2], [2, 0, 2], [0, 1, 2]] },
                        { "type": "ScoreCollision" } ] } ] },
    { "name": "Plate", "position": [0, 0.5, 5],
      "components": [ { "type": "BoxCollider", "isTrigger": true, "size": [2, 1, 2] }, { "type": "TrapTrigger" } ] },
    { "name": "Finish", "position": [10, 4, 27],
      "components": [ { "type": "BoxCollider", "isTrigger": true, "size": [4, 3, 4] }, { "type": "LevelSonu" } ] },
    { "name": "Floor", "tag": "zemin", "position": [0, -20, 10],
      "components": [ { "type": "BoxCollider", "size": [100, 1, 100] } ] } ] } ] })";

TEST(MapFigures, GapsAreMeasuredEdgeToEdgeBetweenConsecutivePlatforms) {
  sim::RegisterGameComponents();
  CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
  Engine engine(EngineConfig{.scenesDir = (kData / "scenes").string()});
  Scene* scene = engine.scenes().LoadSceneFromJson("fixture", kFixture, LoadSceneMode::Single);
  ASSERT_NE(scene, nullptr);
  const GameObject* root = scene->GetRootGameObjects().at(0);
  const Course course = Collect(*root, {}, 8.f);
  const nlohmann::ordered_json f = Figures(course);

  // A to B: 6 m of open air. B to C: from B's corner (2, 12) to the diamond's near edge
  // x + z = 30 - sqrt 2, which is 16 / sqrt 2 - 1 away. C to D: the diamond's tip at
  // z = 20 + sqrt 2 against D's edge at z = 22. D and E overlap.
  const double r2 = std::sqrt(2.0);
  const double bc = 16.0 / r2 - 1.0, cd = 2.0 - r2;
  EXPECT_EQ(f["platforms"], 5);
  EXPECT_EQ(f["sections"], 2);
  EXPECT_EQ(f["gaps"]["count"], 4);
  EXPECT_NEAR(f["gaps"]["min"].get<double>(), 0.0, 0.006);
  EXPECT_NEAR(f["gaps"]["median"].get<double>(), (cd + 6.0) / 2.0, 0.006);
  EXPECT_NEAR(f["gaps"]["max"].get<double>(), bc, 0.006);
  // Platform tops 0.5, 0.5, 2.5, 2.5, 2.
  EXPECT_NEAR(f["rises"]["min"].get<double>(), -0.5, 0.006);
  EXPECT_NEAR(f["rises"]["max"].get<double>(), 2.0, 0.006);
  // Start, the tops of A to E, the finish, across the ground.
  EXPECT_NEAR(f["courseLength"].get<double>(), 1.0 + 10.0 + 10.0 * r2 + 4.0 + 3.0, 0.006);
  EXPECT_NEAR(f["height"]["min"].get<double>(), 0.5, 0.006);
  EXPECT_NEAR(f["height"]["max"].get<double>(), 4.0, 0.006);
  EXPECT_NEAR(f["reach"]["walk"].get<double>(), 7.0, 0.006);
  EXPECT_NEAR(f["reach"]["hop"].get<double>(), 15.0, 0.006);
  EXPECT_NEAR(f["reach"]["apex"].get<double>(), 1.25, 0.006);
  EXPECT_EQ(f["gaps"]["overWalkingReach"], 1);  // B to C only
  EXPECT_EQ(f["gaps"]["overNinetyPercentOfHop"], 0);
  const auto& n = f["colliders"];
  EXPECT_EQ(n["scoring"], 3);
  EXPECT_EQ(n["solid"], 1);
  EXPECT_EQ(n["surfRamp"], 1);
  EXPECT_EQ(n["trap"], 1);
  EXPECT_EQ(n["finish"], 1);
  EXPECT_EQ(n["deathFloor"], 1);
  CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
}

// A shuttle inside a group turned a quarter to the right and raised: its keys are in the group's
// space, so the travel drawn is turned and not raised with it; the deck it carries travels as well,
// and a key where it stands (the dwell at the start) is no travel.
TEST(MapFigures, AMoverTravelsToWhereItsAnimationKeysTakeIt) {
  constexpr const char* kMover = R"({ "objects": [
    { "name": "Group", "position": [100, 5, 0], "euler": [0, 90, 0], "children": [
      { "name": "Shuttle", "position": [0, 0, 2],
        "components": [ { "type": "Animator", "controller": "Mover", "defaultState": "Shuttle",
                          "clips": [ { "name": "Shuttle", "length": 4, "loop": "Loop",
                                       "tracks": [ { "path": "", "property": "position",
                                                     "keys": [[0, 0, 0, 2], [1, 0, 0, 2], [2, 0, 0, 12], [4, 0, 0, 2]] } ] } ] },
                        { "type": "Rigidbody", "isKinematic": true, "useGravity": false } ],
        "children": [ { "name": "Deck", "components": [ { "type": "BoxCollider", "size": [4, 1, 4] },
                                                         { "type": "ScoreCollision" } ] } ] },
      { "name": "Still", "position": [0, 0, 20],
        "components": [ { "type": "BoxCollider", "size": [4, 1, 4] }, { "type": "ScoreCollision" } ] } ] } ] })";
  sim::RegisterGameComponents();
  CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
  {
    Engine engine(EngineConfig{.scenesDir = (kData / "scenes").string()});
    Scene* scene = engine.scenes().LoadSceneFromJson("mover", kMover, LoadSceneMode::Single);
    ASSERT_NE(scene, nullptr);
    const Course course = Collect(*scene->GetRootGameObjects().at(0), {}, 8.f);
    const Piece* deck = nullptr;
    const Piece* still = nullptr;
    for (const Piece& p : course.pieces) {
      if (p.name == "Deck") deck = &p;
      if (p.name == "Still") still = &p;
    }
    ASSERT_TRUE(deck && still);
    EXPECT_EQ(deck->kind, Kind::Mover);
    ASSERT_EQ(deck->travel.size(), 1u);
    // 10 m along the group's z, which the quarter turn lays along world +x.
    EXPECT_NEAR(deck->travel[0].x, 10.f, 1e-3f);
    EXPECT_NEAR(deck->travel[0].y, 0.f, 1e-3f);
    EXPECT_NEAR(deck->travel[0].z, 0.f, 1e-3f);
    EXPECT_TRUE(still->travel.empty());
  }
  CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
}

// Two shipped scenes broken: a Parkour map's own and the scene all Casual maps share. Each is one
// error naming its file; the maps of the good scenes are still drawn; the tool fails at the end.
TEST(MapPictures, ABrokenSceneIsOneErrorNamingItsFileAndTheOtherMapsAreStillDrawn) {
  TempDir scenes, out;
  for (const auto& e : fs::directory_iterator(kData / "scenes")) fs::create_symlink(e.path(), scenes.path / e.path().filename());
  for (const char* broken : {"gameHighline.json", "gameCasualCompetitive.json"}) {
    fs::remove(scenes.path / broken);
    std::ofstream(scenes.path / broken) << "{ \"objects\": [ { \"name\": ";
  }
  const ToolResult r =
      RunTool({"--out", out.path.string(), "--scenes-dir", scenes.path.string(), "--mode", "Parkour", "--mode",
               "Casual", "--map", "Highline", "--map", "Iceworld", "--map", "Harbor", "--map", "Quarry"});
  EXPECT_EQ(r.status, 1) << r.err;
  std::vector<std::string> lines;
  std::istringstream err(r.err);
  for (std::string l; std::getline(err, l);)
    if (!l.empty()) lines.push_back(l);
  ASSERT_EQ(lines.size(), 2u) << r.err;
  EXPECT_NE(lines[0].find((scenes.path / "gameHighline.json").string()), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find((scenes.path / "gameCasualCompetitive.json").string()), std::string::npos) << lines[1];
  ASSERT_EQ(r.maps.size(), 1u);
  EXPECT_TRUE(r.maps.count("Parkour Iceworld"));
  Png png;
  EXPECT_TRUE(ReadPng(out.path / "parkour-iceworld.png", png));
  EXPECT_FALSE(fs::exists(out.path / "parkour-highline.png"));
  EXPECT_FALSE(fs::exists(out.path / "casual-harbor.png"));
}

// The pictures are not part of the game: a folder inside the repository (outside build/) is
// refused before anything is written.
TEST(MapPictures, RefuseAnOutputFolderInsideTheRepository) {
  const fs::path inside = kData / "mappics-would-be-here";
  const ToolResult r = RunTool({"--out", inside.string(), "--mode", "Showcase"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("inside the repository"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(inside));
  EXPECT_TRUE(r.maps.empty());
}

// With --paths the recorded run is replayed and drawn: it finishes, moves, and its line is on
// the picture.
TEST(MapPictures, DrawTheRecordedRunWhenAsked) {
  TempDir out;
  const ToolResult r = RunTool({"--out", out.path.string(), "--mode", "Parkour", "--map", "Highline", "--paths"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(r.maps.count("Parkour Highline"));
  const json& line = r.maps.at("Parkour Highline");
  ASSERT_EQ(line["paths"].size(), 1u) << line.dump();
  const json& run = line["paths"][0];
  EXPECT_EQ(run["recording"], "parkour-highline.jsonl");
  EXPECT_EQ(run["completed"], true);
  EXPECT_GT(run["meanSpeed"].get<double>(), 1.0);
  Png png;
  ASSERT_TRUE(ReadPng(out.path / line["picture"]["file"].get<std::string>(), png));
  // The run's line crosses the top view from the start to the finish: some of it lies in every
  // fifth of the course's length.
  const View top(line["picture"]["top"]);
  const float z0 = line["start"][2], z1 = line["finish"][2];
  const json& panel = line["picture"]["top"]["panel"];
  for (int part = 0; part < 5; ++part) {
    const float za = z0 + (z1 - z0) * part / 5.f, zb = z0 + (z1 - z0) * (part + 1) / 5.f;
    const int xa = static_cast<int>(top.At(za, 0.f).first), xb = static_cast<int>(top.At(zb, 0.f).first);
    int hits = 0;
    for (int x = xa; x < xb; ++x)
      for (int y = panel[1].get<int>(); y < panel[3].get<int>(); ++y) hits += Near(png.At(x, y), kPathColour);
    EXPECT_GT(hits, 0) << "no run drawn between z " << za << " and " << zb;
  }
}

}  // namespace
}  // namespace vn::mappics
