// The game binary headless: its refusals, its summary line, recorded sessions played back, and the
// player data folder kept across processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/common/game_session.h"
#include "app/common/sim.h"
#include "persistence/cached_prefs.h"
#include "persistence/pref_keys.h"
#include "platform/os.h"
#include "platform/prefs_store.h"
#include "platform/registry.h"
#include "session/game_manager.h"
#include "session/i_game_manager.h"
#include "state/game_state.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct GameResult {
  int status = -1;
  std::string out, err;
  json summary;  // the last line of standard output, when it is JSON
};

// VELONAUT_BIN when set by hand, else the game built next to the simulator (the test runner sets
// VELONAUT_SIM).
std::string GameBinary() {
  if (const char* p = std::getenv("VELONAUT_BIN")) return p;
  if (const char* sim = std::getenv("VELONAUT_SIM")) return (fs::path(sim).parent_path() / "velonaut").string();
  return "velonaut";
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A folder of the test's own, gone when the test ends.
struct TempDir {
  fs::path path;
  TempDir() {
    static int counter = 0;
    path = fs::temp_directory_path() / ("vn_game_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

GameResult RunGame(const std::vector<std::string>& args) {
  TempDir io;
  std::string cmd = Quote(GameBinary());
  for (const auto& a : args) cmd += " " + Quote(a);
  cmd += " > " + Quote((io.path / "out").string()) + " 2> " + Quote((io.path / "err").string());
  GameResult r;
  const int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = Slurp(io.path / "out");
  r.err = Slurp(io.path / "err");
  std::istringstream lines(r.out);
  std::string line, last;
  while (std::getline(lines, line))
    if (!line.empty()) last = line;
  r.summary = json::parse(last, nullptr, false);
  return r;
}

TEST(GameCli, BadOptionsExitWithStatusTwoAndNoSummary) {
  TempDir dir;
  const std::string missing = (dir.path / "nothing.vnrec").string();
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string mentions;
  } cases[] = {
      {"no --headless", {"--scene", "game2", "--seconds", "1"}, "window"},
      {"unknown option", {"--headless", "--warp", "3"}, "--warp"},
      {"unknown mode", {"--headless", "--mode", "Racing", "--seconds", "1"}, "Racing"},
      {"unknown Parkour map", {"--headless", "--mode", "Parkour", "--map", "Moonbase", "--seconds", "1"}, "Moonbase"},
      {"Parkour map index past the end", {"--headless", "--mode", "Parkour", "--map", "37", "--seconds", "1"}, "37"},
      {"unknown Casual map", {"--headless", "--mode", "Casual", "--map", "Nowhere", "--seconds", "1"}, "Nowhere"},
      {"unknown difficulty", {"--headless", "--mode", "Casual", "--difficulty", "Insane", "--seconds", "1"}, "Insane"},
      {"map without mode", {"--headless", "--map", "3", "--seconds", "1"}, "--mode"},
      {"mode and scene together", {"--headless", "--mode", "Casual", "--scene", "game2"}, "--scene"},
      {"bad --until", {"--headless", "--scene", "game2", "--until", "never"}, "never"},
      {"seconds not positive", {"--headless", "--scene", "game2", "--seconds", "-1"}, "--seconds"},
      {"seconds not a number", {"--headless", "--scene", "game2", "--seconds", "soon"}, "soon"},
      {"record and replay together", {"--headless", "--scene", "game2", "--record", "a", "--replay", "b"}, "--replay"},
      {"replay file missing", {"--headless", "--replay", missing}, "nothing.vnrec"},
      {"account id the services refuse", {"--headless", "--scene", "game2", "--sign-in", "bad id!"}, "bad id!"},
      {"scene missing", {"--headless", "--scene", "noSuchScene", "--seconds", "1"}, "noSuchScene"},
  };
  for (const auto& c : cases) {
    const GameResult r = RunGame(c.args);
    EXPECT_EQ(r.status, 2) << c.what << "\n" << r.err;
    EXPECT_TRUE(r.out.empty()) << c.what << ": " << r.out;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.what << ": " << r.err;
  }
}

TEST(GameCli, ShellSceneForOneSecondPrintsItsSummary) {
  TempDir data;
  const GameResult r =
      RunGame({"--headless", "--scene", "game2", "--seconds", "1", "--seed", "7", "--data-dir", data.path.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(r.summary.is_object()) << r.out;
  EXPECT_EQ(r.summary["activeScene"], "game2");
  EXPECT_EQ(r.summary["frames"], 50);  // one second of 0.02 s frames
  EXPECT_EQ(r.summary["seed"], 7u);
  EXPECT_TRUE(r.summary["runs"].is_array());
  for (const char* key : {"mode", "map", "serverMap", "coins", "totals", "records", "rank"})
    EXPECT_TRUE(r.summary.contains(key)) << key;
  // The shell put its run controller and player together without complaint.
  EXPECT_EQ(r.err.find("Player not found"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("directionalLight not found"), std::string::npos) << r.err;
}

TEST(GameCli, ModeAndMapByNameOrIndexReachTheServerMapName) {
  const struct {
    std::vector<std::string> args;
    const char* mode;
    const char* map;
    const char* serverMap;
    const char* activeScene;  // Parkour and Speedrun managers make their map's scene the active one
  } cases[] = {
      {{"--mode", "Parkour", "--map", "Highline"}, "Parkour", "Highline", "Parkour-Highline", "gameHighline"},
      {{"--mode", "parkour", "--map", "highline"}, "Parkour", "Highline", "Parkour-Highline", "gameHighline"},
      {{"--mode", "Speedrun", "--map", "0"}, "Speedrun", "Careful", "Speedrun-Careful", "gameCareful"},
      {{"--mode", "Competitive"}, "Competitive", "Competitive", "Competitive", "game2"},
  };
  for (const auto& c : cases) {
    TempDir data;
    std::vector<std::string> args{"--headless", "--seconds", "0.1", "--seed", "3", "--data-dir", data.path.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const GameResult r = RunGame(args);
    ASSERT_EQ(r.status, 0) << c.serverMap << "\n" << r.err;
    EXPECT_EQ(r.summary["mode"], c.mode);
    EXPECT_EQ(r.summary["map"], c.map);
    EXPECT_EQ(r.summary["serverMap"], c.serverMap);
    EXPECT_EQ(r.summary["activeScene"], c.activeScene);
  }
}

TEST(GameCli, ReplayOfARecordedSessionPrintsTheSameSummary) {
  TempDir dir;
  const std::string rec = (dir.path / "session.vnrec").string();
  fs::create_directories(dir.path / "a");
  fs::create_directories(dir.path / "b");
  const GameResult recorded = RunGame({"--headless", "--mode", "Speedrun", "--map", "3", "--seconds", "1.5", "--seed",
                                       "90210", "--record", rec, "--data-dir", (dir.path / "a").string()});
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  ASSERT_TRUE(fs::exists(rec));
  // The replay names neither the mode nor the seed: both come from the recording.
  const GameResult replayed = RunGame({"--headless", "--replay", rec, "--data-dir", (dir.path / "b").string()});
  ASSERT_EQ(replayed.status, 0) << replayed.err;
  // The replay also reports what the recording said its last run achieved, and that it matched.
  json same = replayed.summary;
  EXPECT_EQ(same["matchesRecording"], true);
  EXPECT_EQ(same["recorded"], (json{{"score", recorded.summary["runs"][0]["score"]},
                                    {"seconds", recorded.summary["runs"][0]["seconds"]},
                                    {"completed", false},
                                    {"runs", 1}}));
  same.erase("matchesRecording");
  same.erase("recorded");
  EXPECT_EQ(same, recorded.summary);
  EXPECT_EQ(replayed.summary["seed"], 90210u);
  EXPECT_EQ(replayed.summary["mode"], "Speedrun");
  EXPECT_EQ(replayed.summary["frames"], 75);
}

TEST(GameCli, DataDirectoryKeepsTotalsAcrossProcesses) {
  TempDir a, b;
  {
    // Totals a past session left behind.
    vn::SqlitePrefStore store(a.path / "prefs.db");
    store.SetInt(vn::EnumName(vn::PInt::toplam_puan), 4321);
    store.SetInt(vn::EnumName(vn::PInt::toplam_oyun), 12);
    store.SetInt(vn::EnumName(vn::PInt::hiScore), 900);
  }
  json first, second;
  for (json* s : {&first, &second}) {
    const GameResult r = RunGame({"--headless", "--scene", "game2", "--seconds", "0.5", "--data-dir", a.path.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    *s = r.summary;
  }
  EXPECT_EQ(first["totals"]["points"], 4321);
  EXPECT_EQ(first["totals"]["games"], 12);
  EXPECT_EQ(first["records"]["score"], 900);
  EXPECT_EQ(second["totals"], first["totals"]);
  EXPECT_EQ(second["records"], first["records"]);
  EXPECT_EQ(second["rank"], first["rank"]);
  // Another folder is another player.
  const GameResult other = RunGame({"--headless", "--scene", "game2", "--seconds", "0.5", "--data-dir", b.path.string()});
  ASSERT_EQ(other.status, 0) << other.err;
  EXPECT_EQ(other.summary["totals"]["points"], 0);
  EXPECT_EQ(other.summary["records"]["score"], 0);
}

// ---------------------------------------------------------------- in-process, through the real shell

// Stands in for a map's mode manager: starts runs, and reports falls and the finish at the frames
// its script gives, the way the real managers forward what the player does.
class ScriptedModeManager : public vn::IGameManager {
 public:
  enum Action { kStart, kFall, kFinish };
  static inline std::vector<std::pair<int, Action>> script;

  vn::GameManager& gm() { return *vn::GameState::gameManagerSingle; }
  void Olay_CarpismaSkorKutusu(vn::Object* g, const void* v) override { gm().Olay_CarpismaSkorKutusu(g, v); }
  void Olay_CarpismaZiplamaKutusu(vn::Object* g, const void* v) override { gm().Olay_CarpismaZiplamaKutusu(g, v); }
  void Olay_LevelTamamlandi(vn::Object* g, const void* v) override { gm().Olay_LevelTamamlandi(g, v); }
  void Olay_OyuncuDustu(vn::Object* g, const void* v) override { gm().Olay_OyuncuDustu(g, v); }
  void baslangicAyarlama() override {}
  void SkyBoxAyarla() override {}
  void StartGame() override { gm().StartGame(); }

  void Start() override { vn::GameState::GameManager = this; }
  void Update() override {
    for (const auto& [frame, action] : script) {
      if (frame != frame_) continue;
      if (action == kStart) StartGame();
      if (action == kFall) Olay_OyuncuDustu(this, nullptr);
      if (action == kFinish) Olay_LevelTamamlandi(this, nullptr);
    }
    ++frame_;
  }

 private:
  int frame_ = 0;
};

class GameSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vn::sim::RegisterGameComponents();
    auto& r = vn::ComponentRegistry::Global();
    if (!r.Find("ScriptedModeManager")) r.Register<ScriptedModeManager>("ScriptedModeManager");
    fs::copy_file(fs::path(VELONAUT_SOURCE_DATA_DIR) / "scenes" / "game2.json", scenes.path / "game2.json");
    MapScene(true);
    opts.headless = true;
    opts.mode = "Casual";
    opts.map = "0";
    opts.seed = 11;
    opts.scenesDir = scenes.path.string();
    opts.dataDir = data.path.string();
  }
  void TearDown() override {
    ScriptedModeManager::script.clear();
    vn::GameState::GameManager = nullptr;
    vn::GameState::gameStarted = false;
    vn::GameState::b_levelTamamlandi = false;
    vn::CachedPrefs::UseStore(std::make_shared<vn::MemoryPrefStore>());
    vn::os::SetDataDirectoryOverride({});
  }
  // The Casual map scene: the stand-in manager, and a plain floor under the start (no scoring).
  void MapScene(bool floor) {
    std::ofstream(scenes.path / "gameCasualCompetitive.json")
        << std::string(R"({ "objects": [ { "name": "ModeManager", "components": [ { "type": "ScriptedModeManager" } ] })") +
               (floor ? R"(, { "name": "Floor", "position": [0, -0.5, 0],
                            "components": [ { "type": "BoxCollider", "size": [50, 1, 50] } ] })"
                      : "") +
               " ] }";
  }
  vn::app::SessionResult Run() {
    std::ostringstream out, err;
    vn::app::SessionResult r = vn::app::RunSession(opts, out, err);
    printed = json::parse(out.str(), nullptr, false);
    return r;
  }

  TempDir scenes, data;
  vn::app::SessionOptions opts;
  json printed;
};

TEST_F(GameSessionTest, EachRunIsReportedWithItsEnd) {
  using S = ScriptedModeManager;
  const struct {
    const char* what;
    std::vector<std::pair<int, S::Action>> script;
    std::string until;
    std::vector<bool> completed;  // per run, in order
    int frames;                   // where the session stopped
  } cases[] = {
      {"a fall, then a finish", {{1, S::kStart}, {20, S::kFall}, {30, S::kStart}, {60, S::kFinish}}, "", {false, true}, 100},
      {"until fall stops at the first fall", {{1, S::kStart}, {20, S::kFall}, {30, S::kStart}}, "fall", {false}, 21},
      {"until complete lets falls pass", {{1, S::kStart}, {20, S::kFall}, {30, S::kStart}, {80, S::kFinish}},
       "complete", {false, true}, 81},
      {"no run starts", {}, "", {}, 100},
  };
  for (const auto& c : cases) {
    S::script = c.script;
    opts.until = c.until;
    opts.seconds = 2.f;
    const vn::app::SessionResult r = Run();
    ASSERT_EQ(r.status, 0) << c.what;
    ASSERT_EQ(r.runs.size(), c.completed.size()) << c.what;
    for (size_t i = 0; i < r.runs.size(); ++i) {
      EXPECT_EQ(r.runs[i].completed, c.completed[i]) << c.what << " run " << i;
      EXPECT_TRUE(r.runs[i].ended) << c.what << " run " << i;
    }
    EXPECT_EQ(printed, r.summary) << c.what;
    EXPECT_EQ(r.summary["frames"], c.frames) << c.what;
    EXPECT_EQ(r.summary["activeScene"], "game2") << c.what;
    EXPECT_EQ(r.summary["runs"].size(), c.completed.size()) << c.what;
  }
}

TEST_F(GameSessionTest, ARunStillGoingAtTheEndIsReportedUnfinishedWithItsTime) {
  ScriptedModeManager::script = {{1, ScriptedModeManager::kStart}};
  opts.seconds = 3.1f;
  const vn::app::SessionResult r = Run();
  ASSERT_EQ(r.runs.size(), 1u);
  EXPECT_FALSE(r.runs[0].ended);
  EXPECT_FALSE(r.runs[0].completed);
  EXPECT_EQ(r.runs[0].seconds, 3);  // started in the second frame of 155
  EXPECT_EQ(r.summary["runs"][0]["ended"], false);
}

TEST_F(GameSessionTest, APlayerFallingOffTheMapEndsTheSessionUntilFall) {
  MapScene(false);  // nothing under the start: the shell's fall check catches the player
  ScriptedModeManager::script = {{1, ScriptedModeManager::kStart}};
  opts.until = "fall";
  opts.seconds = 10.f;
  const vn::app::SessionResult r = Run();
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.runs.size(), 1u);
  EXPECT_TRUE(r.runs[0].ended);
  EXPECT_FALSE(r.runs[0].completed);
  EXPECT_EQ(r.summary["until"], "fall");
  EXPECT_LT(r.summary["frames"].get<int>(), 500);
  EXPECT_EQ(r.summary["totals"]["games"], 1);
  // The next session with the same player data counts on from there; another folder starts afresh.
  EXPECT_EQ(Run().summary["totals"]["games"], 2);
  TempDir other;
  opts.dataDir = other.path.string();
  EXPECT_EQ(Run().summary["totals"]["games"], 1);
}

}  // namespace
