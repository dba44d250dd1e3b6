// velonaut-sim as a program: its scenario keys, its output lines and its refusals.
#include <gtest/gtest.h>

#include <cmath>

#include "../movement/sim_runner.h"

using namespace simtest;

namespace {

TEST(SimCli, BadScenariosExitWithStatusTwoAndNoStepLine) {
  const struct {
    const char* what;
    std::string text;
    std::string mentions;
  } cases[] = {
      {"not JSON", "{\"steps\": 3,", "not JSON"},
      {"unknown top-level key", R"({"steps": 3, "wind": 2})", "\"wind\""},
      {"unknown controller field", R"({"steps": 3, "controller": {"BunnyArtis": 1}})", "\"BunnyArtis\""},
      {"controller field of the wrong type", R"({"steps": 3, "controller": {"YerdeMaxHiz": "fast"}})", "YerdeMaxHiz"},
      {"unknown state name", R"({"steps": 3, "state": {"GameState.NoSuchField": 1}})", "GameState.NoSuchField"},
      {"unknown enum member", R"({"steps": 3, "state": {"GameState.OyunMode": "Racing"}})", "Racing"},
      {"unknown input key", R"({"steps": 3, "input": [{"from": 0, "to": 3, "sprint": true}]})", "\"sprint\""},
      {"bad tap value", R"({"steps": 3, "input": [{"from": 0, "to": 3, "tap": 2}]})", "tap"},
      {"unknown player key", R"({"steps": 3, "player": {"height": 2}})", "\"height\""},
      {"bad world", R"({"steps": 3, "world": "moon"})", "world"},
      {"missing scene", R"({"steps": 3, "world": {"scene": "data/scenes/nowhere.json"}})", "nowhere.json"},
      // The JSON library throws out_of_range for a number beyond a double: the simulator aborted.
      {"number beyond a double", "{\"steps\": 3,\n \"gravity\": [0, 1e400, 0]}",
       "is not JSON: line 2, column 17: number overflow parsing '1e400'"},
      // Read as an int, 4294967296 steps came out as 0 and the run printed nothing but statistics.
      {"steps beyond an int", R"({"steps": 4294967296})", "\"steps\": expected a whole number from 0 to 2147483647"},
      {"negative steps", R"({"steps": -1})", "\"steps\""},
      // Each step is one frame of fixedDeltaTime and the engine cuts a frame to a third of a second:
      // with a longer step the physics falls behind, with 1e30 no physics step ever runs.
      {"huge fixedDeltaTime", R"({"steps": 3, "fixedDeltaTime": 1e30})", "\"fixedDeltaTime\": expected seconds"},
      {"fixedDeltaTime past the longest frame", R"({"steps": 3, "fixedDeltaTime": 0.5})", "at most 0.3333333"},
      {"fixedDeltaTime beyond a float", R"({"steps": 3, "fixedDeltaTime": 1e39})", "\"fixedDeltaTime\""},
      {"segment start beyond an int", R"({"steps": 3, "input": [{"from": 4294967296, "to": 3, "fwd": true}]})",
       "\"input\"[0].from: expected a step number"},
      {"tap that wraps to 1", R"({"steps": 3, "input": [{"from": 0, "to": 3, "tap": 4294967297}]})", ".tap: expected -1, 0 or 1"},
      {"look beyond a float", R"({"steps": 3, "input": [{"from": 0, "to": 3, "look_x": 1e39}]})", ".look_x: expected a number"},
      {"turn beyond a float", R"({"steps": 3, "input": [{"from": 0, "to": 3, "yaw": -1e39}]})", ".yaw: expected degrees"},
      {"gravity beyond a float", R"({"steps": 3, "gravity": [0, -1e39, 0]})", "\"gravity\""},
      {"player yaw beyond a float", R"({"steps": 3, "player": {"yaw": 1e39}})", "\"player.yaw\""},
      {"controller field beyond a float", R"({"steps": 3, "controller": {"YerdeMaxHiz": 1e39}})",
       "\"controller.YerdeMaxHiz\": 1e+39 is beyond the range of a float"},
  };
  for (auto& c : cases) {
    const SimResult r = RunSimText(c.text);
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_TRUE(r.steps.empty()) << c.what;
    EXPECT_TRUE(r.out.empty()) << c.what << ": " << r.out;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find("scenario.json"), std::string::npos) << c.what << ": the message names the file: " << r.err;
  }
}

TEST(SimCli, PrintsOneLinePerStepAndTheStatistics) {
  const SimResult r = RunSim({{"world", "flat"},
                              {"steps", 5},
                              {"state", {{"Prefs.Sensivity", 1}}},
                              {"input", {{{"from", 1}, {"to", 5}, {"fwd", true}}}}});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.steps.size(), 5u);
  for (size_t i = 0; i < r.steps.size(); ++i) {
    const auto& s = r.steps[i];
    EXPECT_EQ(s["step"], static_cast<int>(i));
    EXPECT_NEAR(s["time"].get<float>(), 0.02f * (i + 1), 1e-5);
    for (const char* k : {"pos", "vel", "velLocal"}) EXPECT_EQ(s[k].size(), 3u) << k;
    for (const char* k : {"grounded", "jumping", "active180"}) EXPECT_TRUE(s[k].is_boolean()) << k;
    EXPECT_TRUE(s["speed"].is_string());
    EXPECT_TRUE(s["events"].is_array());
  }
  // Throttle from step 1: +0.1 per ground step, shown on the speedometer one step later (x 51).
  EXPECT_NEAR(HSpeed(r.steps[4]), 0.4f, 1e-3);
  EXPECT_EQ(r.steps[4]["speed"], "15");
  for (const char* k : {"max_speed", "max_carpan", "max_carpan1", "max_carpan2", "max_yfactor", "total_force",
                        "total_frame", "total_frame_carpan", "total_speed", "total_carpan"})
    EXPECT_TRUE(r.stats.contains(k)) << k;
  EXPECT_EQ(r.stats["total_frame"], 5);
}

