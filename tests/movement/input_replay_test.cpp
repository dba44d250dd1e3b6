// A recorded session plays back to the very same player path: touches and keys drive the player
// through the input manager on flat ground, the whole input stream goes to a file, and a second
// world fed only from that file must put the player at the same positions, bit for bit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <fmt/format.h>

#include "app/common/sim.h"
#include "movement/input_manager.h"
#include "movement/level_fizik.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/random.h"
#include "state/game_state.h"

using namespace vn;
namespace fs = std::filesystem;

namespace {

struct Pose {
  Vec3 pos;
  Quat rot;
  bool operator==(const Pose& o) const {
    auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
    for (int i = 0; i < 3; ++i)
      if (bits(pos[i]) != bits(o.pos[i])) return false;
    for (int i = 0; i < 4; ++i)
      if (bits(rot[i]) != bits(o.rot[i])) return false;
    return true;
  }
};

std::string Describe(const Pose& p) {
  std::string s;
  for (int i = 0; i < 3; ++i) s += fmt::format("{:a} ", p.pos[i]);
  for (int i = 0; i < 4; ++i) s += fmt::format("{:a} ", p.rot[i]);
  return s;
}

// Frame times of a real device: uneven, so the fixed-step accumulator runs 0, 1 or 2 steps.
float DeviceDt(int frame) {
  const float dts[] = {0.0166f, 0.0171f, 0.0159f, 0.0333f, 0.0083f, 0.0168f, 0.0251f};
  return dts[frame % 7];
}

class InputReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc_ = {{"world", "flat"},
            {"controller", {{"BunnyArtisHizi", 4}, {"JumpForce", 7}}},
            {"state", {{"Prefs.Sensivity", 1}}}};
    path_ = fs::temp_directory_path() / ("vn_replay_" + std::to_string(::getpid()) + ".vnin");
  }
  void TearDown() override { fs::remove(path_); }

  // A flat world with the player, whose input record the input manager fills.
  std::unique_ptr<sim::SimWorld> World() {
    GameState::TapMode = false;
    GameState::OyunMode = OyunMode::Casual;
    GameState::ControlTypeCache = ControlTypes::SplitTouch;
    GameState::JumpForceCarpan = 1.f;
    LevelFizik::MaxHizYDisabled = false;
    std::string error;
    EXPECT_TRUE(sim::ParseScenario(doc_, scenario_, error)) << error;
    auto w = std::make_unique<sim::SimWorld>(scenario_);
    EXPECT_TRUE(w->Build(error)) << error;
    w->controller().gameObject().AddComponent<InputManager>();
    return w;
  }
  static Pose PoseOf(sim::SimWorld& w) {
    const Transform& t = w.controller().transform();
    return {t.position(), t.rotation()};
  }

  nlohmann::json doc_;
  sim::Scenario scenario_;
  fs::path path_;
};

TEST_F(InputReplayTest, RecordedSessionReplaysToTheIdenticalPath) {
  constexpr int kFrames = 360;
  Random::InitState(20240611);
  std::vector<Pose> recorded;
  int jumps = 0;
  {
    auto w = World();
    w->controller().JumpEvent.Add([&](RigidbodyFirstPersonController&) { ++jumps; });
    Input& in = Input::Current();
    auto script = std::make_shared<ScriptedInput>();
    script->At(0).Screen(1080, 2340, 401.f);
    // Throttle most of the way, jump a while, slide sideways, and weave with right-half drags;
    // a left-half finger works the (unused in this scheme) stick at the same time.
    script->Hold(KeyCode::W, 5, 330).Hold(KeyCode::Space, 40, 200).Hold(KeyCode::A, 250, 270);
    script->Drag(1, {800.3f, 900.f}, {1010.7f, 860.2f}, 60, 40);
    script->Drag(2, {700.f, 1500.f}, {560.1f, 1530.9f}, 110, 45);
    script->Drag(3, {200.f, 500.f}, {260.f, 700.f}, 150, 80);
    script->Drag(4, {1000.f, 400.f}, {720.5f, 420.f}, 175, 30);
    in.SetSource(script);
    auto rec = std::make_shared<InputRecorder>();
    ASSERT_TRUE(rec->Open(path_, Random::Seed(), in.platform(), {{"mode", "Casual"}, {"map", "flat"}}));
    in.SetRecorder(rec);
    for (int f = 0; f < kFrames; ++f) {
      w->engine().Frame(DeviceDt(f));
      recorded.push_back(PoseOf(*w));
    }
    in.SetRecorder(nullptr);
    ASSERT_TRUE(rec->Close());
  }
  // The session really went somewhere: it moved, jumped and turned.
  EXPECT_GT(glm::length(recorded.back().pos - recorded.front().pos), 10.f);
  EXPECT_GE(jumps, 2);
  EXPECT_GT(std::fabs(glm::dot(recorded.back().rot, recorded.front().rot) - 1.f), 1e-3f);

  Random::InitState(1);  // a different session seed, put back by the player
  std::vector<Pose> replayed;
  {
    auto w = World();
    auto player = std::make_shared<InputPlayer>();
    ASSERT_TRUE(player->Open(path_)) << player->error();
    EXPECT_EQ(player->seed(), 20240611u);
    EXPECT_EQ(player->meta()["mode"], "Casual");
    ASSERT_EQ(player->frames().size(), size_t(kFrames));
    Input& in = Input::Current();
    player->Restore(in);
    EXPECT_EQ(Random::Seed(), 20240611u);
    in.SetSource(player);
    log::Capture cap;
    while (!player->done()) {
      w->engine().Frame(player->NextDt());
      replayed.push_back(PoseOf(*w));
    }
    EXPECT_FALSE(cap.Contains("replay frame", log::Level::Warning));
  }
  ASSERT_EQ(replayed.size(), recorded.size());
  for (size_t f = 0; f < recorded.size(); ++f)
    ASSERT_TRUE(replayed[f] == recorded[f]) << "frame " << f << ": recorded " << Describe(recorded[f]) << ", replayed "
                                            << Describe(replayed[f]);
}

TEST_F(InputReplayTest, ACorruptRecordingIsRefusedAndTheWorldRunsOnItsOwnInput) {
  {
    auto w = World();
    Input& in = Input::Current();
    auto rec = std::make_shared<InputRecorder>();
    ASSERT_TRUE(rec->Open(path_, 5, in.platform()));
    in.SetRecorder(rec);
    in.Queue(InputEvent::KeyEvent(KeyCode::W, true));
    for (int f = 0; f < 20; ++f) w->engine().Frame(0.02f);
    in.SetRecorder(nullptr);
  }  // the recorder closes the file as it goes
  // One bit of a frame flipped to a stray character, as a bad disk or a hand edit would.
  std::string text;
  {
    std::ifstream f(path_, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(f), {});
  }
  const size_t at = text.find("\"f\":7,");
  ASSERT_NE(at, std::string::npos);
  text[at + 2] = '\x02';
  std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;

  log::Capture cap;
  auto player = std::make_shared<InputPlayer>();
  EXPECT_FALSE(player->Open(path_));
  EXPECT_TRUE(cap.Contains(path_.string() + "' line 9:", log::Level::Error)) << player->error();
  EXPECT_TRUE(player->frames().empty());
}

}  // namespace
