// The map compiler's surf stages ridden by the real movement controller on Bullet: the brake the
// compiler works out for a map's faces against what a face does to a rider holding the throttle, a
// transfer laid for a slow rider who rides off the end, a jump at the slide cap onto the next ramp and
// onto the stage's platform, and the documents the surf section refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/common/sim.h"
#include "app/mapc/course.h"
#include "movement/movement_state.h"
#include "state/game_state.h"

namespace vn::testing {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

constexpr float kDeg = 3.14159265f / 180.f;

// One map's jump and speed figures, as its document would give them.
mapc::Tuning MapTuning() {
  mapc::Tuning k;
  k.walk = 7.f, k.bunny = 16.f, k.jump = 42.f, k.gravity = 10.f, k.slide = mapc::DefaultSlideCap(16.f);
  return k;
}

// A course: a run-up and one surf stage of `ramps` (ridden on their right faces).
mapc::Course Stage(const json& ramps, const mapc::Tuning& k, json extra = json::object()) {
  json surf{{"section", "surf"}, {"ramps", ramps}};
  for (auto& [key, v] : extra.items()) surf[key] = v;
  return mapc::Build("T", json::array({json{{"section", "runup"}}, surf}), k, 1.f, false);
}

std::vector<json> Ramps(const mapc::Course& c) {
  std::vector<json> out;
  for (const json& o : c.group["children"])
    if (o.value("tag", "") == "surfslide") out.push_back(o);
  return out;
}

// A point on the middle of a ramp's right face, `along` metres from its near end (ramps laid along +z).
Vec3 FaceMiddle(const json& ramp, float along) {
  const json& p = ramp["position"];
  const json& pts = ramp["components"][0]["points"];
  auto at = [&](int i) { return Vec3(pts[i][0].get<float>(), pts[i][1].get<float>(), pts[i][2].get<float>()); };
  const Vec3 nearMid = (at(1) + at(2)) * 0.5f, farMid = (at(4) + at(5)) * 0.5f;
  const float t = along / (farMid.z - nearMid.z);
  return Vec3(p[0].get<float>(), p[1].get<float>(), p[2].get<float>()) + nearMid + (farMid - nearMid) * t;
}

// How much the face drops along its length, per metre.
float Slope(const json& ramp) {
  const Vec3 a = FaceMiddle(ramp, 0.f), b = FaceMiddle(ramp, 1.f);
  return a.y - b.y;
}

float Angle(const json& ramp) {
  const json& pts = ramp["components"][0]["points"];
  return std::atan2(pts[1][1].get<float>() - pts[2][1].get<float>(), pts[2][0].get<float>()) / kDeg;
}

// The course's platform group written as a scene of its own.
std::string SceneOf(const mapc::Course& c) {
  static int n = 0;
  const fs::path dir = fs::temp_directory_path() / ("vn_mapc_surf_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / ("surf" + std::to_string(n++) + ".json");
  std::ofstream(file) << json{{"objects", json::array({c.group})}}.dump();
  return file.string();
}

class SurfStageTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetMovementState(); }
  void TearDown() override {
    world.reset();
    ResetMovementState();
  }

