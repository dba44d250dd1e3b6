// The bot on small courses of its own, one skill each, played in the real level shell: a long gap
// only speed gained in the air crosses, a bend turned in the air, a climb on jump pads, a moving
// platform to catch and ride, a teleporter, a count-down gate, a surf chain that crosses to the
// opposite face of the next ramp (on ramps that stand level and on ramps that fall along their
// length), and a circle of corners turned on landing. The hopping bot must reach each finish within
// a deadline of game time; the throttle-only one must not clear the long gap, and must be the slower
// where both finish.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/common/game_session.h"
#include "app/game_binary.h"
#include "persistence/cached_prefs.h"
#include "platform/os.h"
#include "platform/prefs_store.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct TempDir {
  fs::path path;
  TempDir() : path(vn::test_app::NewTempDir("vn_autopilot_")) {}
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

json V(float x, float y, float z) { return json::array({x, y, z}); }

double MeanSpeed(const vn::app::RunRecord& r) { return r.time > 0.0 ? r.distance / r.time : 0.0; }

// The movement tuning of a course, with the reach figures a designer works from: a jump's air time
// over flat ground, how far it carries at the ground maximum and at the bunny cap.
struct Tuning {
  json config;
  float mass = 8.f;  // the shell's player
  float jumpForce() const { return config.value("JumpForce", 45.f); }
  float gravity() const { return config.value("Gravity", 9.8f); }
  float walk() const { return config.value("YerdeMaxHiz", 8.f); }
  float bunny() const { return config.value("BunnyMaxHiz", 14.f); }
  float airTime() const { return 2.f * (jumpForce() / mass) / gravity(); }
  float walkingReach() const { return walk() * airTime(); }
  float bunnyReach() const { return bunny() * airTime(); }
};

Tuning HopTuning() {
  return {json{{"type", "LevelFizikConfig"}, {"BunnyMaxHiz", 17.31}, {"SurfMaxHiz", 23.31}, {"BunnyMaxHizTap", 21.31},
               {"SurfSlideMaxSpeed", 12.0}, {"JumpForce", 37.4}, {"Gravity", 11.61}, {"HavadaGazKesme", 0.969},
               {"YerdeMaxHiz", 6.24}}};
}

Tuning SurfTuning() {
  return {json{{"type", "LevelFizikConfig"}, {"SurfModeAnim", true}, {"SurfModeFizik", true}, {"BunnyMaxHiz", 14.14},
               {"SurfMaxHiz", 20.14}, {"BunnyMaxHizTap", 18.14}, {"SurfSlideMaxSpeed", 17.1}, {"JumpForce", 44.43},
               {"Gravity", 9.0}, {"HavadaGazKesme", 0.964}, {"YerdeMaxHiz", 7.64}}};
}

// A course as a map scene document: the mode manager, the physics, a spawn on the start pad, the
// hops in play order under the object tagged "kutular", the finish on the last hop and a death
// floor under everything. Positions are in the course's frame, which stands 30 m up.
class Course {
 public:
  explicit Course(Tuning t) : tuning_(std::move(t)) {}

  // A box whose top face is centred on `top`; turned `yaw` degrees about the vertical.
  json& Box(const std::string& name, float x, float y, float z, float sx, float sz, float yaw = 0.f,
            float sy = 1.f) {
    hops_.push_back({{"name", name},
                     {"position", V(x, y - sy / 2.f, z)},
                     {"euler", V(0.f, yaw, 0.f)},
                     {"components", json::array({{{"type", "BoxCollider"}, {"size", V(sx, sy, sz)}}})}});
    return hops_.back();
  }
  json& Platform(const std::string& name, float x, float y, float z, float sx, float sz, float yaw = 0.f) {
    json& b = Box(name, x, y, z, sx, sz, yaw);
    b["components"].push_back({{"type", "ScoreCollision"}, {"SkorCarpani", 2.0}});
    return b;
  }
  // The last hop: the finish stands on it.
  void Finish(float x, float y, float z, float size) {
    Box("EndPad", x, y, z, size, size);
    finish_ = V(x, y + 1.5f, z);
  }
  json& Add(json hop) {
    hops_.push_back(std::move(hop));
    return hops_.back();
  }
  // An object beside the course (a teleporter's exit), placed in the course's frame.
  void AddOutside(json object) { outside_.push_back(std::move(object)); }
  const Tuning& tuning() const { return tuning_; }