TEST(SimCli, ScriptedTurnBetweenAirStepsFoldsIntoSpeed) {
  const SimResult r = RunSim({{"world", "air"},
                              {"steps", 2},
                              {"player", {{"velocity", {0, 0, 10}}}},
                              {"input", {{{"from", 0}, {"to", 2}, {"fwd", true}}, {{"from", 1}, {"to", 2}, {"yaw", 10}}}}});
  ASSERT_EQ(r.status, 0) << r.err;
  const float expected = 10.f * (std::sin(10.f * 3.14159265f / 180.f) + std::cos(10.f * 3.14159265f / 180.f));
  EXPECT_NEAR(r.steps[1]["velLocal"][2].get<float>(), expected, 2e-3);
  EXPECT_NEAR(r.steps[1]["yaw"].get<float>(), 10.f, 1e-3);
  EXPECT_EQ(r.steps[1]["events"], nlohmann::json::array({"AirEvent"}));
}

TEST(SimCli, Don180KeyTurnsThePlayerAndCapsUntilTheEnd) {
  const SimResult r = RunSim({{"world", "air"},
                              {"gravity", {0, 0, 0}},
                              {"steps", 40},
                              {"player", {{"velocity", {0, 0, 20}}}},
                              {"input", {{{"from", 0}, {"to", 40}, {"fwd", true}}, {{"from", 2}, {"to", 40}, {"don180", true}}}}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(r.steps[1]["active180"].get<bool>());
  // Capped at 10 before the fold; the sideways part of each frame's 7.2-degree turn is folded on
  // top while turning (settling at 10 / (1 - sin 7.2°)); once the turn is done the cap holds exactly.
  const float d = 7.2f * 3.14159265f / 180.f;
  for (size_t i = 2; i < r.steps.size(); ++i) {
    EXPECT_TRUE(r.steps[i]["active180"].get<bool>()) << i;
    const float fwd = r.steps[i]["velLocal"][2].get<float>();
    if (i < 28)  // from 10 + 20 sin 7.2° at the first turning step down toward the settled speed
      EXPECT_LE(fwd, 10.f + 20.f * std::sin(d) + 1e-3) << i;
    else
      EXPECT_NEAR(fwd, 10.f, 1e-3) << i;
  }
  EXPECT_NEAR(r.steps.back()["yaw"].get<float>(), 180.f, 1e-2);
  EXPECT_LT(r.steps.back()["vel"][2].get<float>(), -9.9f);
}

TEST(SimCli, ReadsTheScenarioFromStandardInput) {
  const std::string cmd = "echo '{\"steps\": 2}' | '" + SimBinary() + "' - 2>/dev/null | wc -l";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[64] = {};
  ASSERT_NE(fgets(buf, sizeof buf, p), nullptr);
  pclose(p);
  EXPECT_EQ(std::atoi(buf), 3);  // two steps and the statistics
}

TEST(SimCli, SameScenarioGivesTheSameLinesBitForBit) {
  const nlohmann::json doc = {
      {"world", "flat"},
      {"steps", 150},
      {"controller", {{"BunnyArtisHizi", 4}, {"JumpForce", 7}}},
      {"state", {{"Prefs.Sensivity", 1}}},
      {"input", {{{"from", 0}, {"to", 150}, {"fwd", true}, {"jump", true}}, {{"from", 30}, {"to", 90}, {"look_x", 0.05}}}}};
  const SimResult a = RunSim(doc), b = RunSim(doc);
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
}

}  // namespace

namespace {

TEST(SimCli, SceneWorldWithASurfWedge) {
  // Dropped onto the wedge's left face: ground for the probe, but a slide is no landing.
  const SimResult r = RunSim({{"world", {{"scene", "data/scenes/simRamps.json"}}},
                              {"steps", 60},
                              {"player", {{"position", {-2.5, 5.5, 60}}}},
                              {"state", {{"Prefs.Sensivity", 1}}}});
  ASSERT_EQ(r.status, 0) << r.err;
  bool grounded = false;
  for (auto& s : r.steps) {
    grounded = grounded || s["grounded"].get<bool>();
    for (auto& e : s["events"]) EXPECT_NE(e, "GroundEvent") << "step " << s["step"];
  }
  EXPECT_TRUE(grounded);
  // With no input the player is stopped and put to sleep on the slope instead of sliding off.
  const auto& last = r.steps.back();
  EXPECT_TRUE(last["grounded"].get<bool>());
  EXPECT_EQ(last["vel"], nlohmann::json::array({0.0, 0.0, 0.0}));
  EXPECT_GT(last["pos"][1].get<float>(), 1.f);

  // The start pad is ordinary ground: one landing.
  const SimResult pad = RunSim({{"world", {{"scene", "data/scenes/simRamps.json"}}},
                                {"steps", 60},
                                {"player", {{"position", {0, 2, 0}}}}});
  ASSERT_EQ(pad.status, 0) << pad.err;
  int landings = 0;
  for (auto& s : pad.steps)
    for (auto& e : s["events"]) landings += e == "GroundEvent";
  EXPECT_EQ(landings, 1);
}

}  // namespace
