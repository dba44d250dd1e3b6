// GameState fields and Prefs properties set by name, as tools do: the right field changes, Prefs
// rules still hold, and every bad name or value is refused with a reason and changes nothing.
#include <gtest/gtest.h>

#include "persistence/cached_prefs.h"
#include "persistence/prefs.h"
#include "persistence/prefs_fixture.h"
#include "persistence/state_fields.h"
#include "state/game_state.h"

using namespace vn;
using json = nlohmann::json;

namespace {

// Sets values by name through SetStateValue and SetStateValues, then checks the GameState fields,
// the store and the error text. GameState is static and outlives a case, so this fixture saves the
// seven fields its cases change and puts them back, while its base does the same for the control
// type and the nick and supplies a fresh store. Reads go through GetStateValue, which is compared
// with the setting half over the full list of names.
class StateFieldsTest : public vn::testing::PrefsTest {
 protected:
  void SetUp() override {
    PrefsTest::SetUp();
    saved_ = {GameState::OyunMode, GameState::SurfSliding, GameState::mapIdx, GameState::JumpForceCarpan,
              GameState::ServerTime, GameState::ServerURL, GameState::ParkourMap};
  }
  void TearDown() override {
    // std::tie builds a tuple of references, so one assignment writes all the fields back. The
    // order must match the list in SetUp and the types of saved_; two fields of compatible types
    // swapped in one place would compile and restore the wrong values.
    std::tie(GameState::OyunMode, GameState::SurfSliding, GameState::mapIdx, GameState::JumpForceCarpan,
             GameState::ServerTime, GameState::ServerURL, GameState::ParkourMap) = saved_;
    PrefsTest::TearDown();
  }
  // ASSERT needs a function returning void and leaves just this helper, so after a refused value
  // the case goes on to its own checks.
  static void Set(const char* name, const json& v) {
    std::string error;
    ASSERT_TRUE(SetStateValue(name, v, error)) << name << ": " << error;
  }
  std::tuple<OyunMode, bool, int, float, double, std::string, ParkourMap> saved_;
};

TEST_F(StateFieldsTest, SetsGameStateFieldsOfEverySimpleType) {
  Set("GameState.OyunMode", "Surf");
  Set("GameState.SurfSliding", true);
  Set("GameState.mapIdx", -1);
  Set("GameState.JumpForceCarpan", 1);  // an integer is a fine float
  // A double is needed here: near 1.7 billion neighbouring floats lie 128 apart, so the quarter
  // second would be lost.
  Set("GameState.ServerTime", 1734566399.25);
  Set("GameState.ServerURL", "ws://10.0.0.5:3000/socket.io/?EIO=4&transport=websocket");
  Set("GameState.ParkourMap", "DontFall");
  EXPECT_EQ(GameState::OyunMode, OyunMode::Surf);
  EXPECT_TRUE(GameState::SurfSliding);
  EXPECT_EQ(GameState::mapIdx, -1);
  EXPECT_FLOAT_EQ(GameState::JumpForceCarpan, 1.f);
  EXPECT_DOUBLE_EQ(GameState::ServerTime, 1734566399.25);
  EXPECT_EQ(GameState::ServerURL, "ws://10.0.0.5:3000/socket.io/?EIO=4&transport=websocket");
  EXPECT_EQ(GameState::ParkourMap, ParkourMap::DontFall);
}

TEST_F(StateFieldsTest, PrefsPropertiesGoThroughTheirSettersIntoTheStore) {
  Set("Prefs.Sensivity", 1);
  // The mirror is first set to another scheme directly. Finding Tap there afterwards shows that
  // the next line ran the real setter and did not just store a number.
  Set("GameState.ControlTypeCache", "Joystick");
  Set("Prefs.ControlType", "Tap");
  Set("Prefs.ServerNick", "ABCDEFGHIJKLMNOPQRST");
  Set("Prefs.Golge", false);
  Set("Prefs.QuestDailyScore", 20);
  EXPECT_FLOAT_EQ(store->GetFloat("opt_sens"), 1.f);
  EXPECT_EQ(store->GetInt("ControlType"), 2);
  EXPECT_EQ(GameState::ControlTypeCache, ControlTypes::Tap);
  EXPECT_EQ(store->GetString("ServerNick"), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(store->GetInt("opt_golge"), 1);
  EXPECT_EQ(store->GetInt(Prefs::QuestKey(QuestType::DailyScore)), 20);
}

// The starting values differ from what the rows try to set, so a write before the refusal would
// show. The range rows sit past the limits of their types: 3000000000 is above the int maximum of
// 2147483647, and 1e39 is above the largest float, about 3.4e38.
TEST_F(StateFieldsTest, RefusesBadNamesAndValuesChangingNothing) {
  GameState::OyunMode = OyunMode::Casual;
  GameState::mapIdx = 4;
  GameState::SurfSliding = false;
  const struct {
    const char* name;
    json value;
    const char* mentions;
  } cases[] = {
      {"GameState.Nope", 1, "unknown state name 'GameState.Nope'"},
      {"OyunMode", "Surf", "start with \"GameState.\" or \"Prefs.\""},
      {"GameState.MPManager", nullptr, "unknown state name"},
      {"GameState.OyunMode", "surf", "'surf' is not one of Casual, Competitive, Surf"},
      {"GameState.OyunMode", 2, "expected one of Casual"},
      {"GameState.SurfSliding", "true", "GameState.SurfSliding: expected true or false, got a string"},
      {"GameState.SurfSliding", 1, "expected true or false, got an integer"},
      {"GameState.mapIdx", 1.5, "expected an integer, got a number with a fraction"},
      {"GameState.mapIdx", 3000000000LL, "out of range"},
      {"GameState.LastPlane", nullptr, "expected a string, got null"},
      {"Prefs.Sensivity", "fast", "Prefs.Sensivity: expected a number"},
      {"Prefs.Sensivity", 1e39, "out of range"},
      {"Prefs.Guid", "AAAA", "Prefs.Guid is read-only"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(SetStateValue(c.name, c.value, error)) << c.name;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.name << ": " << error;
  }
  EXPECT_EQ(GameState::OyunMode, OyunMode::Casual);
  EXPECT_EQ(GameState::mapIdx, 4);
  EXPECT_FALSE(GameState::SurfSliding);
  EXPECT_FALSE(store->HasKey("opt_sens"));
  // The refusal must come before the getter or setter runs: merely reading Prefs.Guid would have
  // created the key.
  EXPECT_FALSE(store->HasKey("Guid"));
}

// Whatever a name reads back is a value it accepts: the reading and setting halves agree.
TEST_F(StateFieldsTest, EveryNameTakesBackWhatItReads) {
  const auto names = StateFieldNames();
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    json v;
    std::string error;
    ASSERT_TRUE(GetStateValue(name, v, error)) << name << ": " << error;
    // Both names are skipped after the read, so their getters are still covered.
    if (name == "Prefs.Guid" || name == "Prefs.GuidSub") continue;
    // Writing back the value just read leaves the state as it was, so fields that the fixture does
    // not save need no restoring.
    ASSERT_TRUE(SetStateValue(name, v, error)) << name << " = " << v.dump() << ": " << error;
    json again;
    ASSERT_TRUE(GetStateValue(name, again, error));
    EXPECT_EQ(again, v) << name;
  }
}

TEST_F(StateFieldsTest, AnObjectOfValuesAppliesAllGoodOnesAndListsTheBad) {
  std::vector<std::string> errors;
  // A json object keeps its keys sorted, so the bad map name falls between the two good entries.
  // Prefs.Fov being set shows that an error does not stop the rest.
  EXPECT_FALSE(SetStateValues(json{{"GameState.OyunMode", "Parkour"},
                                   {"GameState.ParkourMap", "Atlantis"},
                                   {"Prefs.Fov", 80}},
                              errors));
  EXPECT_EQ(GameState::OyunMode, OyunMode::Parkour);
  EXPECT_FLOAT_EQ(Prefs::Fov(), 80.f);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("GameState.ParkourMap"), std::string::npos) << errors[0];

  errors.clear();
  EXPECT_FALSE(SetStateValues(json::array({1, 2}), errors));
  // A value that is no object gives one error for the whole, not one for each element.
  EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