  std::string Document() const {
    json physics = tuning_.config;
    json objects = json::array();
    objects.push_back({{"name", "CourseManager"},
                       {"components", json::array({{{"type", "GamaManagerParkour"}, {"baslangicParkour", "Start"}}})}});
    objects.push_back({{"name", "CoursePhysics"},
                       {"components", json::array({physics, {{"type", "LevelFizik"}, {"levelFizik", "CoursePhysics"}}})}});
    // High up: the shell counts anything under y = -5 as a fall.
    json course = {{"name", "Course"}, {"position", V(0, 30, 0)}, {"children", json::array()}};
    course["children"].push_back({{"name", "Start"}, {"tag", "spawn"}, {"position", V(0, 1, 0)}});
    course["children"].push_back({{"name", "Hops"}, {"tag", "kutular"}, {"children", hops_}});
    course["children"].push_back(
        {{"name", "Finish"},
         {"position", finish_},
         {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", V(4, 3, 4)}},
                                     {{"type", "LevelSonu"}}})}});
    course["children"].push_back({{"name", "DeathFloor"},
                                  {"tag", "zemin"},
                                  {"position", V(0, -60, 0)},
                                  {"components", json::array({{{"type", "BoxCollider"}, {"size", V(2000, 1, 2000)}}})}});
    for (const json& o : outside_) course["children"].push_back(o);
    objects.push_back(course);
    return json{{"objects", objects}}.dump(1);
  }

 private:
  Tuning tuning_;
  json hops_ = json::array();
  json outside_ = json::array();
  json finish_ = V(0, 0, 0);
};

// The start pad every course opens with: 16 m long, the spawn 2 m in from its back edge.
void StartPad(Course& c) { c.Platform("StartPad", 0, 0, 5, 6, 16); }  // z from -3 to 13

// A straight lane: three rest platforms 1 m apart, a longer one, then `gap` metres of nothing
// before the next, and two more rest hops to the finish.
Course Lane(float gap) {
  Course c(HopTuning());
  StartPad(c);
  c.Platform("Rest1", 0, 0, 16, 4, 4);
  c.Platform("Rest2", 0, 0, 21, 4, 4);
  c.Platform("BeforeGap", 0, 0, 27, 4, 6);  // z 24 to 30
  const float far = 30.f + gap;
  c.Platform("AfterGap", 0, 0, far + 2.f, 4, 4);
  c.Platform("Rest3", 0, 0, far + 7.f, 4, 4);
  c.Finish(0, 0, far + 13.f, 8);
  return c;
}

// The long gap: 85 % of what a jump at the bunny cap carries.
Course LongGapLane() { return Lane(0.85f * HopTuning().bunnyReach()); }
Course RestLane() { return Lane(1.f); }

// Platforms 9 m apart, centre to centre, bending right by 30, 30 and 25 degrees: 85 degrees in all.
Course BendLane() {
  Course c(HopTuning());
  StartPad(c);
  float x = 0.f, z = 20.5f, heading = 0.f;
  c.Platform("Bend0", x, 0, z, 3, 3);
  int k = 1;
  for (float turn : {30.f, 30.f, 25.f}) {
    heading += turn;
    const float r = heading * 3.14159265f / 180.f;
    x += 9.f * std::sin(r);
    z += 9.f * std::cos(r);
    c.Platform("Bend" + std::to_string(k++), x, 0, z, 3, 3, heading);
  }
  const float r = heading * 3.14159265f / 180.f;
  c.Finish(x + 10.f * std::sin(r), 0, z + 10.f * std::cos(r), 6);
  return c;
}

