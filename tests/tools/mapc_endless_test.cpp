// The map compiler on small data folders of its own: an endless map's segment (a row of columns or
// a list of varied platforms) is laid so that the generator's first copy starts one gap past the
// course's end and copies meet copies; a segment a hopper could not run is refused with its file,
// map and fault named, and its scene is not written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/game_binary.h"

namespace vn::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using test_app::Quote;
using test_app::Slurp;

const fs::path kData = VELONAUT_SOURCE_DATA_DIR;

// A data folder with one Infinite map, Columns, whose course is `course` and whose segment is `endless`.
// Its tuning reaches 14.6 m in a hop at the cap, 6.1 m walking, and rises 1.04 m.
struct Folder {
  test_app::TempDir dir{"vn_mapc_"};
  const fs::path path = dir.path;
  Folder(const json& endless, const json& course) {
    fs::create_directories(path / "maps" / "infinite");
    fs::create_directories(path / "scenes");
    fs::copy_file(kData / "map_themes.json", path / "map_themes.json");
    fs::copy_file(kData / "harita_bilgi.json", path / "harita_bilgi.json");
    fs::create_directories(path / "audio");
    fs::copy_file(kData / "audio" / "clips.json", path / "audio" / "clips.json");
    const json doc{{"map", "Columns"},
                   {"scene", "infiniteColumns"},
                   {"theme", "desert"},
                   {"tuning", {{"BunnyMaxHiz", 17.35}, {"JumpForce", 39.62}, {"Gravity", 11.77}, {"YerdeMaxHiz", 7.25}}},
                   {"endless", endless},
                   {"course", course}};
    std::ofstream(path / "maps" / "infinite" / "Columns.json") << doc.dump(1);
  }
  struct Result {
    int status = -1;
    std::string err;
    json scene;  // null when not written
  };
  Result Compile() const {
    const std::string cmd = Quote(VELONAUT_MAPC_TOOL) + " --data " + Quote(path.string()) + " > " +
                            Quote((path / "out").string()) + " 2> " + Quote((path / "err").string());
    const int raw = std::system(cmd.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = Slurp(path / "err");
    const fs::path scene = path / "scenes" / "infiniteColumns.json";
    if (fs::exists(scene)) r.scene = json::parse(Slurp(scene), nullptr, false);
    return r;
  }
};

const json kCourse = json::array({{{"section", "runup"}}, {{"section", "lane"}, {"count", 3}, {"gap", 4}}});

const json* Named(const json& objects, const std::string& name) {
  for (const json& o : objects) {
    if (o.value("name", "") == name) return &o;
    if (o.contains("children"))
      if (const json* hit = Named(o["children"], name)) return hit;
  }
  return nullptr;
}

double BoxSize(const json& o, int axis) {
  for (const json& c : o["components"])
    if (c["type"] == "BoxCollider") return c["size"][axis].get<double>();
  return -1;
}

// The course's own run-up lies at the height the course starts at; an endless course used to be
// refused for it. The segment of varied platforms is laid one copy behind the generator's origin:
// the first copy, at z = 50 + period, starts its first gap where the course ends (z = 50).
TEST(MapCompiler, LaysAnEndlessSegmentOfVariedPlatformsOnFromTheCoursesEnd) {
  const json endless{{"thickness", 4},
                     {"platforms",
                      {{{"gap", 6}, {"x", -2}, {"width", 3}, {"climb", 0.5}},
                       {{"gap", 7}, {"x", 2}, {"width", 2}, {"length", 4}, {"climb", -0.5}}}}};
  Folder f(endless, kCourse);
  const auto r = f.Compile();
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(r.scene.is_object()) << "scene not written";
  const json& objs = r.scene["objects"];
  const json* root = Named(objs, "infiniteColumns");
  const json* last = Named(objs, "infiniteColumnsKutu2");
  const json* seg = Named(objs, "infiniteColumnsSegment");
  const json* a = Named(objs, "infiniteColumnsColumn0");
  const json* b = Named(objs, "infiniteColumnsColumn1");
  ASSERT_TRUE(root && last && seg && a && b);
  EXPECT_FALSE(seg->value("active", true)) << "the segment the generator copies stays hidden";
  // The generator steps one period (6 + 3 + 7 + 4 m) from copy to copy.
  const json* gen = Named(objs, "infiniteColumnsColumns");
  ASSERT_TRUE(gen);
  EXPECT_DOUBLE_EQ((*gen)["components"][0]["bosluk"][2].get<double>(), 20.0);
  const double period = 20.0, firstCopy = 50.0 + period;
  const double rootZ = (*root)["position"][2].get<double>(), rootY = (*root)["position"][1].get<double>();
  const double lastFar = rootZ + (*last)["position"][2].get<double>() + BoxSize(*last, 2) / 2;
  EXPECT_NEAR(lastFar, 50.0, 0.02) << "the course ends where the generator's first gap begins";
  const double aNear = firstCopy + (*a)["position"][2].get<double>() - BoxSize(*a, 2) / 2;
  const double bNear = firstCopy + (*b)["position"][2].get<double>() - BoxSize(*b, 2) / 2;
  const double aFar = aNear + BoxSize(*a, 2), bFar = bNear + BoxSize(*b, 2);
  EXPECT_NEAR(aNear - lastFar, 6.0, 0.02);
  EXPECT_NEAR(bNear - aFar, 7.0, 0.02);
  EXPECT_NEAR(bFar, firstCopy, 0.02) << "the next copy's first gap begins where this one ends";
  EXPECT_DOUBLE_EQ((*a)["position"][0].get<double>(), -2.0);
  EXPECT_DOUBLE_EQ((*b)["position"][0].get<double>(), 2.0);
  EXPECT_DOUBLE_EQ(BoxSize(*b, 0), 2.0);
  // Tops: the course's end, half a metre up, and back down to it; 4 m deep.
  const double endTop = rootY + (*last)["position"][1].get<double>() + BoxSize(*last, 1) / 2;
  EXPECT_NEAR((*a)["position"][1].get<double>() + BoxSize(*a, 1) / 2, endTop + 0.5, 0.02);
  EXPECT_NEAR((*b)["position"][1].get<double>() + BoxSize(*b, 1) / 2, endTop, 0.02);
  EXPECT_DOUBLE_EQ(BoxSize(*a, 1), 4.0);
}

TEST(MapCompiler, LaysARowOfColumnsAsBefore) {
  Folder f(json{{"columns", 3}, {"size", 2.5}, {"gap", 7}}, kCourse);
  const auto r = f.Compile();
  ASSERT_EQ(r.status, 0) << r.err;
  const json& objs = r.scene["objects"];
  ASSERT_TRUE(Named(objs, "infiniteColumnsColumn2"));
  EXPECT_FALSE(Named(objs, "infiniteColumnsColumn3"));
  EXPECT_DOUBLE_EQ((*Named(objs, "infiniteColumnsColumns"))["components"][0]["bosluk"][2].get<double>(), 28.5);
}

// Segments no hopper at the cap could keep running: each refused, naming the map and the fault, and
// the scene is left unwritten.
TEST(MapCompiler, RefusesASegmentTheCapCannotRun) {
  const json bend = json::array({{{"section", "runup"}}, {{"section", "bend"}, {"turn", 45}}});
  const struct {
    const char* what;
    json endless;
    json course;
    const char* says;
  } cases[] = {
      {"a gap beyond 90 % of the hop", {{"platforms", {{{"gap", 13.5}}}}}, kCourse, "beyond 90 % of the bunny-hop reach"},
      {"a gap that is wide only sideways", {{"platforms", {{{"gap", 8}}, {{"gap", 8}, {"x", 14}, {"width", 2}}}}}, kCourse,
       "beyond 90 % of the bunny-hop reach"},
      {"a chained hop off a short platform", {{"platforms", {{{"gap", 10}, {"length", 5}}, {{"gap", 10}, {"length", 5}}}}},
       kCourse, "chained hop"},
      {"climbs that do not come back down", {{"platforms", {{{"climb", 0.5}}, {{"climb", 0}}}}}, kCourse, "add up to"},
      {"a climb above what a jump rises", {{"platforms", {{{"climb", 0.9}}, {{"climb", -0.9}}}}}, kCourse,
       "more than a jump makes"},
      {"a row whose hop is too long", {{"columns", 2}, {"size", 2}, {"gap", 14}}, kCourse, "beyond 90 % of the bunny-hop reach"},
      {"a course that ends turned off z", {{"columns", 2}}, bend, "ends heading along z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f(c.endless, c.course);
    const auto r = f.Compile();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Columns.json: map Columns:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_TRUE(r.scene.is_null()) << "a refused map's scene is not written";
  }
}

}  // namespace
}  // namespace vn::testing
