// Every map with a finish ships a recorded run in data/replays/. Replaying one must reach the finish
// with exactly the score and seconds the recording says its run had, into fresh player data and into
// player data used before: the maps stay playable and the simulation stays deterministic, whatever
// changes in the game and whatever the player has done.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/common/game_session.h"
#include "app/game_binary.h"
#include "persistence/cached_prefs.h"
#include "persistence/pref_keys.h"
#include "persistence/prefs.h"
#include "platform/prefs_store.h"
#include "platform/input.h"
#include "state/enums.h"
#include "state/harita_bilgi.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

fs::path ReplayDir() { return fs::path(VELONAUT_SOURCE_DATA_DIR) / "replays"; }

std::vector<std::string> Recordings() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(ReplayDir(), ec))
    if (e.path().extension() == ".jsonl") out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

struct TempDir {
  fs::path path;
  TempDir() : path(vn::test_app::NewTempDir("vn-replay-")) {}
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

class ReplayTest : public ::testing::TestWithParam<std::string> {};

// Settings a player may have changed that steer what input does: a faster look, another control
// scheme, the in-game hints seen and switched off.
void ChangeSettings(vn::PrefStore& store) {
  store.SetFloat("opt_sens", 2.f);
  store.SetInt("ControlType", static_cast<int>(vn::ControlTypes::Tap));
  store.SetInt("InGameHintsDisabled", 1);
  store.SetInt("InGameHintsSayac", 3);
}

// A replay plays with the settings it was recorded with and leaves the player's own as they were.
void ExpectChangedSettings(const fs::path& dir) {
  vn::SqlitePrefStore store(dir / "prefs.db");
  EXPECT_EQ(store.GetFloat("opt_sens"), 2.f);
  EXPECT_EQ(store.GetInt("ControlType"), static_cast<int>(vn::ControlTypes::Tap));
  EXPECT_EQ(store.GetInt("InGameHintsDisabled"), 1);
  EXPECT_EQ(store.GetInt("InGameHintsSayac"), 3);
}

// A player data folder as a player leaves it: a finished run by the bot on Highline (coins, totals,
// records, and the nick the scoreboard showed), the install id, made where it is first asked for,
// and changed settings. Made by a process of its own, so nothing of that session stays in this one.
void UseAsAPlayerWould(const fs::path& dir) {
  const vn::test_app::GameResult r =
      vn::test_app::RunGame({"--headless", "--mode", "Parkour", "--map", "Highline", "--autopilot", "--until", "end",
                             "--seed", "1", "--data-dir", dir.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  auto store = std::make_shared<vn::SqlitePrefStore>(dir / "prefs.db");
  vn::CachedPrefs::UseStore(store);
  ASSERT_FALSE(vn::Prefs::Guid().empty());
  EXPECT_FALSE(vn::CachedPrefs::GetString(vn::PString::ServerNick, "").empty());
  EXPECT_GT(vn::CachedPrefs::GetInt(vn::PInt::coin), 0);
  EXPECT_GT(vn::CachedPrefs::GetInt(vn::PInt::toplam_oyun), 0);
  EXPECT_GT(vn::CachedPrefs::GetInt(vn::PInt::hiScore), 0);
  ChangeSettings(*store);
  vn::CachedPrefs::UseStore(std::make_shared<vn::MemoryPrefStore>());
}

// Played into a fresh player data folder, and, in a process of its own, into one used before. The
// recording must play the same both times, to the finish it recorded.
TEST_P(ReplayTest, ReachesTheFinishWithTheRecordedScoreAndSecondsIntoFreshAndUsedPlayerData) {
  const fs::path file = ReplayDir() / GetParam();
  vn::InputPlayer rec;
  ASSERT_TRUE(rec.Open(file)) << rec.error();
  const json& want = rec.result();
  ASSERT_TRUE(want.is_object()) << file << " keeps no result";
  ASSERT_EQ(want.value("completed", false), true) << file << " is not a finished run";

  TempDir fresh, used;
  vn::app::SessionOptions o;
  o.headless = true;
  o.replay = file.string();
  o.dataDir = fresh.path.string();
  std::ostringstream out, err;
  const vn::app::SessionResult r = vn::app::RunSession(o, out, err);
  {
    SCOPED_TRACE("into fresh player data");
    EXPECT_EQ(r.status, 0) << err.str();
    ASSERT_FALSE(r.runs.empty());
    const vn::app::RunRecord& run = r.runs.back();
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(run.score, want.value("score", -1));
    EXPECT_EQ(run.seconds, want.value("seconds", -1));
    EXPECT_EQ(static_cast<int>(r.runs.size()), want.value("runs", -1));
    EXPECT_EQ(r.summary["matchesRecording"], true);
    // The summary names the map the recording was made on.
    EXPECT_EQ(r.summary["mode"], rec.meta()["mode"]);
    EXPECT_EQ(r.summary["map"], rec.meta()["map"]);
    // A finished run is banked: its score is the record in the player data.
    EXPECT_EQ(r.summary["records"]["score"], run.score);
    // What the maps ask of a player: most of the recorded run's length is covered faster than the
    // map's walking cap.
    ASSERT_GT(run.distance, 0.0);
    EXPECT_GT(run.fastDistance / run.distance, 0.5) << "share of the run's length covered above the walking cap "
                                                     << run.walkCap;
  }

  UseAsAPlayerWould(used.path);
  const vn::test_app::GameResult again =
      vn::test_app::RunGame({"--headless", "--replay", file.string(), "--data-dir", used.path.string()});
  {
    SCOPED_TRACE("into player data used before");
    EXPECT_EQ(again.status, 0) << again.err;
    ASSERT_TRUE(again.summary.is_object()) << again.out;
    EXPECT_EQ(again.summary["matchesRecording"], true);
    EXPECT_EQ(again.summary["map"], rec.meta()["map"]);
    // The very run the fresh folder saw.
    EXPECT_EQ(again.summary["runs"], r.summary["runs"]);
    EXPECT_EQ(again.summary["frames"], r.summary["frames"]);
    EXPECT_EQ(again.summary["coinsEarned"], r.summary["coinsEarned"]);
    ExpectChangedSettings(used.path);
  }
}

// A run that never turns in the air (forward and jump held, turning only on the ground) must not
// keep up with the recorded run: on every map the hop is what gets a player to the finish in time.
TEST_P(ReplayTest, AThrottleOnlyRunDoesNotKeepUpWithTheRecordedRun) {
  const fs::path file = ReplayDir() / GetParam();
  vn::InputPlayer rec;
  ASSERT_TRUE(rec.Open(file)) << rec.error();
  const json& meta = rec.meta();
  const int recorded = rec.result().value("seconds", -1);
  ASSERT_GT(recorded, 0) << file << " keeps no finishing time";
  TempDir dir;
  vn::app::SessionOptions o;
  o.headless = true;
  o.autopilot = true;
  o.throttleOnly = true;
  o.mode = meta.value("mode", "");
  if (o.mode != "Competitive") o.map = meta.value("map", "");
  if (o.mode == "Casual") o.difficulty = meta.value("difficulty", "");
  o.until = "complete";
  // Clearly slower: no finish within a quarter more than the recorded time (falls and retries
  // included).
  o.seconds = static_cast<float>(recorded) * 1.25f + 2.f;
  o.seed = 1;
  o.dataDir = dir.path.string();
  std::ostringstream out, err;
  const vn::app::SessionResult r = vn::app::RunSession(o, out, err);
  ASSERT_EQ(r.status, 0) << err.str();
  ASSERT_FALSE(r.runs.empty()) << "the throttle-only run never started";
  for (const vn::app::RunRecord& run : r.runs)
    EXPECT_FALSE(run.completed) << "a throttle-only run finished in " << run.seconds << " s; the recorded run took "
                                << recorded << " s";
}

INSTANTIATE_TEST_SUITE_P(Maps, ReplayTest, ::testing::ValuesIn(Recordings()),
                         [](const ::testing::TestParamInfo<std::string>& i) {
                           std::string n = fs::path(i.param).stem().string();
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// The bot behind the recordings: it finishes a map through input alone, and what it recorded plays
// back to the very same run without it, in player data that keeps the look sensitivity at its
// default (the recording was made with a look twice as fast).
TEST(Autopilot, FinishesAMapAndItsRecordingReplaysTheSameRun) {
  TempDir dir;
  fs::create_directories(dir.path / "a");
  vn::SqlitePrefStore(dir.path / "a" / "prefs.db").SetFloat("opt_sens", 2.f);
  const std::string file = (dir.path / "run.jsonl").string();
  vn::app::SessionOptions rec;
  rec.headless = true;
  rec.mode = "Parkour";
  rec.map = "Highline";
  rec.autopilot = true;
  rec.record = file;
  rec.until = "end";
  rec.seed = 1;
  rec.dataDir = (dir.path / "a").string();
  std::ostringstream out, err;
  const vn::app::SessionResult played = vn::app::RunSession(rec, out, err);
  ASSERT_EQ(played.status, 0) << err.str();
  ASSERT_EQ(played.runs.size(), 1u);
  ASSERT_TRUE(played.runs[0].completed) << "the autopilot fell on Highline";
  EXPECT_GT(played.runs[0].score, 0);

  vn::app::SessionOptions rep;
  rep.headless = true;
  rep.replay = file;
  rep.dataDir = (dir.path / "b").string();
  const vn::app::SessionResult again = vn::app::RunSession(rep, out, err);
  ASSERT_EQ(again.status, 0) << err.str();
  ASSERT_FALSE(again.runs.empty());
  EXPECT_TRUE(again.runs.back().completed);
  EXPECT_EQ(again.runs.back().score, played.runs[0].score);
  EXPECT_EQ(again.runs.back().seconds, played.runs[0].seconds);
  EXPECT_EQ(again.summary["frames"], played.summary["frames"]);
  EXPECT_EQ(again.summary["coins"], played.summary["coins"]);
}

template <class E>
void AddAll(std::set<std::pair<std::string, std::string>>& s, const char* mode) {
  for (auto n : vn::EnumNames<E>::names) s.insert({mode, std::string(n)});
}

TEST(Replays, EveryMapWithAFinishHasARecordedRun) {
  ASSERT_FALSE(vn::HaritaBilgi::Active().Isimler.empty()) << "the map catalogue is missing";
  std::set<std::pair<std::string, std::string>> want;
  AddAll<vn::ParkourMap>(want, "Parkour");
  AddAll<vn::SpeedrunMap>(want, "Speedrun");
  // Casual maps are played at two difficulties, and Easy widens the platforms: each has its run.
  for (const auto& n : vn::HaritaBilgi::Active().Isimler) {
    want.insert({"Casual", n + " Normal"});
    want.insert({"Casual", n + " Easy"});
  }
  for (const auto& n : vn::HaritaBilgi::Active().IsimlerSurf) want.insert({"Surf", n});
  want.insert({"Competitive", "Competitive"});

  std::set<std::pair<std::string, std::string>> have;
  for (const std::string& f : Recordings()) {
    vn::InputPlayer rec;
    ASSERT_TRUE(rec.Open(ReplayDir() / f)) << rec.error();
    if (!rec.result().value("completed", false)) continue;
    const std::string mode = rec.meta().value("mode", ""), map = rec.meta().value("map", "");
    have.insert({mode, mode == "Casual" ? map + " " + rec.meta().value("difficulty", "") : map});
  }
  for (const auto& [mode, map] : want)
    EXPECT_TRUE(have.count({mode, map})) << "no finished recording for " << mode << " " << map;
}

}  // namespace