// Eight square platforms `size` m wide, `step` m apart centre to centre, each turning the way 45
// degrees further right: a whole circle of corners taken without a stop, in air that brakes little
// when the throttle is let go (Pool's). Each corner is turned whole in the step of landing. The
// turning finger drifts the same way every time, and a turn it has no room for is lost; the step
// between asking for the turn and the ground check finding the body must not steer either. A turn
// that misses the landing is made in the air after the jump, and folds into more speed than the
// next platform can take.
Course CornerCircle(float size, float step) {
  Tuning t = HopTuning();
  t.config["HavadaGazKesme"] = 0.995;
  Course c(t);
  StartPad(c);
  float x = 0.f, z = 20.5f, heading = 0.f;
  c.Platform("Corner0", x, 0, z, size, size);
  for (int k = 1; k <= 8; ++k) {
    heading += 45.f;
    const float r = heading * 3.14159265f / 180.f;
    x += step * std::sin(r);
    z += step * std::cos(r);
    c.Platform("Corner" + std::to_string(k), x, 0, z, size, size, heading);
  }
  const float r = heading * 3.14159265f / 180.f;
  c.Finish(x + step * std::sin(r), 0, z + step * std::cos(r), 6);
  return c;
}

json JumpPad(Course& c, const std::string& name, float x, float y, float z, float power) {
  json& p = c.Box(name, x, y, z, 3, 3);
  p["components"].push_back({{"type", "JumpForce"}, {"JumpForcePower", power}});
  return p;
}

// Two pads, each throwing the player onto a lane 6 m higher and 6 m on.
Course PadClimb() {
  Course c(HopTuning());
  StartPad(c);
  c.Platform("Low", 0, 0, 18, 4, 4);
  JumpPad(c, "Pad1", 0, 0, 25, 13);
  c.Platform("Mid", 0, 6, 31, 4, 4);
  JumpPad(c, "Pad2", 0, 6, 37, 13);
  c.Platform("High", 0, 12, 43, 4, 4);
  c.Finish(0, 12, 50, 8);
  return c;
}

// A platform that glides to and fro over a 24 m gap no jump crosses: it carries whoever stands on it.
Course MovingCrossing() {
  Course c(HopTuning());
  StartPad(c);
  c.Platform("Near", 0, 0, 16, 4, 4);  // z 14 to 18
  json& m = c.Box("Ferry", 0, 0, 22, 3, 3, 0.f, 0.5f);
  m["components"].push_back({{"type", "BoxCollider"}, {"isTrigger", true}, {"center", V(0, 1.25, 0)}, {"size", V(3, 2, 3)}});
  m["components"].push_back({{"type", "Rigidbody"}, {"isKinematic", true}, {"useGravity", false}});
  m["components"].push_back({{"type", "PlatformCatcher"}});
  m["components"].push_back(
      {{"type", "Animator"},
       {"controller", "Ferry"},
       {"defaultState", "Glide"},
       {"clips", json::array({{{"name", "Glide"},
                               {"length", 4},
                               {"loop", "PingPong"},
                               {"tracks", json::array({{{"path", ""},
                                                        {"property", "position"},
                                                        {"keys", json::array({json::array({0, 0, -0.25, 22}),
                                                                              json::array({4, 0, -0.25, 38})})}}})}}})}});
  c.Platform("Far", 0, 0, 44, 4, 4);  // z 42 to 46
  c.Finish(0, 0, 51, 6);
  return c;
}

// A teleporter block after the first hop sends the player to the exit, 60 m to the side, where the
// rest of the course is.
Course TeleporterCourse() {
  Course c(HopTuning());
  StartPad(c);
  c.Platform("Before", 0, 0, 17, 4, 4);
  json& t = c.Box("Teleporter", 0, 0, 23, 3, 3);
  t["components"].push_back({{"type", "Teleporter"}, {"TeleportTarget", "Exit"}});
  c.Platform("ExitPad", 60, 0, 0, 6, 6);
  c.Platform("After", 60, 0, 7, 4, 4);
  c.Finish(60, 0, 14, 6);
  c.AddOutside({{"name", "Exit"}, {"position", V(60, 1.5, 0)}});
  return c;
}

