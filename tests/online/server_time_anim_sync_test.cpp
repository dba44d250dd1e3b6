// Looping level animations put at the phase of the server clock: the arithmetic of the phase, and
// the syncers of a level driven through the run controller's hook with the clock the in-level
// session records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "online/chat_canvas.h"
#include "online/server_time_anim_sync.h"
#include "platform/engine.h"
#include "platform/registry.h"
#include "platform/render.h"
#include "session/run_links.h"
#include "state/game_state.h"

using namespace vn;

namespace {

// The phase is the fractional part of server time plus elapsed time, divided by the clip length.
// For 10 s and 1.5 s on a 4 s clip, 11.5 / 4 = 2.875 gives 0.875. A negative clock wraps upwards:
// -1 / 4 = -0.25 gives 0.75. The sum has to stay in double, since a float near 1766680000 moves in
// steps of 128 and would lose the quarter second.
TEST(ServerClockPhase, TheLoopIsPlacedWhereTheServerClockPutsIt) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    double serverTime, elapsed, frameRate, length;
    std::optional<float> want;
  } cases[] = {
      {"10 s on a 4 s loop is half way", 10.0, 0.0, 30.0, 4.0, 0.5f},
      {"the time since the server said so counts", 10.0, 1.5, 30.0, 4.0, 0.875f},
      {"a whole number of loops is the start", 12.0, 0.0, 30.0, 4.0, 0.f},
      {"the frame rate does not move the phase", 10.0, 0.0, 24.0, 4.0, 0.5f},
      {"a unix clock keeps its fraction", 1766680000.25, 0.0, 30.0, 2.0, 0.125f},
      {"a clock before its epoch still lands in the loop", -1.0, 0.0, 30.0, 4.0, 0.75f},
      {"a clip of no length cannot be placed", 10.0, 0.0, 30.0, 0.0, std::nullopt},
      {"a clock that is not a number cannot place it", nan, 0.0, 30.0, 4.0, std::nullopt},
      {"nor an endless one", inf, 0.0, 30.0, 4.0, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<float> got = ServerTimeAnimSync::Phase(c.serverTime, c.elapsed, c.frameRate, c.length);
    // Has to stop the case on a mismatch, because the next line dereferences the result whenever a
    // phase is wanted.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
    if (c.want) EXPECT_NEAR(*got, *c.want, 1e-6f) << c.what;
    // The range is half open: a full loop must come out as 0, not as 1.
    if (got) EXPECT_TRUE(*got >= 0.f && *got < 1.f) << c.what;
  }
}

// The door tells state from clip: it rests in "Idle", while its length comes from the clip
// "Swing". Its syncer sits on another object and reaches it by name. "Bare" has an animator
// without clips, so there is no length to divide by.
constexpr const char* kLevel = R"({ "objects": [
  { "name": "Spinner", "components": [
      { "type": "Animator", "controller": "Spin", "defaultState": "Turn",
        "clips": [ { "name": "Turn", "frameRate": 30, "length": 4 }, { "name": "Other", "frameRate": 30, "length": 3 } ] },
      { "type": "ServerTimeAnimSync" } ] },
  { "name": "Door", "components": [
      { "type": "Animator", "controller": "Door", "defaultState": "Idle",
        "clips": [ { "name": "Swing", "frameRate": 10, "length": 2 } ] } ] },
  { "name": "DoorSync", "components": [ { "type": "ServerTimeAnimSync", "anim": "Door" } ] },
  { "name": "Bare", "components": [ { "type": "Animator", "controller": "Bare" }, { "type": "ServerTimeAnimSync" } ] }
] })";