  // Puts the rider on the right face of `ramp` at `along`, moving along it at `speed`, in the
  // course's scene with the map's brake, holding the throttle (when `throttle`) and jumping once he
  // has settled on the face (when `jump`, in the fifth step); then plays `steps` steps.
  sim::SimWorld& Ride(const mapc::Course& c, const json& ramp, float along, float speed, float brake, int steps,
                      bool throttle = true, bool jump = false) {
    const mapc::Tuning k = MapTuning();
    const float a = Angle(ramp) * kDeg;
    // The capsule's lower sphere touches the face: its centre half a metre out along the normal.
    const Vec3 face = FaceMiddle(ramp, along);
    const Vec3 at = face + Vec3(std::sin(a), std::cos(a), 0.f) * 0.5f + Vec3(0.f, 0.55f, 0.f);
    json inputs = json::array({json{{"from", 0}, {"to", 100000}, {"fwd", throttle}}});
    if (jump) inputs.push_back(json{{"from", 4}, {"to", 6}, {"jump", true}});
    json doc{{"world", {{"scene", SceneOf(c)}}},
             {"gravity", {0, -k.gravity, 0}},
             {"player", {{"position", {at.x, at.y, at.z}}, {"velocity", {0, -speed * Slope(ramp), speed}}, {"mass", 8}}},
             {"controller",
              {{"BunnyMaxHiz", k.bunny}, {"YerdeMaxHiz", k.walk}, {"JumpForce", k.jump}, {"SurfSlideMaxSpeed", k.slide},
               {"SurfMaxHiz", k.slide + 2.f}, {"SurfMaxHizDikey", 16}, {"YerdeYavaslama", brake}, {"YerdeHizlanma", 0.1},
               {"BunnyArtisHizi", 80}, {"BunnysizYavaslamaHizi", 55}, {"HavadaGazKesme", 0.98}, {"MaxHizY", 15},
               {"DebugMode", false}}},
             {"state",
              {{"Prefs.Sensivity", 1}, {"GameState.SurfSliding", true}, {"GameState.b_SurfModeFizik", true},
               {"GameState.OyunMode", "Surf"}}},
             {"steps", 100000},
             {"input", inputs}};
    MakeSimWorld(doc, scenario, world);
    step = 0;
    Play(steps);
    return *world;
  }
  void Play(int steps) {
    for (int i = 0; i < steps; ++i) world->Step(step++);
  }
  // Plays on until the rider, who has left the ground, stands on something again.
  void PlayUntilLanded(int most) {
    bool flew = !world->controller().Grounded();
    ASSERT_TRUE(flew) << "the rider did not jump";
    for (int i = 0; i < most; ++i) {
      world->Step(step++);
      flew |= !world->controller().Grounded();
      if (flew && world->controller().Grounded()) return;
    }
    ADD_FAILURE() << "the rider did not come down in " << most << " steps";
  }
  static float Forward(sim::SimWorld& w) { return w.controller().Velocity().z; }

  sim::Scenario scenario;
  std::unique_ptr<sim::SimWorld> world;
  int step = 0;
};