// A wall across the way that sinks out of it once its count of 5 seconds is over.
Course GateCourse() {
  Course c(HopTuning());
  StartPad(c);
  c.Platform("BeforeGate", 0, 0, 17, 4, 6);  // z 14 to 20
  c.Add({{"name", "Gate"},
         {"position", V(0, 3, 21.5)},
         {"components",
          json::array({{{"type", "BoxCollider"}, {"size", V(8, 6, 0.5)}},
                       {{"type", "Animator"},
                        {"controller", "Gate"},
                        {"defaultState", "Open"},
                        {"clips", json::array({{{"name", "Open"},
                                                {"length", 1},
                                                {"tracks", json::array({{{"path", ""},
                                                                         {"property", "position"},
                                                                         {"keys", json::array({json::array({0, 0, 3, 21.5}),
                                                                                               json::array({1, 0, -4, 21.5})})}}})}}})}},
                       {{"type", "WallCountDown"}, {"CountDown", 5}, {"anim", "Gate"}}})}});
  c.Platform("AfterGate", 0, 0, 25, 4, 4);  // z 23 to 27
  c.Finish(0, 0, 32, 8);
  return c;
}

// A wedge along z: ridge `high` over its foot, faces `wide` to either side, its far end `fall`
// lower than its near end.
json Ramp(const std::string& name, float x, float y, float z, float wide, float high, float length,
          float fall = 0.f) {
  const float h = length / 2.f;
  json pts = json::array();
  for (float zz : {-h, h}) {
    const float dy = zz < 0.f ? fall / 2.f : -fall / 2.f;
    for (const auto& p : {V(-wide, dy, zz), V(0, high + dy, zz), V(wide, dy, zz)}) pts.push_back(p);
  }
  return {{"name", name},
          {"tag", "surfslide"},
          {"position", V(x, y, z)},
          {"components", json::array({{{"type", "ConvexCollider"}, {"points", pts}},
                                      {{"type", "ScoreCollision"}, {"SkorCarpani", 1.0}}})}};
}

// Two 60 m ramps: the first ridden on its right face, the second 9 m to the right and 6 m lower
// after an 8 m gap, so the rider comes down on its left face.
Course SurfChain() {
  Course c(SurfTuning());
  StartPad(c);
  c.Add(Ramp("Ramp1", 0, -6, 45, 5, 4.5, 60));    // z 15 to 75, ridge 1.5 m under the pad
  c.Add(Ramp("Ramp2", 9, -12, 113, 5, 4.5, 60));  // z 83 to 143
  c.Finish(9, -14, 150, 10);
  return c;
}

// The same chain with ramps that fall 12 m along their 60 m (the speed a ride earns comes from
// that height): further along, the ridge and the faces' foot stand lower than at the near end, and
// the rider must still be seen riding the face there.
Course FallingSurfChain() {
  Course c(SurfTuning());
  StartPad(c);
  c.Add(Ramp("Ramp1", 0, -6, 45, 5, 4.5, 60, 12));
  c.Add(Ramp("Ramp2", 9, -24, 113, 5, 4.5, 60, 12));
  c.Finish(9, -32, 150, 10);
  return c;
}

class AutopilotCourses : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(fs::path(VELONAUT_SOURCE_DATA_DIR) / "scenes" / "game2.json", scenes.path / "game2.json");
  }
  void TearDown() override {
    vn::CachedPrefs::UseStore(std::make_shared<vn::MemoryPrefStore>());
    vn::os::SetDataDirectoryOverride({});
  }
  // Plays `course` (as the map scene of Parkour Highline) until the first fall or the finish, for
  // at most `deadline` seconds of game time.
  vn::app::RunRecord Play(const Course& course, bool throttleOnly, float deadline, const std::string& what) {
    std::ofstream(scenes.path / "gameHighline.json") << course.Document();
    TempDir data;
    vn::app::SessionOptions o;
    o.headless = true;
    o.mode = "Parkour";
    o.map = "Highline";
    o.autopilot = true;
    o.throttleOnly = throttleOnly;
    o.until = "end";
    o.seconds = deadline;
    o.seed = 1;
    o.scenesDir = scenes.path.string();
    o.dataDir = data.path.string();
    std::ostringstream out, err;
    const vn::app::SessionResult r = vn::app::RunSession(o, out, err);
    EXPECT_EQ(r.status, 0) << what << ": " << err.str();
    if (r.runs.empty()) {
      ADD_FAILURE() << what << ": no run started";
      return {};
    }
    EXPECT_EQ(r.runs.size(), 1u) << what;
    return r.runs.front();
  }
  TempDir scenes;
};

