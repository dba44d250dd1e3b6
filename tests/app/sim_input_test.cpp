// velonaut-sim's input keys that reach past the input record: "tap" presses the tap buttons and
// "mobile" is the platform flag the view turn reads.
#include <gtest/gtest.h>

#include <cmath>

#include "../movement/sim_runner.h"

using namespace simtest;
using nlohmann::json;

namespace {

// Yaw as a signed angle, so a turn left of 0 reads negative.
float SignedYaw(const json& step) {
  float y = step["yaw"].get<float>();
  return y > 180.f ? y - 360.f : y;
}

TEST(SimTap, HeldTapButtonTurnsAtRestAndLettingGoStops) {
  // At rest the turn is tap x sensitivity x 5 degrees per frame.
  const SimResult r = RunSim({{"world", "flat"},
                              {"steps", 40},
                              {"state", {{"Prefs.Sensivity", 1}}},
                              {"input",
                               {{{"from", 0}, {"to", 10}, {"tap", 1}},
                                {{"from", 15}, {"to", 25}, {"tap", -1}},
                                {{"from", 25}, {"to", 30}, {"tap", 1}}}}});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.steps.size(), 40u);
  const struct {
    int step;
    float yaw;
  } want[] = {
      {0, 5.f},   {9, 50.f},   // right held
      {10, 50.f}, {14, 50.f},  // let go: no turn, and no phantom left button
      {15, 45.f}, {24, 0.f},   // left held
      {25, 5.f},  {29, 25.f},  // straight from left to right
      {30, 25.f}, {39, 25.f},  // let go again
  };
  for (auto& w : want) EXPECT_NEAR(SignedYaw(r.steps[w.step]), w.yaw, 1e-3f) << "step " << w.step;
  // The tap buttons switch the tap scheme on, and it jumps on its own outside surf maps.
  bool jumped = false;
  for (auto& s : r.steps)
    for (auto& e : s["events"]) jumped = jumped || e == "JumpEvent";
  EXPECT_TRUE(jumped);
}

TEST(SimMobile, OffAPhoneTheLookIsQuartered) {
  // look_x 0.1 turns the body by 0.1 x 7 x 5 = 3.5 degrees a frame on a phone.
  const struct {
    const char* what;
    json mobile;  // null: the key left out
    float yawAfterTen;
  } cases[] = {
      {"default", nullptr, 35.f},
      {"mobile", true, 35.f},
      {"desktop", false, 8.75f},
  };
  for (auto& c : cases) {
    json doc = {{"world", "flat"},
                {"steps", 10},
                {"state", {{"Prefs.Sensivity", 1}}},
                {"input", {{{"from", 0}, {"to", 10}, {"look_x", 0.1}}}}};
    if (!c.mobile.is_null()) doc["mobile"] = c.mobile;
    const SimResult r = RunSim(doc);
    ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_NEAR(r.steps.back()["yaw"].get<float>(), c.yawAfterTen, 1e-3f) << c.what;
  }
}

TEST(SimMobile, ANonBooleanIsRefused) {
  const SimResult r = RunSimText(R"({"steps": 3, "mobile": "yes"})");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.empty());
  EXPECT_NE(r.err.find("\"mobile\""), std::string::npos) << r.err;
}

}  // namespace