// What a face does to a rider holding the throttle over two seconds, with the brake the compiler
// works out for a map whose faces are 50 degrees: a face of that angle takes the set gain, a steeper
// one gains, a ramp's fall along its length gives speed back, and letting go of the throttle stops.
TEST_F(SurfStageTest, TheMapsFaceBrakeAgainstWhatAFaceDoes) {
  const mapc::Tuning k = MapTuning();
  const float brake = mapc::FaceBrake(k, 50.f, mapc::kSurfFaceGain);
  struct Case {
    const char* what;
    float angle, fall;  // the ramp's faces and how far its far end lies lower (over 200 m)
    bool throttle;
    float rate, tolerance;  // m/s gained every second
  } cases[] = {
      {"a face of the map's angle", 50.f, 0.f, true, mapc::kSurfFaceGain, 0.4f},
      {"a steeper face", 55.f, 0.f, true,
       k.gravity * (std::tan(55.f * kDeg) - std::tan(50.f * kDeg)) + mapc::kSurfFaceGain, 0.5f},
      {"a ramp that falls 15 % of its length", 50.f, 30.f, true,
       mapc::kSurfFaceGain + k.gravity * std::sin(std::atan(0.15f)), 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const mapc::Course course = Stage(json::array({{{"length", 200}, {"angle", c.angle}, {"fall", c.fall}}}), k);
    const json ramp = Ramps(course)[0];
    // Half a second to settle on the face, then two seconds measured.
    const float settled = Forward(Ride(course, ramp, 20.f, 20.f, brake, 25, c.throttle));
    EXPECT_TRUE(world->controller().Grounded()) << "the rider is not on the face";
    const float after = Forward(Ride(course, ramp, 20.f, 20.f, brake, 125, c.throttle));
    const float rate = (after - settled) / 2.f;
    EXPECT_NEAR(rate, c.rate, c.tolerance) << "from " << settled << " to " << after << " m/s";
    EXPECT_TRUE(world->controller().Grounded()) << "the rider left the face";
  }
  const mapc::Course course = Stage(json::array({{{"length", 200}, {"fall", 0}}}), k);
  EXPECT_LT(std::fabs(Forward(Ride(course, Ramps(course)[0], 20.f, 20.f, brake, 50, false))), 3.f)
      << "a rider who lets go of the throttle on a face stops";
}

// A transfer the compiler accepts is made by the slowest rider it is laid for, who rides off the
// end without jumping and is pulled down by the edge: he comes down on the next face, not against
// its end, and goes on along it. A rider at the slide cap who jumps off comes down on the next ramp
// too, and off the last one on the stage's platform.
TEST_F(SurfStageTest, TransfersAndTheStagePlatformCatchTheRidersTheyAreLaidFor) {
  const mapc::Tuning k = MapTuning();
  const float brake = mapc::FaceBrake(k, 50.f, mapc::kSurfFaceGain);
  const mapc::Course course = Stage(json::array({{{"length", 80}}, {{"length", 100}, {"gap", 4}, {"drop", 3.5}}}), k);
  const std::vector<json> r = Ramps(course);
  ASSERT_EQ(r.size(), 2u);
  const float nextStart = FaceMiddle(r[1], 0.f).z, nextEnd = FaceMiddle(r[1], 100.f).z;

  sim::SimWorld& slow = Ride(course, r[0], 70.f, mapc::SlowRide(k), brake, 100);
  const Vec3 p = slow.controller().transform().position();
  EXPECT_GT(p.z, nextStart + 10.f) << "the slow rider did not get onto the next ramp";
  EXPECT_TRUE(slow.controller().Grounded()) << "the slow rider is not on the next face";
  EXPECT_NEAR(p.x, FaceMiddle(r[1], p.z - nextStart).x, 3.f) << "the slow rider is off the line";
  EXPECT_GT(Forward(slow), 0.8f * mapc::SlowRide(k)) << "the slow rider met the next ramp's end";

  sim::SimWorld& fast = Ride(course, r[0], 72.f, k.slide, brake, 8, true, true);
  PlayUntilLanded(200);
  const Vec3 q = fast.controller().transform().position();
  EXPECT_GT(q.z, nextStart) << "the jump came down short of the next ramp";
  EXPECT_LT(q.z, nextEnd) << "the jump flew past the next ramp";
  EXPECT_NEAR(q.x, FaceMiddle(r[1], q.z - nextStart).x, 3.f) << "the jump came down off the line";

  // Off the last ramp at the cap with a jump: down on the platform the stage ends on.
  const json platform = course.group["children"].back();
  const float top = platform["position"][1].get<float>() + 0.5f;
  sim::SimWorld& off = Ride(course, r[1], 90.f, k.slide, brake, 8, true, true);
  PlayUntilLanded(300);
  EXPECT_NEAR(off.controller().transform().position().y - 1.f, top, 0.3f) << "the rider is not on the stage's platform";
}

// Documents the surf section refuses, each with the reason it gives.
TEST(SurfSection, RefusesStagesNoRiderCanMake) {
  const mapc::Tuning k = MapTuning();
  struct Case {
    json ramps;
    const char* says;
  } cases[] = {
      {json::array({{{"length", 100}}, {{"length", 100}, {"gap", 12}, {"drop", 3}}}), "sinks"},
      {json::array({{{"length", 100}}, {{"length", 50}, {"gap", 1}, {"drop", 12}}}), "flies"},
      {json::array({{{"length", 100}}, {{"length", 100}, {"width", 12}, {"turn", -40}, {"gap", 2}, {"drop", 2}}}),
       "runs into"},
      {json::array({{{"length", 100}}, {{"length", 100}, {"shift", 9}, {"gap", 4}, {"drop", 4}}}), "steers across"},
      {json::array({{{"length", 60}, {"pair", {{"stagger", 0.8}, {"length", 60}}}}}), "too short to cross"},
      {json::array({{{"length", 100}, {"pair", {{"stagger", 0.1}, {"length", 90}}}}}), "runs at least 10 m past"},
      {json::array({{{"length", 100}, {"angle", 70}}}), "\"angle\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ramps.dump());
    try {
      Stage(c.ramps, k);
      ADD_FAILURE() << "accepted";
    } catch (const mapc::MapError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  // The same stages laid with room to spare are accepted.
  EXPECT_NO_THROW(Stage(json::array({{{"length", 100}}, {{"length", 100}, {"gap", 4}, {"drop", 3.5}}}), k));
  EXPECT_NO_THROW(Stage(json::array({{{"length", 100}, {"pair", {{"length", 100}}}}}), k));
}

}  // namespace
}  // namespace vn::testing