TEST_F(AutopilotCourses, TheHopperReachesEveryFinishInTime) {
  const struct {
    const char* what;
    std::function<Course()> course;
    float deadline;  // seconds of game time
  } cases[] = {
      {"a gap of 85 % of a jump at the bunny cap", LongGapLane, 20.f},
      {"a lane bending 85 degrees", BendLane, 20.f},
      {"two jump pads up onto higher lanes", PadClimb, 25.f},
      {"a moving platform over a gap no jump crosses", MovingCrossing, 40.f},
      {"a teleporter to the rest of the course", TeleporterCourse, 20.f},
      {"a gate that opens after its count-down", GateCourse, 25.f},
      {"two surf ramps, the second ridden on its other face", SurfChain, 30.f},
      {"two surf ramps falling 12 m along their length", FallingSurfChain, 30.f},
  };
  for (const auto& c : cases) {
    const vn::app::RunRecord run = Play(c.course(), false, c.deadline, c.what);
    EXPECT_TRUE(run.completed) << c.what << ": " << (run.ended ? "fell" : "still going at the deadline") << " after "
                               << run.seconds << " s";
  }
}

// Round a circle of corners every turn comes in the step of landing, where the velocity turns with
// the view: the speed stays near what the hops ask for. A turn lost, or steered against on its way,
// is made in the air instead and folds into speed, well past the bunny cap.
TEST_F(AutopilotCourses, CornersAreTurnedOnLandingWithoutFoldingInSpeed) {
  const struct {
    const char* what;
    float size, step;
  } cases[] = {
      {"8 m rests 11 m apart", 8.f, 11.f},
      {"4 m platforms 9 m apart", 4.f, 9.f},
  };
  for (const auto& c : cases) {
    const Course corners = CornerCircle(c.size, c.step);
    const vn::app::RunRecord run = Play(corners, false, 30.f, c.what);
    EXPECT_TRUE(run.completed) << c.what << ": " << (run.ended ? "fell" : "still going at the deadline") << " after "
                               << run.seconds << " s";
    EXPECT_LE(run.topSpeed, 1.2f * corners.tuning().bunny()) << c.what << ": a corner's turn was made in the air";
  }
}

// The long gap asks for speed no amount of holding forward gives: the hopper brings it in, well
// above the ground maximum all the way, and the throttle-only player falls in. On the same lane with
// a rest gap instead both finish, the throttle-only one slower.
TEST_F(AutopilotCourses, OnlySpeedGainedInTheAirClearsTheLongGap) {
  const Tuning t = HopTuning();
  ASSERT_GT(0.85f * t.bunnyReach(), 2.f * t.walkingReach()) << "the long gap must be far past walking reach";

  const vn::app::RunRecord hop = Play(LongGapLane(), false, 20.f, "hopper, long gap");
  EXPECT_TRUE(hop.completed);
  EXPECT_GT(MeanSpeed(hop), 1.5f * t.walk()) << "the hopper's mean speed is not well above the ground maximum";

  const vn::app::RunRecord walker = Play(LongGapLane(), true, 20.f, "throttle only, long gap");
  EXPECT_TRUE(walker.ended);
  EXPECT_FALSE(walker.completed) << "holding forward crossed a gap of 85 % of bunny reach";
  EXPECT_LE(walker.topSpeed, t.walk() * 1.05f) << "the throttle-only player gained speed in the air";

  const vn::app::RunRecord hopRest = Play(RestLane(), false, 20.f, "hopper, rest gap");
  const vn::app::RunRecord walkRest = Play(RestLane(), true, 20.f, "throttle only, rest gap");
  ASSERT_TRUE(hopRest.completed);
  ASSERT_TRUE(walkRest.completed) << "the throttle-only player cannot even do the rest hops";
  EXPECT_LT(MeanSpeed(walkRest), MeanSpeed(hopRest));
  EXPECT_LE(hopRest.seconds, walkRest.seconds);
}

}  // namespace