class ServerClockSync : public ::testing::Test {
 protected:
  // A quarter second is exact in binary, so four frames add up to one second with no rounding.
  static constexpr float kFrame = 0.25f;
  // The clock and the hook are static and outlive a test. The hook is emptied before the level
  // loads, so finding it filled later proves that the level's syncers did it. The component types
  // are registered before the load because the level names them as text.
  void SetUp() override {
    savedTime = GameState::ServerTime;
    savedChecked = GameState::ServerTimeChecked;
    AnimSyncLink::SyncAnims = nullptr;
    RegisterPlatformComponents(ComponentRegistry::Global());
    RegisterChatComponents(ComponentRegistry::Global());
    ASSERT_NE(engine.scenes().LoadSceneFromJson("level", kLevel, LoadSceneMode::Single), nullptr);
    engine.Run(2, kFrame);
  }
  void TearDown() override {
    GameState::ServerTime = savedTime;
    GameState::ServerTimeChecked = savedChecked;
    AnimSyncLink::SyncAnims = nullptr;
  }
  Animator& Anim(const char* name) { return *engine.Find(name)->GetComponent<Animator>(); }

  double savedTime = 0;
  float savedChecked = 0;
  Engine engine;
};

TEST_F(ServerClockSync, EveryLoopOfTheLevelTakesThePhaseOfTheServerClock) {
  ASSERT_TRUE(AnimSyncLink::SyncAnims) << "the level's syncers fill the run controller's hook";
  // The session records the clock when "servertime" arrives, at 0.5 s of the level.
  GameState::ServerTime = 10.0;
  GameState::ServerTimeChecked = engine.time();
  // The clock was recorded at 0.5 s, so the level now stands at 1.5 s and one second counts as
  // elapsed.
  engine.Run(4, kFrame);  // one second later
  // Moves the spinner off its default state, layer and phase, so that each is seen to be handled:
  // the state is kept, the layer goes to 0, and 0.9 gives way to 11 / 4 = 2.75, that is 0.75.
  Anim("Spinner").Play("Jump", 2, 0.9f);
  AnimSyncLink::SyncAnims();

  EXPECT_EQ(Anim("Spinner").currentState(), "Jump") << "the state it is in restarts";
  EXPECT_EQ(Anim("Spinner").currentLayer(), 0);
  EXPECT_NEAR(Anim("Spinner").normalizedTime(), 0.75f, 1e-5f) << "11 s on its first clip's 4 s loop";
  EXPECT_EQ(Anim("Door").currentState(), "Idle") << "a syncer drives the animator it is given";
  EXPECT_NEAR(Anim("Door").normalizedTime(), 0.5f, 1e-5f) << "11 s on a 2 s loop";
  EXPECT_EQ(Anim("Bare").playCount(), 0) << "an animator without a clip is left alone";

  auto* sync = engine.Find("Spinner")->GetComponent<ServerTimeAnimSync>();
  EXPECT_DOUBLE_EQ(sync->serverTime, 10.0);
  EXPECT_FLOAT_EQ(sync->elapsed, 1.f);
}

TEST_F(ServerClockSync, BeforeAnyServerTimeNothingMoves) {
  GameState::ServerTime = 0.0;
  GameState::ServerTimeChecked = 0.f;
  // Compared with an earlier count, not with zero, so that starts made before the call do not
  // matter.
  const int before = Anim("Spinner").playCount();
  AnimSyncLink::SyncAnims();
  EXPECT_EQ(Anim("Spinner").playCount(), before) << "a level played alone keeps its own timing";
  EXPECT_EQ(Anim("Door").playCount(), 0);
}

TEST_F(ServerClockSync, TheHookGoesWithTheLastSyncer) {
  engine.Destroy(engine.Find("Spinner"));
  // The syncer of the door lives on this object, so destroying "Door" itself would not take it
  // away.
  engine.Destroy(engine.Find("DoorSync"));
  engine.Run(1, kFrame);
  EXPECT_TRUE(AnimSyncLink::SyncAnims) << "one syncer is left";
  // A syncer whose animator has no clip still counts as one, and the hook stays until it is gone.
  engine.Destroy(engine.Find("Bare"));
  engine.Run(1, kFrame);
  EXPECT_FALSE(AnimSyncLink::SyncAnims);
}

}  // namespace
